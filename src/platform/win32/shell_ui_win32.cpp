#include "platform/win32/shell_ui_win32.hpp"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace orv::platform::win32 {

namespace {

constexpr UINT kRunWork = WM_APP + 1;
std::atomic<HWND> g_dispatch{nullptr};
std::atomic<DWORD> g_ui_thread{0};
HWND g_calling_window = nullptr;  // UI thread only

LRESULT CALLBACK dispatch_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunWork) {
    std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lparam));
    (*work)();
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

bool init_ui_thread() {
  if (g_dispatch.load()) return g_ui_thread.load() == ::GetCurrentThreadId();
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = dispatch_proc;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"OrvestaUiDispatch";
  ::RegisterClassW(&window_class);
  HWND window = ::CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  window_class.hInstance, nullptr);
  if (!window) return false;
  g_ui_thread = ::GetCurrentThreadId();
  g_dispatch = window;
  return true;
}

HWND calling_window() { return g_calling_window; }

CallingWindowScope::CallingWindowScope(HWND window) : previous_(g_calling_window) { g_calling_window = window; }
CallingWindowScope::~CallingWindowScope() { g_calling_window = previous_; }

bool on_ui_thread() { return g_ui_thread.load() == ::GetCurrentThreadId(); }

void post_to_ui(std::function<void()> work) {
  // Without the dispatch window a null target would post to the caller's own
  // queue, where nothing runs it.
  HWND dispatch = g_dispatch.load();
  if (!dispatch) {
    std::fprintf(stderr, "UI work was posted before the UI thread was set up; dropped\n");
    return;
  }
  auto* boxed = new std::function<void()>(std::move(work));
  if (!::PostMessageW(dispatch, kRunWork, 0, reinterpret_cast<LPARAM>(boxed))) delete boxed;
}

}  // namespace orv::platform::win32
