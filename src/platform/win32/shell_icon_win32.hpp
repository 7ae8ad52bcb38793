// RGBA pictures as Win32 icons (tray icon, taskbar overlay, window icon).
// Included only by files under platform/win32/.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

#include "base/core_types.hpp"
#include "base/geometry.hpp"

namespace orv::platform::win32 {

// The icon group windres puts in the program: the windows' default icon.
inline constexpr int kApplicationIconGroup = 32512;

struct IconDeleter {
  void operator()(HICON icon) const {
    if (icon) ::DestroyIcon(icon);
  }
};
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// A 32-bit icon with the image's alpha (not premultiplied, as icons take it).
// Fails for an empty image or one whose buffer does not match its size.
Result<OwnedIcon> icon_from_rgba(const RgbaImage& image);

// The icon's pixels back as RGBA (for tests and checks).
Result<RgbaImage> rgba_from_icon(HICON icon);

}  // namespace orv::platform::win32
