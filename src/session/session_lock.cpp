#include "session/session_lock.hpp"

#include <memory>

namespace orv::session {

WallTime wall_clock_now() { return std::chrono::floor<WallTicks>(std::chrono::system_clock::now()); }

SessionGuard& session_guard(platform::Shell& shell) {
  using Holder = std::shared_ptr<SessionGuard>;
  // put() keeps the first value when two threads race, so both get the same guard.
  if (auto* held = shell.state().get<Holder>()) return **held;
  shell.state().put(std::make_shared<SessionGuard>());
  return **shell.state().get<Holder>();
}

}  // namespace orv::session
