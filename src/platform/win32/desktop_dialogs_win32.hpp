// Details of the Win32 dialogs and notifications (dialogs_win32.cpp,
// notifications_win32.cpp) that their tests check. Included only by files
// under platform/win32/ and their tests.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/services.hpp"

namespace orv::platform::win32 {

// The system sound a notification's sound name plays, as a PlaySound alias
// (an event of the sound scheme): "Default" is the scheme's notification
// sound, a "ms-winsoundevent:" name its event; nothing for no name.
std::optional<std::wstring> notification_sound_alias(const std::optional<std::string>& name);

// The window a dialog belongs to: the UI thread's active window, else the
// first visible window of the shell on that thread, else none. UI thread.
HWND dialog_owner();

// Button identifiers of the message dialog: the system's own OK and Cancel,
// so Escape and the close box give Cancel.
inline constexpr int kMessageOkButton = IDOK;
inline constexpr int kMessageCancelButton = IDCANCEL;

// The label a press of button `pressed` answers with.
std::string message_answer(int pressed, const MessageDialogOptions& options);
// The message dialog where comctl32 6 is not loaded (a program started
// without its manifest): the system's OK and Cancel, the caller's labels as
// the answer. UI thread; modal.
Result<std::string> message_box_now(HWND owner, const MessageDialogOptions& options);

}  // namespace orv::platform::win32
