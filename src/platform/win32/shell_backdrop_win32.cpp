#include "platform/win32/shell_backdrop_win32.hpp"

#include <dwmapi.h>

#include <atomic>

namespace orv::platform::win32 {

namespace {

std::atomic<SetWindowAttributeFn> g_set_attribute{nullptr};

}  // namespace

void use_window_attribute_function(SetWindowAttributeFn function) { g_set_attribute = function; }

bool apply_mica_backdrop(HWND window) {
  if (!window) return false;
  SetWindowAttributeFn set_attribute = g_set_attribute.load();
  if (!set_attribute) set_attribute = &::DwmSetWindowAttribute;
  const int backdrop = kMainWindowBackdrop;
  // Windows 10 and the first Windows 11 answer E_INVALIDARG for an attribute
  // they do not know: the window keeps painting its own background.
  if (FAILED(set_attribute(window, kSystemBackdropAttribute, &backdrop, sizeof(backdrop)))) return false;
  const MARGINS whole_window{-1, -1, -1, -1};
  ::DwmExtendFrameIntoClientArea(window, &whole_window);
  return true;
}

COLORREF backdrop_fill(bool backdrop_active, bool dark, std::optional<COLORREF> high_contrast_window) {
  // The system draws no material under a high-contrast theme either.
  if (high_contrast_window) return *high_contrast_window;
  if (backdrop_active) return RGB(0, 0, 0);
  // The page's --background token: oklch(100% 0 0) light, oklch(14.5% 0 0) dark.
  return dark ? RGB(10, 10, 10) : RGB(255, 255, 255);
}

}  // namespace orv::platform::win32

namespace orv::platform::win32 {

std::optional<COLORREF> high_contrast_window_colour() {
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof(contrast);
  if (!::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0)) return std::nullopt;
  if (!(contrast.dwFlags & HCF_HIGHCONTRASTON)) return std::nullopt;
  return ::GetSysColor(COLOR_WINDOW);
}

}  // namespace orv::platform::win32
