/*
 * Decodes a PNG held in memory into packed 8-bit RGBA through libpng's simplified API.
 */
#include "tray/png_image.hpp"

#include <png.h>

#include <cstring>

namespace orv::tray {

std::optional<platform::RgbaImage> decode_png_rgba(std::span<const uint8_t> png) {
  if (png.empty()) return std::nullopt;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
  // Set after the header is read, this format makes libpng convert any stored format to RGBA. The
  // buffer is then width × height × 4 bytes, for example 4096 bytes for 32 × 32.
  image.format = PNG_FORMAT_RGBA;
  platform::RgbaImage decoded;
  decoded.width = image.width;
  decoded.height = image.height;
  decoded.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return decoded;
}

}  // namespace orv::tray
