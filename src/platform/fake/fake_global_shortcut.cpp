/*
 * Keeps the set of registered accelerators under a mutex, logs every registration attempt, and
 * lets a test fire presses and releases into the handler given at construction.
 */
#include "platform/fake/fake_global_shortcut.hpp"

namespace orv::platform {

Status FakeGlobalShortcutService::register_accelerator(const std::string& accelerator) {
  std::lock_guard lock(mutex_);
  attempts_.push_back(accelerator);
  // The attempt is logged before the injected error and duplicates are checked, so refused
  // registrations still show in registration_attempts.
  if (error_) return fail(*error_);
  if (!registered_.insert(accelerator).second) return fail(accelerator + " is already registered");
  return {};
}

Status FakeGlobalShortcutService::unregister_accelerator(const std::string& accelerator) {
  std::lock_guard lock(mutex_);
  if (!registered_.erase(accelerator)) return fail(accelerator + " is not registered");
  return {};
}

bool FakeGlobalShortcutService::is_registered(const std::string& accelerator) {
  std::lock_guard lock(mutex_);
  return registered_.count(accelerator) > 0;
}

void FakeGlobalShortcutService::set_registration_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
}

std::vector<std::string> FakeGlobalShortcutService::registration_attempts() const {
  std::lock_guard lock(mutex_);
  return attempts_;
}

bool FakeGlobalShortcutService::press(const std::string& accelerator) {
  return fire(accelerator, ShortcutEventState::Pressed);
}
bool FakeGlobalShortcutService::release(const std::string& accelerator) {
  return fire(accelerator, ShortcutEventState::Released);
}

bool FakeGlobalShortcutService::fire(const std::string& accelerator, ShortcutEventState state) {
  // The handler runs without the lock held, so it may register or unregister accelerators; an
  // unregistered accelerator calls nothing.
  if (!is_registered(accelerator)) return false;
  handler_(shell_, accelerator, state);
  return true;
}

}  // namespace orv::platform
