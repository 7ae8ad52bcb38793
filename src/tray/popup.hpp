// The notifications popup beside the tray icon: the task that a single click
// starts, the window it creates once, and where it places it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/shell.hpp"
#include "tray/tray_state.hpp"

namespace orv::tray {

inline constexpr double kPopupWidth = 380;
inline constexpr double kPopupHeight = 500;

platform::WindowDefinition notifications_window_definition();

// The popup's top-left corner in physical pixels: centred on the icon, 8 pixels
// above it, or 4 below it when the icon lies in the upper half of its monitor.
// `scale` is the popup's scale factor; no monitors means placement above.
platform::PhysicalPosition place_popup(TrayRect icon, double scale,
                                       const std::optional<std::vector<platform::Monitor>>& monitors);

// On the blocking pool: waits out the double-click window, then shows the
// popup at the icon (or hides it when it is still visible).
void show_notifications_popup(platform::Shell& shell, uint64_t click_ms);

}  // namespace orv::tray
