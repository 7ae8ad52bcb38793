// The notifications popup beside the tray icon: the task that a single click
// starts, the window it creates once, and where it places it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/shell.hpp"
#include "tray/tray_state.hpp"

namespace orv::tray {

inline constexpr double kPopupWidth = 380;
inline constexpr double kPopupHeight = 500;
// How long a click waits for the popup's page before showing it regardless
// (a page that never comes up must not leave the icon dead).
inline constexpr int kPopupPageWaitMs = 10000;

platform::WindowDefinition notifications_window_definition();

// The popup's top-left corner in physical pixels: centred on the icon, 8 pixels
// above it, or 4 below it when the icon lies in the upper half of its monitor;
// kept inside that monitor's work area. `scale` is the popup's scale factor;
// without the icon's monitor the popup goes above the icon, kept only from
// negative coordinates.
platform::PhysicalPosition place_popup(TrayRect icon, double scale,
                                       const std::optional<std::vector<platform::Monitor>>& monitors);

// On the blocking pool: waits out the double-click window, then shows the
// popup at the icon (or hides it when it is still visible).
void show_notifications_popup(platform::Shell& shell, uint64_t click_ms);

}  // namespace orv::tray
