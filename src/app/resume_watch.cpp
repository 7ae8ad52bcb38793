/*
 * Polls the wall clock every five seconds and emits app-resumed when a reading jumps forward by
 * more than kResumeJumpThreshold. The clock and the sleep are parameters of the loop, and the step
 * takes its readings as arguments.
 */
#include "app/resume_watch.hpp"

#include <chrono>

namespace orv {

FileTime wall_clock_file_time() {
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
  // Counts 100 ns ticks since the system_clock epoch. Only differences between readings are used,
  // so the epoch itself does not matter.
  return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// For example, previous 0 and now 250000000 (25 s) is a jump, while now 200000000 (exactly 20 s)
// is not.
bool resume_jump(FileTime previous, FileTime now) {
  if (now <= previous) return false;
  // Unsigned difference: no overflow for readings far apart.
  return static_cast<uint64_t>(now) - static_cast<uint64_t>(previous) > static_cast<uint64_t>(kResumeJumpThreshold);
}

// Returns now even without a jump, so a clock set back becomes the new baseline.
FileTime resume_watch_step(platform::Shell& shell, FileTime previous, FileTime now) {
  if (resume_jump(previous, now)) shell.emit("app-resumed", Json(nullptr));
  return now;
}

void resume_watch_loop(platform::Shell& shell, const WallClockFn& clock, const SleepFn& sleep) {
  FileTime previous = clock();
  for (;;) {
    sleep(std::chrono::seconds(5));
    previous = resume_watch_step(shell, previous, clock());
  }
}

void resume_watch_loop(platform::Shell& shell) { resume_watch_loop(shell, wall_clock_file_time, real_sleep); }

}  // namespace orv
