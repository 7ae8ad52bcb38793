// The tray icon's picture: the white or black mark by the system theme, with a
// red dot while there are unread notifications; the taskbar badge beside it;
// and the thread that follows the system theme.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "shell/shell.hpp"

namespace orv::tray {

inline constexpr uint8_t kBadgeRed[3] = {239, 68, 68};  // #EF4444

// Paints an anti-aliased disc of the badge red into RGBA pixels in place.
// x and y are integer column and row indices, not pixel centres.
void draw_badge_dot(std::span<uint8_t> pixels, uint32_t width, float centre_x, float centre_y, float radius);

// The built-in mark for the theme, decoded: white for a dark theme, black for a light one.
std::optional<platform::RgbaImage> tray_icon_image(bool dark);

// The 16 x 16 disc set over the main window's taskbar entry.
platform::RgbaImage taskbar_badge_image();

// Rebuilds the picture from the theme and the count and applies it; any thread.
void refresh_tray_icon(platform::Shell& shell);

// Body of the theme watcher thread: returns when the theme cannot be watched.
void system_theme_watch_loop(platform::Shell& shell);

}  // namespace orv::tray
