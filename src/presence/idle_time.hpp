// How long the user has been idle at keyboard and mouse, in whole seconds.
#pragma once

#include <cstdint>
#include <optional>

#include "shell/shell.hpp"

namespace orv::presence {

// The 32-bit tick difference wraps, so an idle period that spans the counter's
// wrap still comes out right. A last input later than the current tick (by up
// to a minute) is no idle time at all: never a negative interval read as one
// of nearly 49.7 days.
uint64_t idle_seconds_from_ticks(const platform::InputTicks& ticks);

// Blocking; nothing when the desktop does not tell.
std::optional<uint64_t> read_idle_seconds(platform::Shell& shell);

}  // namespace orv::presence
