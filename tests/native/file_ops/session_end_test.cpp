// A transfer when the session ends: the reason the system shows while it
// waits, and the cancel that follows when the session ends anyway.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "file_ops/copy_flags.hpp"
#include "file_ops/copy_worker.hpp"
#include "file_ops/session_end.hpp"
#include "file_ops_support.hpp"
#include "platform/fake/fake_file_io.hpp"
#include "platform/fake/fake_shell.hpp"

namespace {

using namespace orv::file_ops;
using namespace orv::test;
using namespace std::chrono_literals;

// A flag one thread raises and another waits for, never longer than asked.
struct Signal {
  std::mutex mutex;
  std::condition_variable changed;
  bool raised = false;
  void raise() {
    std::lock_guard lock(mutex);
    raised = true;
    changed.notify_all();
  }
  bool wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [this] { return raised; });
  }
};

class TransferAtSessionEnd : public ::testing::Test {
 protected:
  void SetUp() override { COPY_CANCELLED = false; }
  void TearDown() override {
    release.raise();
    if (worker.joinable()) worker.join();
    COPY_CANCELLED = false;
  }

  fs::path main_folder() const { return tmp / "dest" / "Acme" / "250314 Spring Shoot - CARD1"; }

  // Six clips moved off the card, as the copy command runs them: the flag
  // held for the whole run. The third clip's first read tells the test and
  // then waits for the cancel (or, with `ignore_cancel`, for the release).
  void start_moving(bool ignore_cancel) {
    for (int i = 1; i <= 6; ++i)
      files.push_back(card_file(tmp / "card" / fmt::format("C{:04}.MP4", i), 2 * 1024 * 1024 + 100, static_cast<uint32_t>(i)));
    for (auto& file : files) contents.push_back(read_file(file.path));
    io.same_volume_answer = [](const fs::path&, const fs::path&) { return false; };
    const fs::path third = files[2].path;
    io.read_hook = [this, third, ignore_cancel](const fs::path& path, int open_number, uint64_t offset,
                                                 std::span<std::byte>) {
      if (path != third || open_number != 1 || offset != 0) return std::error_code();
      in_third_file.raise();
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      while (std::chrono::steady_clock::now() < deadline && !release.wait(5ms))
        if (!ignore_cancel && COPY_CANCELLED) break;
      return std::error_code();
    };
    worker = std::thread([this] {
      TransferGuard guard;  // freed when the run is over, as the command's is
      took_the_flag = guard.take();
      if (took_the_flag) results = copy_worker(files, {assignment_for(tmp / "dest", 0, 5)}, false, true, shell, io);
    });
  }

  TempDir tmp;
  orv::platform::FakeShell shell;
  orv::platform::FakeFileIo io;
  std::atomic<bool> took_the_flag{false};
  std::thread worker;
  Signal in_third_file, release;
  std::vector<MediaFile> files;
  std::vector<std::string> contents;
  std::vector<CopyResult> results;
};

TEST_F(TransferAtSessionEnd, WithoutATransferNothingWaits) {
  EXPECT_EQ(session_end_block_reason(), std::nullopt);
  EXPECT_TRUE(stop_transfer_for_session_end(3000ms));
  EXPECT_FALSE(COPY_CANCELLED) << "no transfer to cancel";
}

TEST_F(TransferAtSessionEnd, TheRunningTransferIsCancelledKeepingEveryUnverifiedSource) {
  start_moving(false);
  ASSERT_TRUE(in_third_file.wait(20s)) << "the transfer never reached its third clip";
  ASSERT_TRUE(took_the_flag);
  EXPECT_EQ(session_end_block_reason(),
            std::optional<std::string>("Kart aktarımı sürüyor. Oturum şimdi kapanırsa aktarım iptal edilir."));

  EXPECT_TRUE(stop_transfer_for_session_end(kSessionEndTransferWait)) << "the transfer did not stop in time";
  worker.join();
  EXPECT_EQ(session_end_block_reason(), std::nullopt);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].cancelled);
  // The clip being read when the cancel came stays on the card; a clip that
  // is gone from it has its identical copy.
  EXPECT_TRUE(fs::exists(files[2].path));
  EXPECT_TRUE(read_file(files[2].path) == contents[2]);
  for (size_t i = 0; i < files.size(); ++i) {
    if (fs::exists(files[i].path)) continue;
    EXPECT_TRUE(read_file(main_folder() / files[i].name) == contents[i]) << files[i].name << " went without its copy";
  }
}

TEST_F(TransferAtSessionEnd, ATransferThatDoesNotStopIsWaitedForOnlyUpToTheLimit) {
  start_moving(true);
  ASSERT_TRUE(in_third_file.wait(20s));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(stop_transfer_for_session_end(300ms));
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 300ms);
  EXPECT_TRUE(COPY_CANCELLED) << "the cancel was asked for all the same";
  release.raise();
  worker.join();
  for (size_t i = 2; i < files.size(); ++i) EXPECT_TRUE(fs::exists(files[i].path)) << files[i].name;
}

}  // namespace
