// The Win32 tray (see shell_tray_win32.cpp). Included only by files under
// platform/win32/ and their tests.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>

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

// The notification area's balloon on the first tray icon: what a plain
// Win32 program has for desktop notifications. The title is cut to 63
// units and the text to 255 (an ellipsis marks the cut); the balloon never
// plays the system's sound itself. Fails while the program has no icon.
// Any thread (waits for the UI thread).
bool tray_icon_shown();
Status show_tray_balloon(const std::string& title, const std::string& text);

// Takes the program's icons out of the notification area, before the process
// ends (the system leaves a dead icon there otherwise). Any thread (waits for
// the UI thread).
void remove_tray_icons();

// Sees every Shell_NotifyIconW call the tray makes, with the system's
// answer, on the UI thread; an empty function stops. For tests: Wine takes
// balloons without showing them anywhere a test could read.
using NotifyIconObserver = std::function<void(DWORD message, const NOTIFYICONDATAW& data, BOOL answer)>;
void observe_notify_icon_calls(NotifyIconObserver observer);

}  // namespace orv::platform::win32
