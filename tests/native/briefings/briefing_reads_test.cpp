#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "briefings/briefing_tree.hpp"
#include "briefings/briefings.hpp"
#include "platform/file_io.hpp"
#include "platform_facts.hpp"

namespace {

namespace fs = std::filesystem;
using orv::Result;
using orv::briefings::kMaxBriefingBytes;
using orv::briefings::list_briefings;
using orv::briefings::read_briefing;
using orv::test::BriefingTree;
using orv::test::kSep;

// Runs `work` on a thread of its own and waits a bounded time for it: a read
// that blocks fails the case instead of hanging the run. The thread is left
// to end on its own (`release` lets it go on) so the case can report.
template <class T, class F>
std::optional<T> within_seconds(int seconds, F work, const std::function<void()>& release) {
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  std::thread([promise, work = std::move(work)]() mutable { promise->set_value(work()); }).detach();
  if (future.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready) return future.get();
  release();
  future.wait_for(std::chrono::seconds(seconds));
  return std::nullopt;
}

TEST_F(BriefingTree, ABriefingLargerThanTheBoundIsRefusedUnread) {
  struct Case {
    std::string name;
    uint64_t size;
    bool readable;
  };
  const std::vector<Case> cases = {
      {"tam-sinir.md", kMaxBriefingBytes, true},
      {"bir-fazla.md", kMaxBriefingBytes + 1, false},
      {"dev.md", uint64_t{1} << 30, false},
  };
  for (const auto& c : cases) {
    // Sparse: the gigabyte costs no disk, and only a read would touch it.
    add(c.name, "");
    fs::resize_file(root / c.name, c.size);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = read_briefing(root, c.name);
    if (c.readable) {
      ASSERT_TRUE(text.has_value()) << text.error();
      EXPECT_EQ(text->size(), c.size);
      EXPECT_EQ(std::count(text->begin(), text->end(), '\0'), static_cast<std::ptrdiff_t>(c.size));
    } else {
      ASSERT_FALSE(text.has_value());
      EXPECT_EQ(text.error(), "Brifing okunamadı: File too large (os error 27)");
    }
  }
  // Listed with their sizes all the same: the listing reads no contents.
  auto entries = list_briefings(root);
  ASSERT_EQ(entries.size(), cases.size());
  for (const auto& c : cases) {
    const auto* entry = find(entries, c.name);
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(entry->size_bytes, c.size);
  }
}

TEST_F(BriefingTree, APipeNamedLikeABriefingIsRefusedWithoutWaiting) {
  auto pipe = orv::test::make_named_pipe(root / "akis.md");
  ASSERT_TRUE(pipe.has_value());
  const fs::path path = pipe->path;
  const auto release = [path] { orv::test::release_pipe_readers(path); };

  // The file layer refuses the pipe by the opened handle's kind.
  auto opened = within_seconds<std::error_code>(10, [path] {
    auto file = orv::platform::native_file_io().open_regular_read(path);
    return file ? std::error_code() : file.error();
  }, release);
  ASSERT_TRUE(opened.has_value()) << "opening the pipe waited";
  EXPECT_EQ(*opened, std::make_error_code(std::errc::invalid_argument));

  if (path != root / "akis.md") return;  // no folder here holds a pipe
  add("ops/okunur-2026-12-15.md", "# Okunur\n");
  auto answer = within_seconds<Result<std::string>>(10, [root = root] { return read_briefing(root, "akis.md"); },
                                                    release);
  ASSERT_TRUE(answer.has_value()) << "read_briefing waited on the pipe";
  ASSERT_FALSE(answer->has_value()) << **answer;
  EXPECT_EQ(answer->error(), "Brifing okunamadı: Invalid argument (os error 22)");

  // Not listed, and the reader goes on serving the real briefings.
  EXPECT_EQ(listed_ids(), std::vector<std::string>{"ops" + kSep + "okunur-2026-12-15.md"});
  auto text = read_briefing(root, "ops" + kSep + "okunur-2026-12-15.md");
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, "# Okunur\n");
}

TEST_F(BriefingTree, ABoundedListingKeepsTheFirstEntriesOfTheOrder) {
  add("finance-2026-12-14.md", "x", 1000);
  add("team-2026-12-15.md", "x", 2000);
  add("finance-2026-12-15.md", "x", 3000);
  add("2026-11/Delta.md", "x", 9000);
  add("ops/weekly-2026-12-01.md", "x", 4000);
  add("serbest.md", "x", 1);
  add("digeri.md", "x", 5);
  const auto whole = list_briefings(root, 100);
  ASSERT_EQ(whole.size(), 7u);
  EXPECT_EQ(list_briefings(root), whole);  // far below the default bound

  for (size_t bound : {size_t{0}, size_t{1}, size_t{3}, size_t{6}, size_t{7}, size_t{8}}) {
    SCOPED_TRACE(bound);
    const auto bounded = list_briefings(root, bound);
    const size_t kept = std::min(bound, whole.size());
    EXPECT_EQ(bounded, std::vector(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(kept)));
  }
  // Past the bound, still readable by id.
  const auto first_three = list_briefings(root, 3);
  EXPECT_TRUE(find(first_three, "serbest.md") == nullptr);
  auto text = read_briefing(root, "serbest.md");
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, "x");
}

}  // namespace
