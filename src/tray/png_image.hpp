// PNG files decoded into RGBA pixels (libpng).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/geometry.hpp"

namespace orv::tray {

std::optional<platform::RgbaImage> decode_png_rgba(std::span<const uint8_t> png);

}  // namespace orv::tray
