// The Win32 tray (see shell_tray_win32.cpp). Included only by files under
// platform/win32/ and their tests.
#pragma once

#include <windows.h>

#include <memory>

#include "platform/services.hpp"

namespace orv::platform {
class Shell;
}

namespace orv::platform::win32 {

// The class of the tray's hidden window, which receives the icon's callback
// message (WM_APP + 40, the event in the low word of lParam, the icon's
// number in the high word) and the menu's WM_COMMAND.
inline constexpr const wchar_t* kTrayWindowClass = L"OrvestaTrayWindow";
inline constexpr UINT kTrayCallbackMessage = WM_APP + 40;
// Menu item i of the icon numbered n (from 1) is the command
// kTrayFirstMenuCommand + (n - 1) * kTrayMenuCommandsPerIcon + i.
inline constexpr UINT kTrayFirstMenuCommand = 1000;
inline constexpr UINT kTrayMenuCommandsPerIcon = 100;

// Makes the calling thread the UI thread when none is yet.
std::unique_ptr<TrayService> make_win32_tray(Shell& shell);

}  // namespace orv::platform::win32
