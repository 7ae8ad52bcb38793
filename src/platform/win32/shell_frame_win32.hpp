// The outer size of a top-level window for the client area it should have,
// with the frame drawn at the window's own DPI. Included only by files under
// platform/win32/ and their tests.
#pragma once

#include <windows.h>

#include "base/geometry.hpp"

namespace orv::platform::win32 {

// AdjustWindowRectExForDpi from user32 (Windows 10 1607 and later), looked up
// at run time so that the program still starts where it is missing; nullptr
// there.
using AdjustWindowRectForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
AdjustWindowRectForDpiFn adjust_window_rect_for_dpi();

// The window size, in physical pixels, whose client area is `client` logical
// pixels at `dpi` (96 is 100 %), with the frame of `style` and `ex_style` (no
// menu bar) as the system draws it at that DPI. Without `adjust_for_dpi` the
// frame is the one of the system's DPI, as older systems draw it.
SIZE window_size_for_client(LogicalSize client, DWORD style, DWORD ex_style, UINT dpi,
                            AdjustWindowRectForDpiFn adjust_for_dpi = adjust_window_rect_for_dpi());

// GetWindowPlacement's normal frame in screen pixels. The system keeps it in
// workspace coordinates (relative to the work area of the window's monitor,
// so a taskbar on the left or top shifts it) for every window but a tool
// window, whose frame is already in screen coordinates.
RECT normal_frame_on_screen(const RECT& normal, const RECT& monitor, const RECT& work, bool tool_window);

}  // namespace orv::platform::win32
