#include "tray/popup.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/error_tracking.hpp"

namespace orv::tray {

using platform::Shell;

namespace {

int32_t to_i32(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  return static_cast<int32_t>(std::clamp(rounded, double(std::numeric_limits<int32_t>::min()),
                                         double(std::numeric_limits<int32_t>::max())));
}

const platform::Monitor* monitor_at(const std::vector<platform::Monitor>& monitors, double x, double y) {
  for (const auto& monitor : monitors) {
    const double left = monitor.position.x, top = monitor.position.y;
    if (left <= x && x < left + monitor.size.width && top <= y && y < top + monitor.size.height) return &monitor;
  }
  return nullptr;
}

}  // namespace

platform::WindowDefinition notifications_window_definition() {
  platform::WindowDefinition popup;
  popup.label = "notifications";
  popup.title = "Bildirimler";
  popup.url = "index.html";
  popup.width = kPopupWidth;
  popup.height = kPopupHeight;
  popup.visible = false;
  popup.decorations = false;
  popup.transparent = true;
  popup.resizable = false;
  popup.maximizable = false;
  popup.minimizable = false;
  popup.always_on_top = true;
  popup.focus = true;
  popup.skip_taskbar = true;
  popup.shadow = false;
  popup.create_at_startup = false;
  return popup;
}

platform::PhysicalPosition place_popup(TrayRect icon, double scale,
                                       const std::optional<std::vector<platform::Monitor>>& monitors) {
  if (!icon.physical) {
    icon.x *= scale;
    icon.y *= scale;
    icon.width *= scale;
    icon.height *= scale;
  }
  const double width = kPopupWidth * scale, height = kPopupHeight * scale;
  // Centred on the icon, 8 pixels above it.
  double left = icon.x + icon.width * 0.5 - width * 0.5;
  double top = icon.y - height - 8;
  const platform::Monitor* monitor = monitors ? monitor_at(*monitors, icon.x, icon.y) : nullptr;
  if (!monitor) return {to_i32(std::max(0.0, left)), to_i32(std::max(0.0, top))};
  // A taskbar at the top: the popup hangs 4 pixels below the icon.
  if (icon.y - monitor->position.y < monitor->size.height * 0.5) top = icon.y + icon.height + 4;
  // Kept inside the work area of the icon's monitor, which may lie left of or
  // above the primary one (negative coordinates) and leaves out a taskbar on
  // any side; a popup larger than the area keeps its top-left corner in it.
  const double work_left = monitor->work_position.x, work_top = monitor->work_position.y;
  const double work_right = work_left + monitor->work_size.width;
  const double work_bottom = work_top + monitor->work_size.height;
  left = std::max(work_left, std::min(left, work_right - width));
  top = std::max(work_top, std::min(top, work_bottom - height));
  return {to_i32(left), to_i32(top)};
}

void show_notifications_popup(Shell& shell, uint64_t click_ms) {
  TrayState& state = tray_state(shell);
  state.sleep(std::chrono::milliseconds(kDoubleClickWindowMs));
  {
    std::lock_guard lock(state.clicks_mutex);
    if (state.clicks.last_click_ms != click_ms) return;  // a second click or a double click came
    state.clicks.last_click_ms = 0;
  }
  std::optional<TrayRect> icon;
  {
    std::lock_guard lock(state.rect_mutex);
    icon.swap(state.rect);
  }
  if (!icon) return;

  auto window = shell.window("notifications");
  if (!window) {
    auto created = shell.create_window(notifications_window_definition());
    if (!created) {
      const std::string message = "failed to create notification window: " + created.error();
      std::fprintf(stderr, "%s\n", message.c_str());
      error_tracking::capture_message("Desktop: " + message, error_tracking::Level::Error);
      return;
    }
    window = *created;
  }
  if (window->is_visible().value_or(false)) {
    (void)window->hide();  // a click on the icon toggles the popup
    return;
  }
  // A window made by this click is still loading its page: shown before the
  // page listens, its first focus loss or Escape would go unnoticed.
  (void)window->wait_for_page(std::chrono::milliseconds(kPopupPageWaitMs));
  const double scale = window->scale_factor().value_or(2.0);
  std::optional<std::vector<platform::Monitor>> monitors;
  if (auto listed = window->available_monitors()) monitors = std::move(*listed);
  (void)window->set_position(place_popup(*icon, scale, monitors));
  (void)window->show();
  (void)window->set_focus();
}

}  // namespace orv::tray
