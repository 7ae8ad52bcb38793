// Single instance through three named objects formed from the identifier: the
// instance mutex (identifier + "-sim"), created initially owned by the first
// instance, and that instance's hidden message window (class identifier +
// "-sic", title identifier + "-siw"), which a second launch finds and sends
// one WM_COPYDATA (dwData 1542) with the hand-over text. Both objects live in
// the user's session, so only launches of that session meet. A process of
// another user can still run in the session (started with other credentials)
// and make such a window: a launch hands over only to a window of a process
// of its own user, and within kHandOverSendLimit.
//
// WM_CLOSE to that window asks the program to end as its Quit item does: the
// uninstaller sends it before removing the program's files (so does taskkill
// without /F). The window itself stays until the program ends.
//
// The message window runs on a thread of its own; what it receives reaches
// the handler on the UI thread through run_on_ui_thread.
#include <windows.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "shell/shell.hpp"
#include "platform/single_instance.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform {

namespace {

using win32::Handle;
using win32::widen;

constexpr ULONG_PTR kHandOverTag = 1542;

std::wstring class_name(const std::string& identifier) { return widen(identifier + "-sic"); }

// The user SID of a process's token; empty when it cannot be read.
std::vector<unsigned char> process_user(HANDLE process) {
  HANDLE raw_token = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &raw_token)) return {};
  Handle token(raw_token);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> buffer(size);
  if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  const DWORD length = ::GetLengthSid(user->User.Sid);
  const auto* sid = static_cast<const unsigned char*>(user->User.Sid);
  return {sid, sid + length};
}

// Whether the window belongs to a process that runs as this process's user;
// a process that cannot be looked at counts as another user's.
bool window_of_this_user(DWORD process_id) {
  if (!process_id) return false;
  Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  if (!process) return false;
  const auto theirs = process_user(process.get());
  return !theirs.empty() && theirs == process_user(::GetCurrentProcess());
}
std::wstring window_title(const std::string& identifier) { return widen(identifier + "-siw"); }

class MessageWindowListener final : public SingleInstanceListener {
 public:
  MessageWindowListener(Shell& shell, Handle mutex, std::string identifier, SecondLaunchHandler handler)
      : shell_(shell), mutex_(std::move(mutex)), identifier_(std::move(identifier)), handler_(std::move(handler)) {}

  Status start() {
    std::promise<Status> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] { run(ready); });
    Status status = started.get();
    if (!status && thread_.joinable()) thread_.join();
    return status;
  }

  ~MessageWindowListener() override {
    if (thread_.joinable()) {
      ::PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
      thread_.join();
    }
  }

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA) {
      auto* self = reinterpret_cast<MessageWindowListener*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      if (self && data && data->dwData == kHandOverTag) {
        self->receive(std::string_view(static_cast<const char*>(data->lpData), data->lpData ? data->cbData : 0));
        return TRUE;
      }
      return FALSE;
    }
    if (message == WM_CLOSE) {
      auto* self = reinterpret_cast<MessageWindowListener*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
      if (self) self->quit();
      return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
  }

  void receive(std::string_view bytes) {
    SecondLaunch launch = decode_second_launch(bytes);
    Shell& shell = shell_;
    shell_.run_on_ui_thread([&shell, handler = handler_, launch = std::move(launch)] {
      handler(shell, launch.arguments, launch.working_folder);
    });
  }

  void quit() {
    Shell& shell = shell_;
    shell_.run_on_ui_thread([&shell] { shell.request_exit(0); });
  }

  void run(std::promise<Status>& ready) {
    thread_id_ = ::GetCurrentThreadId();
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    const std::wstring window_class = class_name(identifier_);
    const std::wstring title = window_title(identifier_);
    WNDCLASSEXW description{};
    description.cbSize = sizeof(description);
    description.lpfnWndProc = window_procedure;
    description.hInstance = instance;
    description.lpszClassName = window_class.c_str();
    if (!::RegisterClassExW(&description) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      ready.set_value(fail("single instance: " + win32::last_error_text()));
      return;
    }
    HWND window = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT,
                                    window_class.c_str(), title.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                    instance, nullptr);
    if (!window) {
      ready.set_value(fail("single instance: " + win32::last_error_text()));
      ::UnregisterClassW(window_class.c_str(), instance);
      return;
    }
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // A visible popup of size 0: findable by a second launch, unseen by the user.
    // Created as a popup already: an overlapped window would be given the
    // minimum size of a captioned window.
    ::SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
    // The message queue exists now, so the destructor's WM_QUIT cannot be lost.
    MSG message;
    ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    ready.set_value({});
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    ::DestroyWindow(window);
    ::UnregisterClassW(window_class.c_str(), instance);
  }

  Shell& shell_;
  Handle mutex_;  // owned until the listener goes
  std::string identifier_;
  SecondLaunchHandler handler_;
  std::thread thread_;
  DWORD thread_id_ = 0;
};

}  // namespace

// WM_COPYDATA arrives whole in one message: there is no read to bound here.
Result<SingleInstance> acquire_single_instance(Shell& shell, const std::string& identifier,
                                               const std::vector<std::string>& arguments,
                                               SecondLaunchHandler handler, std::chrono::milliseconds) {
  const std::wstring mutex_name = widen(single_instance_name(identifier));
  Handle mutex(::CreateMutexW(nullptr, TRUE, mutex_name.c_str()));
  if (!mutex) return fail("single instance: " + win32::last_error_text());
  if (::GetLastError() != ERROR_ALREADY_EXISTS) {
    auto listener = std::make_unique<MessageWindowListener>(shell, std::move(mutex), identifier, std::move(handler));
    if (auto started = listener->start(); !started) return fail(started.error());
    SingleInstance instance;
    instance.role = InstanceRole::Primary;
    instance.listener = std::move(listener);
    return instance;
  }
  // A second launch keeps nothing of the instance's objects.
  mutex.reset();
  const auto started = std::chrono::steady_clock::now();
  HWND window = ::FindWindowW(class_name(identifier).c_str(), window_title(identifier).c_str());
  if (!window) return SingleInstance{};  // the first instance is still starting: run normally

  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (!window_of_this_user(process)) return SingleInstance{};
  ::AllowSetForegroundWindow(process);
  const std::string message = encode_second_launch({working_folder_text(), arguments});
  COPYDATASTRUCT data{};
  data.dwData = kHandOverTag;
  data.cbData = static_cast<DWORD>(message.size());
  data.lpData = const_cast<char*>(message.data());
  DWORD_PTR answer = 0;
  // A hung instance must not hang this launch too: what is left of the limit.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(kHandOverSendLimit -
                                                                  (std::chrono::steady_clock::now() - started));
  if (left.count() <= 0) return SingleInstance{};
  if (!::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                             static_cast<UINT>(left.count()), &answer))
    return SingleInstance{};
  return SingleInstance{InstanceRole::HandedOver, nullptr};
}

}  // namespace orv::platform
