// The backdrop behind a transparent window's page: the system's mica material
// where Windows has it (Windows 11 22H2 and later), otherwise the theme's own
// background painted by the window. Included only by files under
// platform/win32/ and their tests.
#pragma once

#include <windows.h>

#include <optional>

namespace orv::platform::win32 {

// The DWM window attribute for the system backdrop and its main-window
// (mica) value.
inline constexpr DWORD kSystemBackdropAttribute = 38;
inline constexpr int kMainWindowBackdrop = 2;

// Asks DWM for mica behind `window` and, when it takes it, lets the frame
// reach over the whole client area so the material shows through. False
// where the system refuses the attribute: the window stays opaque.
bool apply_mica_backdrop(HWND window);

// What a transparent window paints behind its view: black under the
// backdrop (DWM puts the material there), else the theme's background. A
// high-contrast theme decides over both: the page then draws in the system's
// colours, so what shows through it is the system's window colour.
COLORREF backdrop_fill(bool backdrop_active, bool dark, std::optional<COLORREF> high_contrast_window = std::nullopt);

// The system's window colour while a high-contrast theme is on; nothing otherwise.
std::optional<COLORREF> high_contrast_window_colour();

// The DWM call the backdrop goes through; nullptr restores the system's.
// Tests put a recorder here to play systems with and without mica.
using SetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
void use_window_attribute_function(SetWindowAttributeFn function);

}  // namespace orv::platform::win32
