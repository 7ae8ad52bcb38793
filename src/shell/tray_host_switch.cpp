/*
 * Fronts one TrayService host at a time and lets the tray move between hosts. create succeeds
 * once, and only after the current host accepts it. set_icon and set_tooltip update the stored
 * definition before forwarding, so move_to can rebuild the tray on the next host from that copy
 * and then withdraw it from the old one. One mutex serialises every call, and replaced hosts stay
 * alive in retired_.
 */
#include "shell/tray_host_switch.hpp"

namespace orv::platform {

TrayHostSwitch::TrayHostSwitch(std::unique_ptr<TrayService> first) : current_(std::move(first)) {}

Status TrayHostSwitch::create(const TrayDefinition& definition) {
  std::lock_guard lock(mutex_);
  if (definition_) return fail("the tray " + definition.id + " already exists");
  if (auto created = current_->create(definition); !created) return created;
  definition_ = definition;
  return {};
}

Status TrayHostSwitch::set_icon(const std::string& id, const RgbaImage& icon) {
  std::lock_guard lock(mutex_);
  if (!definition_ || definition_->id != id) return fail("no tray " + id);
  definition_->icon = icon;
  return current_->set_icon(id, icon);
}

Status TrayHostSwitch::set_tooltip(const std::string& id, const std::string& tooltip) {
  std::lock_guard lock(mutex_);
  if (!definition_ || definition_->id != id) return fail("no tray " + id);
  definition_->tooltip = tooltip;
  return current_->set_tooltip(id, tooltip);
}

bool TrayHostSwitch::exists(const std::string& id) {
  std::lock_guard lock(mutex_);
  return definition_ && definition_->id == id;
}

Status TrayHostSwitch::move_to(std::unique_ptr<TrayService> next) {
  std::lock_guard lock(mutex_);
  if (!definition_) {
    retired_.push_back(std::move(current_));
    current_ = std::move(next);
    return {};
  }
  // The next host is tried first, so a failure here leaves the tray where it was.
  if (auto created = next->create(*definition_); !created) return created;
  current_->withdraw();
  retired_.push_back(std::move(current_));
  current_ = std::move(next);
  return {};
}

}  // namespace orv::platform
