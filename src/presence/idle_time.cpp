#include "presence/idle_time.hpp"

namespace orv::presence {

uint64_t idle_seconds_from_ticks(const platform::InputTicks& ticks) {
  const uint32_t elapsed = ticks.now_ms - ticks.last_input_ms;  // modulo 2^32
  return elapsed / 1000;
}

std::optional<uint64_t> read_idle_seconds(platform::Shell& shell) {
  auto* source = shell.services().idle_time;
  if (!source) return std::nullopt;
  auto ticks = source->last_input();
  if (!ticks) return std::nullopt;
  return idle_seconds_from_ticks(*ticks);
}

}  // namespace orv::presence
