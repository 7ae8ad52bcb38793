// The application's session lock and the rotation record it guards.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <ratio>
#include <string>

#include "shell/shell.hpp"

namespace orv::session {

// Wall-clock time in 100 ns steps, the resolution the reuse window is
// measured in.
using WallTicks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
using WallTime = std::chrono::time_point<std::chrono::system_clock, WallTicks>;
using WallClock = std::function<WallTime()>;

WallTime wall_clock_now();

// The access token of the last successful rotation and when it was stored.
struct RotationCache {
  std::optional<std::string> access_token;
  std::optional<WallTime> rotated_at;
};

// A lock whose waiters are queued closures, not parked threads: a burst of
// callers behind a slow holder occupies no thread of any pool while it waits.
class AsyncLock {
 public:
  using Post = std::function<void(std::function<void()>)>;

  // Returns at once. `body` runs through `post` once every body queued before
  // it has returned, and the lock is held until it returns (or throws).
  void run_exclusive(Post post, std::function<void()> body);

 private:
  struct Waiter {
    Post post;
    std::function<void()> body;
  };
  void start(Waiter waiter);
  void release();

  std::mutex mutex_;
  bool held_ = false;
  std::deque<Waiter> waiting_;  // in arrival order
};

// Serialises start_session, end_session and refresh_session; the waiters then
// see the cache the holder left.
struct SessionGuard {
  AsyncLock lock;
  RotationCache cache;  // only touched while `lock` is held
};

// Runs `body` holding the session lock, on the blocking pool: the holder's
// credential-store calls and refresh request block a thread that is there for
// blocking work, and the task pool stays free for every other command.
void with_session_lock(platform::Shell& shell, std::function<void(RotationCache&)> body);

// One per application, created on first use.
SessionGuard& session_guard(platform::Shell& shell);

}  // namespace orv::session
