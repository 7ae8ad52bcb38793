/*
 * Converts between RGBA images and 32-bit Win32 icons. A top-down DIB section with an alpha
 * channel is filled from the image and paired with a blank monochrome mask for CreateIconIndirect.
 * Reading back goes through GetIconInfo and GetDIBits with the same header. Every bitmap is held
 * in an OwnedBitmap, so each early failure still deletes it.
 */
#include "platform/win32/shell_icon_win32.hpp"

#include <vector>

#include "platform/win32/win32_support.hpp"

namespace orv::platform::win32 {

namespace {

struct BitmapDeleter {
  void operator()(HBITMAP bitmap) const {
    if (bitmap) ::DeleteObject(bitmap);
  }
};
using OwnedBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// Both directions use this header, so the DIB's bytes are blue, green, red and alpha for each
// pixel, and its rows run from the top down.
BITMAPV5HEADER top_down_header(uint32_t width, uint32_t height) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = LONG(width);
  header.bV5Height = -LONG(height);  // rows from the top, as RgbaImage holds them
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  return header;
}

}  // namespace

Result<OwnedIcon> icon_from_rgba(const RgbaImage& image) {
  // A 2 by 2 image needs exactly 16 bytes; any other buffer size is refused before any GDI object
  // is made.
  if (image.width == 0 || image.height == 0 || image.rgba.size() != size_t(image.width) * image.height * 4)
    return fail("the icon image is empty or its pixels do not match its size");
  BITMAPV5HEADER header = top_down_header(image.width, image.height);
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  OwnedBitmap colour(::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                        nullptr, 0));
  ::ReleaseDC(nullptr, screen);
  if (!colour || !bits) return fail("the icon bitmap could not be made: " + last_error_text());
  auto* out = static_cast<uint8_t*>(bits);
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    out[i + 0] = image.rgba[i + 2];  // blue
    out[i + 1] = image.rgba[i + 1];  // green
    out[i + 2] = image.rgba[i + 0];  // red
    out[i + 3] = image.rgba[i + 3];  // alpha
  }
  // The mask is unused with an alpha channel, but CreateIconIndirect wants one.
  OwnedBitmap mask(::CreateBitmap(int(image.width), int(image.height), 1, 1, nullptr));
  if (!mask) return fail("the icon mask could not be made: " + last_error_text());
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour.get();
  info.hbmMask = mask.get();
  HICON icon = ::CreateIconIndirect(&info);  // copies both bitmaps
  if (!icon) return fail("the icon could not be made: " + last_error_text());
  return OwnedIcon(icon);
}

Result<RgbaImage> rgba_from_icon(HICON icon) {
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return fail("the icon could not be read: " + last_error_text());
  // GetIconInfo hands back bitmaps that the caller must delete, so both are owned here, including
  // the mask, which is never read.
  OwnedBitmap colour(info.hbmColor), mask(info.hbmMask);
  BITMAP bitmap{};
  if (!colour || !::GetObjectW(colour.get(), sizeof(bitmap), &bitmap)) return fail("the icon has no colour bitmap");
  RgbaImage image{uint32_t(bitmap.bmWidth), uint32_t(bitmap.bmHeight), {}};
  image.rgba.resize(size_t(image.width) * image.height * 4);
  BITMAPV5HEADER header = top_down_header(image.width, image.height);
  HDC screen = ::GetDC(nullptr);
  const int rows = ::GetDIBits(screen, colour.get(), 0, image.height, image.rgba.data(),
                               reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, screen);
  if (rows != int(image.height)) return fail("the icon's pixels could not be read");
  // GetDIBits writes each pixel as blue, green, red and alpha by the header, so swapping bytes 0
  // and 2 gives RGBA.
  for (size_t i = 0; i < image.rgba.size(); i += 4) std::swap(image.rgba[i], image.rgba[i + 2]);
  return image;
}

}  // namespace orv::platform::win32
