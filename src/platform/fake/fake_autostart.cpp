/*
 * Records each call in calls_ and keeps at most one entry, and every changing call fails while
 * failing_ is set; all members take the mutex.
 */
#include "platform/fake/fake_autostart.hpp"

namespace orv::platform {

std::expected<void, AutostartError> FakeAutostart::enable(const AutostartEntry& new_entry) {
  std::lock_guard lock(mutex_);
  calls_.push_back("enable");
  // The call is logged before the failure check, so failed calls appear too; a second enable
  // replaces the entry.
  if (failing_) return std::unexpected(AutostartError{AutostartErrorKind::Other, "fake autostart failed"});
  entry_ = new_entry;
  return {};
}

std::expected<void, AutostartError> FakeAutostart::disable(const AutostartEntry&) {
  std::lock_guard lock(mutex_);
  calls_.push_back("disable");
  if (failing_) return std::unexpected(AutostartError{AutostartErrorKind::Other, "fake autostart failed"});
  // Disabling when nothing is enabled reports NotFound.
  if (!entry_) return std::unexpected(AutostartError{AutostartErrorKind::NotFound, "no entry"});
  entry_.reset();
  return {};
}

// Ignores failing_ and is not logged.
std::expected<bool, AutostartError> FakeAutostart::is_enabled(const AutostartEntry&) {
  std::lock_guard lock(mutex_);
  return entry_.has_value();
}

void FakeAutostart::set_failing(bool failing) {
  std::lock_guard lock(mutex_);
  failing_ = failing;
}

std::optional<AutostartEntry> FakeAutostart::entry() const {
  std::lock_guard lock(mutex_);
  return entry_;
}

std::vector<std::string> FakeAutostart::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace orv::platform
