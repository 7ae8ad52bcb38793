// Fatal signals (invalid memory access, abort, bus error, arithmetic fault,
// illegal instruction) reported before the process stops.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/core_types.hpp"

namespace orv::platform {

struct CrashSignal {
  int number = 0;
  std::string name;         // "SIGSEGV"
  std::string description;  // "Segmentation fault"
  std::vector<uintptr_t> stack;  // the crashed thread, innermost first
};

using CrashCallback = std::function<void(const CrashSignal&)>;

// A fault a backend reports: its number (a signal, an exception code) and names.
struct KnownCrash {
  int number;
  const char* name;
  const char* description;
};

// The report of fault `number` with the crashed thread's return addresses,
// named from the backend's table (empty names for a number it lacks).
CrashSignal describe_crash(int number, std::span<const KnownCrash> known, std::span<void* const> frames);

// Installs the handlers once (later calls change nothing). The callback runs on
// a helper thread, never inside the signal handler, so it may allocate, lock
// and use the network; the crashed thread waits for it at most `wait`, then the
// signal's previous disposition takes over and the process stops.
Status install_crash_signal_handlers(CrashCallback on_crash, std::chrono::milliseconds wait);

}  // namespace orv::platform
