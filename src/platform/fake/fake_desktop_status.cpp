/*
 * Implements the desktop-status fakes: most calls lock the object's mutex, then either append what
 * they were told to a list or answer from state the test set up, and the getters return copies of
 * those lists. The tray holds at most one definition, and icon and tooltip updates pile up in
 * order. The theme fake works through a queue of readings, one per wait.
 */
#include "platform/fake/fake_desktop_status.hpp"

namespace orv::platform {

Status FakeTray::create(const TrayDefinition& definition) {
  std::lock_guard lock(mutex_);
  // An injected failure is checked first, so even a first create fails while it is set.
  if (create_failure_) return fail(*create_failure_);
  // A second create fails whatever its id, since only one definition is kept; the message names
  // the new id.
  if (definition_) return fail("a tray with the id " + definition.id + " exists");
  definition_ = definition;
  return {};
}

Status FakeTray::set_icon(const std::string& id, const RgbaImage& icon) {
  std::lock_guard lock(mutex_);
  // An update for another id, or one made before any create, fails and is not recorded.
  if (!definition_ || definition_->id != id) return fail("no tray " + id);
  icons_.push_back(icon);
  return {};
}

Status FakeTray::set_tooltip(const std::string& id, const std::string& tooltip) {
  std::lock_guard lock(mutex_);
  if (!definition_ || definition_->id != id) return fail("no tray " + id);
  tooltips_.push_back(tooltip);
  return {};
}

bool FakeTray::exists(const std::string& id) {
  std::lock_guard lock(mutex_);
  return definition_ && definition_->id == id;
}

void FakeTray::withdraw() {
  std::lock_guard lock(mutex_);
  // Only sets the flag: the definition stays, so exists and the current icon and tooltip answer as
  // before.
  withdrawn_ = true;
}

bool FakeTray::withdrawn() const {
  std::lock_guard lock(mutex_);
  return withdrawn_;
}

std::optional<TrayDefinition> FakeTray::definition() const {
  std::lock_guard lock(mutex_);
  return definition_;
}

std::vector<RgbaImage> FakeTray::icons() const {
  std::lock_guard lock(mutex_);
  return icons_;
}

std::vector<std::string> FakeTray::tooltips() const {
  std::lock_guard lock(mutex_);
  return tooltips_;
}

std::optional<RgbaImage> FakeTray::current_icon() const {
  std::lock_guard lock(mutex_);
  // The latest set_icon wins, and before any the definition's icon is current; for example, create
  // followed by two set_icon calls answers the second image.
  if (!icons_.empty()) return icons_.back();
  if (definition_) return definition_->icon;
  return std::nullopt;
}

std::optional<std::string> FakeTray::current_tooltip() const {
  std::lock_guard lock(mutex_);
  if (!tooltips_.empty()) return tooltips_.back();
  if (definition_) return definition_->tooltip;
  return std::nullopt;
}

Status FakeLauncherBadge::set_count(uint64_t count) {
  std::lock_guard lock(mutex_);
  counts_.push_back(count);
  return {};
}

std::vector<uint64_t> FakeLauncherBadge::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

Result<InputTicks> FakeIdleTime::last_input() {
  if (!ticks) return fail("no idle time on this fake desktop");
  return *ticks;
}

std::optional<Theme> FakeSystemTheme::current() {
  std::lock_guard lock(mutex_);
  if (readings_.empty()) return std::nullopt;
  // The front of the queue is the current reading; an empty queue and a queued nullopt both answer
  // none.
  return readings_.front();
}

bool FakeSystemTheme::wait_for_change() {
  std::lock_guard lock(mutex_);
  // Drops the reading just answered and reports whether another remains: with three readings,
  // current sees the first, two waits succeed and the third fails.
  if (!readings_.empty()) readings_.pop_front();
  return !readings_.empty();
}

}  // namespace orv::platform
