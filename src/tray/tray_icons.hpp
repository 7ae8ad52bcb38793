// The two built-in tray marks, 44 x 44 RGBA PNG files from config/icons/,
// compiled into the executable.
#pragma once

#include <cstdint>
#include <span>

namespace orv::tray {

std::span<const uint8_t> tray_icon_dark_png();   // white mark, for a dark theme
std::span<const uint8_t> tray_icon_light_png();  // black mark, for a light theme

}  // namespace orv::tray
