// The resume detector: a forward jump of the wall clock (waking from sleep)
// is announced to the interface as `app-resumed`.
#pragma once

#include <cstdint>
#include <functional>

#include "base/sleep.hpp"
#include "shell/shell.hpp"

namespace orv {

// Wall-clock readings in 100 ns units (file time).
using FileTime = int64_t;
using WallClockFn = std::function<FileTime()>;

// More than 20 s in file-time units.
inline constexpr FileTime kResumeJumpThreshold = 200'000'000;

FileTime wall_clock_file_time();

// True only when `now` is later than `previous` by strictly more than 20 s;
// a clock set back never counts.
bool resume_jump(FileTime previous, FileTime now);

// One reading: emits app-resumed on a jump and gives the new previous reading.
FileTime resume_watch_step(platform::Shell& shell, FileTime previous, FileTime now);

// Thread body: every 5 s compares the wall clock with the previous reading.
// Returns only if `sleep` or `clock` throws.
void resume_watch_loop(platform::Shell& shell, const WallClockFn& clock, const SleepFn& sleep);
void resume_watch_loop(platform::Shell& shell);

}  // namespace orv
