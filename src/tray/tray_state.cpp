#include "tray/tray_state.hpp"

#include <chrono>
#include <memory>

namespace orv::tray {

namespace {

// The store keeps values by type and moves them in; the state itself holds
// locks and atomics, so it lives behind a pointer.
struct TrayStateSlot {
  std::shared_ptr<TrayState> state;
};

}  // namespace

uint64_t now_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

bool wait_for_generation_change(TrayState& state, uint64_t generation, uint64_t seconds) {
  std::unique_lock lock(state.generation_mutex);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  state.generation_changed.wait_until(lock, deadline, [&] { return state.generation != generation; });
  return state.generation != generation;
}

TrayState& tray_state(platform::Shell& shell) {
  auto& store = shell.state();
  if (auto* slot = store.get<TrayStateSlot>()) return *slot->state;
  store.put(TrayStateSlot{std::make_shared<TrayState>()});  // a racing first put wins
  return *store.get<TrayStateSlot>()->state;
}

void spawn_tray_task(platform::Shell& shell, std::function<void()> work) {
  TrayState& state = tray_state(shell);
  if (state.spawn_blocking)
    state.spawn_blocking(std::move(work));
  else
    shell.runtime().spawn_blocking(std::move(work));
}

}  // namespace orv::tray
