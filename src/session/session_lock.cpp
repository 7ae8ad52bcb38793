/*
 * Implements the asynchronous lock and binds it to the shell: with_session_lock posts each body to
 * the blocking pool one at a time, in arrival order, with the shared RotationCache.
 */
#include "session/session_lock.hpp"

#include <memory>

namespace orv::session {

WallTime wall_clock_now() { return std::chrono::floor<WallTicks>(std::chrono::system_clock::now()); }

void AsyncLock::run_exclusive(Post post, std::function<void()> body) {
  Waiter waiter{std::move(post), std::move(body)};
  {
    std::lock_guard lock(mutex_);
    if (held_) {
      waiting_.push_back(std::move(waiter));
      return;
    }
    held_ = true;
  }
  // Started outside the mutex, so a post that runs the task inline cannot deadlock on it.
  start(std::move(waiter));
}

void AsyncLock::start(Waiter waiter) {
  auto body = std::make_shared<std::function<void()>>(std::move(waiter.body));
  waiter.post([this, body] {
    try {
      (*body)();
    } catch (...) {
      // The body answers its own caller; the lock must still pass on.
    }
    // Released even after a throw; otherwise every later waiter would wait forever.
    release();
  });
}

void AsyncLock::release() {
  Waiter next;
  {
    std::lock_guard lock(mutex_);
    // When someone is waiting, held_ stays true and passes straight to the front waiter, so a
    // newcomer cannot jump the queue.
    if (waiting_.empty()) {
      held_ = false;
      return;
    }
    next = std::move(waiting_.front());
    waiting_.pop_front();
  }
  start(std::move(next));
}

void with_session_lock(platform::Shell& shell, std::function<void(RotationCache&)> body) {
  SessionGuard& guard = session_guard(shell);
  guard.lock.run_exclusive([&shell](std::function<void()> work) { shell.runtime().spawn_blocking(std::move(work)); },
                           [&guard, body = std::move(body)] { body(guard.cache); });
}

SessionGuard& session_guard(platform::Shell& shell) {
  using Holder = std::shared_ptr<SessionGuard>;
  // put() keeps the first value when two threads race, so both get the same guard.
  if (auto* held = shell.state().get<Holder>()) return **held;
  shell.state().put(std::make_shared<SessionGuard>());
  return **shell.state().get<Holder>();
}

}  // namespace orv::session
