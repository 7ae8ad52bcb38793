#include "presence/idle_time.hpp"

namespace orv::presence {

namespace {

// A last input up to this much after the current tick is input that came
// between the two readings (or a counter a little ahead of the other), not an
// idle period of nearly 49.7 days.
constexpr uint32_t kInputAfterNowMs = 60'000;

}  // namespace

uint64_t idle_seconds_from_ticks(const platform::InputTicks& ticks) {
  const uint32_t ahead = ticks.last_input_ms - ticks.now_ms;  // modulo 2^32
  if (ahead <= kInputAfterNowMs) return 0;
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
