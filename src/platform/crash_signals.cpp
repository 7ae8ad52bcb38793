/*
 * Fills a crash report from a fault number, a backend's table of known faults and the crashed
 * thread's frames.
 */
#include "platform/crash_signals.hpp"

namespace orv::platform {

CrashSignal describe_crash(int number, std::span<const KnownCrash> known, std::span<void* const> frames) {
  CrashSignal crash;
  crash.number = number;
  // The first table entry with the number wins; a number with no entry keeps empty names.
  for (const auto& fault : known) {
    if (fault.number != number) continue;
    crash.name = fault.name;
    crash.description = fault.description;
    break;
  }
  crash.stack.reserve(frames.size());
  for (void* frame : frames) crash.stack.push_back(reinterpret_cast<uintptr_t>(frame));
  return crash;
}

}  // namespace orv::platform
