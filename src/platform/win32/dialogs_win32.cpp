// The folder picker and the message dialog on Windows, modal to the window
// whose page asked for them. Both run from the UI thread's message loop,
// never inside the web view's own callback that carried the page's request:
// a modal loop there would let the view call back into itself.
//
// The folder picker is the system's item dialog (IFileOpenDialog) in folder
// mode. The message dialog is a task dialog with the caller's own button
// labels (comctl32 6, which the program's manifest asks for); where only the
// older comctl32 is loaded, a message box with the system's OK and Cancel
// stands in, its answer still given as the caller's labels.
#include <windows.h>
#include <commctrl.h>
#include <shobjidl.h>

#include "platform/desktop_dialogs.hpp"
#include "platform/win32/desktop_dialogs_win32.hpp"
#include "platform/win32/shell_ui_win32.hpp"
#include "platform/win32/webview2/com_support.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform {

namespace win32 {

HWND dialog_owner() {
  if (HWND active = ::GetActiveWindow()) return active;
  HWND found = nullptr;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        if (std::wstring_view(name) != kShellWindowClass || !::IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(data) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

std::string message_answer(int pressed, const MessageDialogOptions& options) {
  if (pressed == kMessageOkButton) return options.ok_label;
  // Escape, the close box and the cancel button all mean "not OK".
  return options.cancel_label.value_or(options.ok_label);
}

Result<std::string> message_box_now(HWND owner, const MessageDialogOptions& options) {
  const std::wstring title = widen(options.title), text = widen(options.message);
  UINT style = options.cancel_label ? MB_OKCANCEL : MB_OK;
  style |= options.kind == "warning" ? MB_ICONWARNING : options.kind == "error" ? MB_ICONERROR : MB_ICONINFORMATION;
  const int pressed = ::MessageBoxW(owner, text.c_str(), title.c_str(), style | (owner ? 0 : MB_TASKMODAL));
  if (pressed == 0) return fail("the message dialog could not be shown: " + last_error_text());
  return message_answer(pressed, options);
}

}  // namespace win32

namespace {

using webview2::ComRef;
using win32::narrow;
using win32::widen;

Result<std::optional<std::string>> pick_folder_now(HWND owner, const std::string& title) {
  ComRef<IFileOpenDialog> dialog;
  HRESULT result = ::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                      reinterpret_cast<void**>(dialog.put()));
  if (FAILED(result) || !dialog) return fail("the folder picker could not be opened: " + win32::os_error_text(DWORD(result)));
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // One folder of the file system (no libraries or virtual places).
  dialog->SetOptions((options & ~FILEOPENDIALOGOPTIONS(FOS_ALLOWMULTISELECT)) | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM |
                     FOS_PATHMUSTEXIST);
  if (!title.empty()) dialog->SetTitle(widen(title).c_str());
  result = dialog->Show(owner);
  if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::string>();
  if (FAILED(result)) return fail("the folder picker failed: " + win32::os_error_text(DWORD(result)));
  ComRef<IShellItem> item;
  if (FAILED(result = dialog->GetResult(item.put())) || !item)
    return fail("the folder picker gave no folder: " + win32::os_error_text(DWORD(result)));
  PWSTR path = nullptr;
  if (FAILED(result = item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path)
    return fail("the chosen folder has no path: " + win32::os_error_text(DWORD(result)));
  std::string chosen = narrow(path);
  ::CoTaskMemFree(path);
  return std::optional<std::string>(std::move(chosen));
}

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Present only in comctl32 6; the program's manifest makes that the one loaded.
TaskDialogIndirectFn task_dialog_function() {
  HMODULE controls = ::GetModuleHandleW(L"comctl32.dll");
  if (!controls) controls = ::LoadLibraryW(L"comctl32.dll");
  if (!controls) return nullptr;
  return reinterpret_cast<TaskDialogIndirectFn>(reinterpret_cast<void*>(::GetProcAddress(controls, "TaskDialogIndirect")));
}

Result<std::string> message_now(HWND owner, const MessageDialogOptions& options) {
  const std::wstring title = widen(options.title), text = widen(options.message), ok = widen(options.ok_label);
  const std::wstring cancel = options.cancel_label ? widen(*options.cancel_label) : std::wstring();

  if (TaskDialogIndirectFn task_dialog = task_dialog_function()) {
    TASKDIALOG_BUTTON buttons[2] = {{win32::kMessageOkButton, ok.c_str()}, {win32::kMessageCancelButton, cancel.c_str()}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = options.kind == "warning" ? TD_WARNING_ICON
                         : options.kind == "error" ? TD_ERROR_ICON
                                                   : TD_INFORMATION_ICON;
    config.pszContent = text.c_str();
    config.pButtons = buttons;
    config.cButtons = options.cancel_label ? 2 : 1;
    config.nDefaultButton = win32::kMessageOkButton;
    int pressed = 0;
    const HRESULT result = task_dialog(&config, &pressed, nullptr, nullptr);
    if (FAILED(result)) return fail("the message dialog could not be shown: " + win32::os_error_text(DWORD(result)));
    return win32::message_answer(pressed, options);
  }

  return win32::message_box_now(owner, options);
}

// The window whose page asked, taken when it asks; the active window where
// the request came from elsewhere or that window has gone meanwhile.
HWND owner_of_request(HWND calling) { return calling && ::IsWindow(calling) ? calling : win32::dialog_owner(); }

class Win32Dialogs final : public Dialogs {
 public:
  void pick_folder(const std::string& title, std::function<void(Result<std::optional<std::string>>)> done) override {
    const HWND calling = win32::on_ui_thread() ? win32::calling_window() : nullptr;
    win32::post_to_ui([calling, title, done = std::move(done)] { done(pick_folder_now(owner_of_request(calling), title)); });
  }
  void message(const MessageDialogOptions& options, std::function<void(Result<std::string>)> done) override {
    const HWND calling = win32::on_ui_thread() ? win32::calling_window() : nullptr;
    win32::post_to_ui([calling, options, done = std::move(done)] { done(message_now(owner_of_request(calling), options)); });
  }
};

}  // namespace

std::unique_ptr<Dialogs> make_dialogs() { return std::make_unique<Win32Dialogs>(); }

}  // namespace orv::platform
