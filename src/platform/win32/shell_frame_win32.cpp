/*
 * Turns a wanted client size into an outer window size at a given DPI, using the DPI-aware frame
 * call looked up once from user32, and shifts a saved normal frame from workspace to screen
 * coordinates.
 */
#include "platform/win32/shell_frame_win32.hpp"

#include <cmath>

namespace orv::platform::win32 {

AdjustWindowRectForDpiFn adjust_window_rect_for_dpi() {
  static const auto function = reinterpret_cast<AdjustWindowRectForDpiFn>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  return function;
}

SIZE window_size_for_client(LogicalSize client, DWORD style, DWORD ex_style, UINT dpi,
                            AdjustWindowRectForDpiFn adjust_for_dpi) {
  // At 144 DPI the scale is 1.5, so an 800 by 600 logical client becomes 1200 by 900 pixels before
  // the frame is added.
  const double scale = dpi / double(USER_DEFAULT_SCREEN_DPI);
  RECT rect{0, 0, LONG(std::lround(client.width * scale)), LONG(std::lround(client.height * scale))};
  if (adjust_for_dpi)
    adjust_for_dpi(&rect, style, FALSE, ex_style, dpi);
  else
    ::AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

RECT normal_frame_on_screen(const RECT& normal, const RECT& monitor, const RECT& work, bool tool_window) {
  if (tool_window) return normal;
  const LONG dx = work.left - monitor.left, dy = work.top - monitor.top;
  return {normal.left + dx, normal.top + dy, normal.right + dx, normal.bottom + dy};
}

}  // namespace orv::platform::win32
