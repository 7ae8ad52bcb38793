// Global shortcuts through RegisterHotKey. A hot key belongs to the thread
// that registered it, so one thread of this service owns a message-only
// window, registers and unregisters there, and passes each WM_HOTKEY to the
// handler on the UI thread. Windows reports presses only.
#include <windows.h>

#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/global_shortcut.hpp"
#include "shell/shell.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform {

namespace {

// A private message whose lparam points to a std::packaged_task for the window thread to run.
constexpr UINT kRunTask = WM_APP + 1;

// Letters and digits use their own character as the virtual key code, because the two coincide for
// 'A'–'Z' and '0'–'9'. "F1" to "F24" map onward from VK_F1, so "F5" gives VK_F1 + 4. Other names
// come from the table.
std::optional<UINT> virtual_key(const std::string& key) {
  if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9')))
    return static_cast<UINT>(key[0]);
  if (key.size() >= 2 && key[0] == 'F') {
    int number = std::stoi(key.substr(1));
    if (number >= 1 && number <= 24) return static_cast<UINT>(VK_F1 + number - 1);
  }
  static const std::map<std::string, UINT> named{
      {"space", VK_SPACE},    {"Return", VK_RETURN}, {"Tab", VK_TAB},         {"Escape", VK_ESCAPE},
      {"BackSpace", VK_BACK}, {"Delete", VK_DELETE}, {"Insert", VK_INSERT},   {"Home", VK_HOME},
      {"End", VK_END},        {"Page_Up", VK_PRIOR}, {"Page_Down", VK_NEXT},  {"Up", VK_UP},
      {"Down", VK_DOWN},      {"Left", VK_LEFT},     {"Right", VK_RIGHT},     {"plus", VK_OEM_PLUS},
      {"minus", VK_OEM_MINUS},
  };
  auto it = named.find(key);
  if (it == named.end()) return std::nullopt;
  return it->second;
}

class HotKeyShortcuts final : public GlobalShortcutService {
 public:
  // Waits until the thread has created its window, or failed to, so window_ is settled before any
  // call uses it. The promise lives on this stack frame and stays valid for the whole wait.
  HotKeyShortcuts(Shell& shell, ShortcutHandler handler) : shell_(shell), handler_(std::move(handler)) {
    std::promise<void> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] { run(ready); });
    started.wait();
  }

  // WM_CLOSE makes the window thread unregister every key and destroy the window. WM_DESTROY then
  // ends its loop, so the join returns.
  ~HotKeyShortcuts() override {
    if (window_) ::PostMessageW(window_, WM_CLOSE, 0, 0);
    if (thread_.joinable()) thread_.join();
  }

  Status register_accelerator(const std::string& accelerator) override {
    auto parsed = parse_accelerator(accelerator);
    if (!parsed) return fail(parsed.error());
    auto key = virtual_key(parsed->key);
    if (!key) return fail("invalid accelerator \"" + accelerator + "\": no Windows key for " + parsed->key);
    // MOD_NOREPEAT makes a held combination report one press, not a stream of them.
    UINT modifiers = MOD_NOREPEAT;
    if (parsed->ctrl) modifiers |= MOD_CONTROL;
    if (parsed->shift) modifiers |= MOD_SHIFT;
    if (parsed->alt) modifiers |= MOD_ALT;
    if (parsed->super) modifiers |= MOD_WIN;
    // The key is registered on the window thread, because a hot key belongs to the thread that
    // registered it. Each registration gets a new id; ids are never reused.
    return on_window_thread([&]() -> Status {
      if (ids_.contains(accelerator)) return fail(accelerator + " is already registered");
      const int id = next_id_++;
      if (!::RegisterHotKey(window_, id, modifiers, *key))
        return fail("could not register " + accelerator + "; another program may hold this key combination: " +
                    win32::last_error_text());
      ids_[accelerator] = id;
      return {};
    });
  }

  Status unregister_accelerator(const std::string& accelerator) override {
    return on_window_thread([&]() -> Status {
      auto it = ids_.find(accelerator);
      if (it == ids_.end()) return fail(accelerator + " is not registered");
      ::UnregisterHotKey(window_, it->second);
      ids_.erase(it);
      return {};
    });
  }

  bool is_registered(const std::string& accelerator) override {
    return on_window_thread([&]() -> Status {
             // Only success or failure matters here. The empty message is never shown.
             if (!ids_.contains(accelerator)) return fail("");
             return {};
           })
        .has_value();
  }

 private:
  // Runs `task` on the window's thread and waits for its answer.
  Status on_window_thread(const std::function<Status()>& task) {
    // The job lives on this stack, which stays valid because the caller blocks on the future until
    // the window thread has run it.
    if (!window_) return fail("the global shortcut window could not be created");
    std::packaged_task<Status()> job(task);
    auto answer = job.get_future();
    if (!::PostMessageW(window_, kRunTask, 0, reinterpret_cast<LPARAM>(&job)))
      return fail("the global shortcut window is gone: " + win32::last_error_text());
    return answer.get();
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // self is null for messages that arrive before run stores the pointer, hence the checks below.
    auto* self = reinterpret_cast<HotKeyShortcuts*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
      case kRunTask:
        (*reinterpret_cast<std::packaged_task<Status()>*>(lparam))();
        return 0;
      case WM_HOTKEY:
        if (self) self->pressed(static_cast<int>(wparam));
        return 0;
      case WM_CLOSE:
        if (self)
          for (const auto& [accelerator, id] : self->ids_) ::UnregisterHotKey(window, id);
        ::DestroyWindow(window);
        return 0;
      case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
      default:
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
  }

  // Runs on the window thread. The handler and the accelerator are copied into the posted task, so
  // the UI thread never reads ids_.
  void pressed(int id) {
    for (const auto& [accelerator, registered] : ids_) {
      if (registered != id) continue;
      Shell& shell = shell_;
      shell_.run_on_ui_thread([&shell, handler = handler_, accelerator = accelerator] {
        handler(shell, accelerator, ShortcutEventState::Pressed);
      });
    }
  }

  // Sets the promise whether or not the window was made. If creation failed, window_ stays null
  // and every later call fails at on_window_thread.
  void run(std::promise<void>& ready) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW description{};
    description.cbSize = sizeof(description);
    description.lpfnWndProc = window_procedure;
    description.hInstance = instance;
    description.lpszClassName = L"OrvestaGlobalShortcuts";
    ::RegisterClassExW(&description);
    window_ = ::CreateWindowExW(0, description.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                                nullptr);
    if (window_) ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ready.set_value();
    if (!window_) return;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    window_ = nullptr;
  }

  Shell& shell_;
  ShortcutHandler handler_;
  std::thread thread_;
  // Written on the window thread, read from callers and the destructor; null before creation and
  // after the loop ends.
  HWND window_ = nullptr;
  // Touched only on the window's thread.
  std::map<std::string, int> ids_;
  int next_id_ = 1;
};

}  // namespace

std::unique_ptr<GlobalShortcutService> make_global_shortcut_service(Shell& shell, ShortcutHandler handler) {
  return std::make_unique<HotKeyShortcuts>(shell, std::move(handler));
}

}  // namespace orv::platform
