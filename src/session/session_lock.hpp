// The application's session lock and the rotation record it guards.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <ratio>
#include <string>

#include "platform/shell.hpp"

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

// Serialises start_session, end_session and refresh_session. A plain mutex is
// enough: those commands run as tasks on a thread pool, so holding it across
// the refresh request only parks the waiting tasks' pool threads, never the UI
// thread, and the waiters then see the cache the holder left.
struct SessionGuard {
  std::mutex lock;
  RotationCache cache;  // only touched with `lock` held
};

// One per application, created on first use.
SessionGuard& session_guard(platform::Shell& shell);

}  // namespace orv::session
