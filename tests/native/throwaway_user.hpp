// A local user made for one test and removed after it (useradd and userdel,
// which need root): the "another user of this machine" of the tests that
// check what a foreign peer can do.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace orv::test {

// Runs a system tool with its output discarded; its exit code, or -1.
inline int run_tool(std::vector<std::string> argv) {
  std::vector<char*> pointers;
  for (auto& each : argv) pointers.push_back(each.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class ThrowawayUser {
 public:
  // The user, or nothing with the reason in `why_not`.
  static std::optional<ThrowawayUser> make(std::string& why_not) {
    if (::geteuid() != 0) {
      why_not = "making a throw-away user needs root";
      return std::nullopt;
    }
    static std::atomic<int> counter{0};
    const std::string name = "orvt" + std::to_string(::getpid()) + "x" + std::to_string(counter++);
    int code = -1;
    // Another test may hold the password file's lock for a moment.
    for (int attempt = 0; attempt < 20 && code != 0; ++attempt) {
      code = run_tool({"useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                       "/usr/sbin/nologin", "--user-group", name});
      if (code == -1) break;
      if (code != 0) ::usleep(100'000);
    }
    if (code != 0) {
      why_not = code == -1 ? "useradd cannot be run here" : "useradd failed with exit code " + std::to_string(code);
      return std::nullopt;
    }
    const passwd* entry = ::getpwnam(name.c_str());
    if (!entry) {
      run_tool({"userdel", name});
      why_not = "the new user " + name + " cannot be looked up";
      return std::nullopt;
    }
    return ThrowawayUser(name, entry->pw_uid, entry->pw_gid);
  }

  ThrowawayUser(ThrowawayUser&& other) noexcept
      : name_(std::exchange(other.name_, {})), uid_(other.uid_), gid_(other.gid_) {}
  ThrowawayUser& operator=(ThrowawayUser&&) = delete;
  ~ThrowawayUser() {
    if (!name_.empty()) run_tool({"userdel", name_});
  }

  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }
  // For a forked child: become this user (only system calls, as after a fork
  // in a threaded test program); false when the system refuses.
  bool become() const { return ::setgroups(0, nullptr) == 0 && ::setgid(gid_) == 0 && ::setuid(uid_) == 0; }

 private:
  ThrowawayUser(std::string name, uid_t uid, gid_t gid) : name_(std::move(name)), uid_(uid), gid_(gid) {}
  std::string name_;
  uid_t uid_;
  gid_t gid_;
};

}  // namespace orv::test
