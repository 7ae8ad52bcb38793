// Media commands against a disk that stopped answering: a real exFAT card
// through exfat-fuse whose daemon is SIGSTOPped, so every call that reaches
// it waits in the kernel. Each case runs in a child process with a private
// mount namespace; the parent only reads the child's report, with a bound,
// and in every case resumes and kills the daemon, aborts its FUSE
// connection, kills the child and detaches the loop device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "file_ops/bounded_disk_call.hpp"
#include "file_ops_support.hpp"
#include "app/dispatcher.hpp"
#include "mounted_image.hpp"
#include "platform/fake/fake_shell.hpp"
#include "platform/fake/fake_volumes.hpp"
#include "platform/opener.hpp"

namespace {

using namespace orv::test;
using orv::Json;
using namespace std::chrono_literals;

void send_line(int fd, const std::string& line) {
  std::string text = line + "\n";
  (void)!::write(fd, text.data(), text.size());
}

class NoOpener : public orv::platform::Opener {
 public:
  orv::Status open_url(const std::string&) override { return {}; }
  orv::Status open_folder(const std::filesystem::path&) override { return {}; }
};

// A stopped card in a child process. `work` runs in the child once the
// daemon is stopped, with the card's root and the report's pipe.
class StoppedCard {
 public:
  using Work = std::function<void(const fs::path& root, int report)>;

  explicit StoppedCard(Work work) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(fds[0]);
      // A child stuck on the card must not hold the test's output open.
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      run_child(fds[1], work);
      ::_exit(0);
    }
    ::close(fds[1]);
    from_child_ = fds[0];
  }

  // Every line the child reported until it ended or `limit` passed.
  std::vector<std::string> lines(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string buffer;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) break;
      pollfd poll_fd{from_child_, POLLIN, 0};
      if (::poll(&poll_fd, 1, static_cast<int>(left.count())) <= 0) break;
      char chunk[4096];
      ssize_t got = ::read(from_child_, chunk, sizeof chunk);
      if (got <= 0) break;
      buffer.append(chunk, static_cast<size_t>(got));
      if (buffer.find("\nend\n") != std::string::npos || buffer.starts_with("end\n")) break;
    }
    std::vector<std::string> out;
    std::istringstream in(buffer);
    for (std::string line; std::getline(in, line);) {
      out.push_back(line);
      if (line.starts_with("ready ")) note_ready(line);
    }
    return out;
  }

  ~StoppedCard() {
    // The daemon first: once it runs and its connection is aborted, nothing
    // waits on the card any more.
    if (daemon_ > 0) {
      ::kill(daemon_, SIGCONT);
      ::kill(daemon_, SIGKILL);
    }
    if (!connection_.empty()) std::ofstream(fmt::format("/sys/fs/fuse/connections/{}/abort", connection_)) << "1";
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      int status = 0;
      for (int i = 0; i < 200 && ::waitpid(child_, &status, WNOHANG) == 0; ++i) ::usleep(50 * 1000);
    }
    if (from_child_ >= 0) ::close(from_child_);
    // The mount lived in the child's namespace and went with it.
    if (!device_.empty())
      for (int i = 0; i < 50 && run_quiet(fmt::format("losetup -d '{}'", device_)) != 0; ++i) ::usleep(100 * 1000);
  }

  StoppedCard(const StoppedCard&) = delete;
  StoppedCard& operator=(const StoppedCard&) = delete;

 private:
  static void run_child(int report, const Work& work) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      send_line(report, "skip no private mount namespace could be made");
      send_line(report, "end");
      return;
    }
    TempDir work_dir;
    MountedImage image(ImageKind::ExfatFuse, work_dir.path(), 32, "CARD");
    if (!image.ok()) {
      send_line(report, "skip " + image.refused());
      send_line(report, "end");
      return;
    }
    write_file(image.root() / "DCIM" / "100CANON" / "IMG_0001.JPG", "jpeg");
    fs::create_directories(image.root() / "arsiv");
    pid_t daemon = image.daemon_pid();
    struct stat info {};
    ::stat(image.root().c_str(), &info);
    // The kernel names a FUSE connection by its superblock's device number.
    const unsigned connection = (major(info.st_dev) << 20) | minor(info.st_dev);
    send_line(report, fmt::format("ready {} {} {}", daemon, connection, image.device()));
    if (daemon <= 0) {
      send_line(report, "skip the exfat-fuse daemon was not found");
      send_line(report, "end");
      return;
    }
    ::kill(daemon, SIGSTOP);
    work(image.root(), report);
    send_line(report, "end");
    // Stuck threads of this process go with it when the parent kills it.
    for (;;) ::pause();
  }

  void note_ready(const std::string& line) {
    std::istringstream in(line.substr(6));
    in >> daemon_ >> connection_ >> device_;
  }

  pid_t child_ = -1;
  int from_child_ = -1;
  pid_t daemon_ = 0;
  std::string connection_;
  std::string device_;
};

// The FUSE control filesystem, through which a stopped card's connection is
// aborted; mounted where the system has not.
bool fuse_control_mounted() {
  if (run_quiet("mountpoint -q /sys/fs/fuse/connections") == 0) return true;
  return run_quiet("mount -t fusectl fusectl /sys/fs/fuse/connections") == 0;
}

bool can_stall_a_card(std::string& why) {
  if (::geteuid() != 0) why = "stopping a FUSE card needs root";
  else if (::access("/dev/fuse", R_OK | W_OK) != 0) why = "no /dev/fuse";
  else if (run_quiet("command -v mount.exfat-fuse") != 0) why = "exfat-fuse is not installed";
  else if (!fuse_control_mounted()) why = "the FUSE control filesystem cannot be mounted to abort a stopped card";
  return why.empty();
}

std::string skip_reason(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (line.starts_with("skip ")) return line.substr(5);
  return "";
}

// Every media command that touches the stopped card answers, within its
// bound, with its own message for a disk that does not answer; the dispatcher
// gives its thread back before the answer comes.
TEST(StalledDisk, EveryMediaCommandAnswersWithinItsBoundAndTheWindowsThreadIsGivenBack) {
  std::string why;
  if (!can_stall_a_card(why)) GTEST_SKIP() << why;
  StoppedCard card([](const fs::path& root, int report) {
    orv::platform::FakeShell shell;
    NoOpener opener;
    orv::platform::FakeVolumeApi volumes;
    shell.services().opener = &opener;
    shell.services().volumes = &volumes;
    // Names the kernel has not looked up yet, so that its caches cannot answer.
    const std::vector<std::pair<std::string, Json>> commands{
        {"get_available_disk_space", {{"path", (root / "arsiv" / "Moda Kafe").string()}}},
        {"open_folder_in_finder", {{"path", (root / "arsiv" / "250307 Tanıtım").string()}}},
        {"detect_media_roots", {{"volumePath", root.string()}}},
        {"list_media_files", {{"rootPath", (root / "DCIM").string()}}},
    };
    std::vector<std::future<std::string>> reports;
    for (const auto& [name, args] : commands) {
      reports.push_back(std::async(std::launch::async, [&shell, name, args] {
        auto answer = std::make_shared<std::promise<std::pair<bool, Json>>>();
        auto answered = std::make_shared<std::atomic<bool>>(false);
        auto future = answer->get_future();
        orv::platform::InvokeRequest request{
            name, args, "main", orv::platform::Responder([answer, answered](bool ok, const Json& value) {
              answered->store(true);
              answer->set_value({ok, value});
            })};
        const auto started = std::chrono::steady_clock::now();
        orv::invoke_handler(shell, request);
        const bool answered_before_return = answered->load();
        // Bounded: a call that hangs reports so instead of holding the child.
        if (future.wait_for(20s) != std::future_status::ready) return fmt::format("{} hung", name);
        auto [ok, value] = future.get();
        auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        return fmt::format("answer {} {} {} {}", name, answered_before_return ? "inline" : "task", seconds.count(),
                           value.is_string() ? value.get<std::string>() : value.dump());
      }));
    }
    for (auto& report_line : reports) send_line(report, report_line.get());
  });
  auto lines = card.lines(60s);
  if (auto reason = skip_reason(lines); !reason.empty()) GTEST_SKIP() << reason;
  std::map<std::string, std::string> answers;
  for (const std::string& line : lines) {
    EXPECT_FALSE(line.ends_with(" hung")) << line;
    if (!line.starts_with("answer ")) continue;
    std::istringstream in(line.substr(7));
    std::string name, thread, milliseconds;
    in >> name >> thread >> milliseconds;
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(thread, "task") << name << " answered on the dispatcher's thread";
    // Within the bound and a margin for a loaded machine, not the minutes of a stalled disk.
    EXPECT_LT(std::stol(milliseconds), 15000) << name;
    answers[name] = text.substr(1);
  }
  EXPECT_EQ(answers["get_available_disk_space"], "Disk alanı okunamadı: disk 5 saniye içinde yanıt vermedi");
  EXPECT_EQ(answers["open_folder_in_finder"], "Dosya yöneticisi açılamadı: disk 5 saniye içinde yanıt vermedi");
  EXPECT_EQ(answers["detect_media_roots"], "Thread hatası: disk 5 saniye içinde yanıt vermedi");
  EXPECT_EQ(answers["list_media_files"], "Thread hatası: disk 5 saniye içinde yanıt vermedi");
}

// Calls left waiting on a stopped disk are capped: past the cap a call
// answers without starting its work, so a stalled disk cannot gather threads
// without end.
TEST(StalledDisk, CallsLeftOnAStoppedDiskAreCapped) {
  std::string why;
  if (!can_stall_a_card(why)) GTEST_SKIP() << why;
  StoppedCard card([](const fs::path& root, int report) {
    using orv::file_ops::bounded_disk_call;
    int stuck = 0;
    for (size_t i = 0; i < orv::file_ops::MAX_PENDING_DISK_CALLS; ++i) {
      // A name not looked up before: the daemon itself must answer.
      auto answer = bounded_disk_call<bool>(
          [path = root / fmt::format("IMG_{:04}.JPG", i)] {
            struct stat info {};
            return ::stat(path.c_str(), &info) == 0;
          },
          50ms);
      if (!answer) ++stuck;
    }
    std::atomic<bool> ran{false};
    auto past_the_cap = bounded_disk_call<bool>([&ran] { return ran = true; }, 5s);
    send_line(report, fmt::format("stuck {} pending {} past {} ran {}", stuck,
                                  orv::file_ops::pending_disk_calls().load(), past_the_cap.has_value(), ran.load()));
  });
  auto lines = card.lines(60s);
  if (auto reason = skip_reason(lines); !reason.empty()) GTEST_SKIP() << reason;
  EXPECT_THAT(lines, ::testing::Contains(fmt::format("stuck {0} pending {0} past false ran false",
                                                      orv::file_ops::MAX_PENDING_DISK_CALLS)));
}

}  // namespace
