// The UI thread of the Win32 shell: the thread that called init_ui_thread and
// runs the message loop. Work from other threads is posted to a message-only
// window of that thread; calls that give an answer wait for it.
// Included only by files under platform/win32/.
#pragma once

#include <windows.h>

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace orv::platform::win32 {

// The class of the shell's top-level windows (main, notifications).
inline constexpr const wchar_t* kShellWindowClass = L"OrvestaWindow";

// The window whose page's request the UI thread is handling right now (the
// shell marks it around each page message), for what belongs to that window,
// as a dialog does; none outside a page's request. UI thread only.
HWND calling_window();
class CallingWindowScope {
 public:
  explicit CallingWindowScope(HWND window);
  ~CallingWindowScope();
  CallingWindowScope(const CallingWindowScope&) = delete;
  CallingWindowScope& operator=(const CallingWindowScope&) = delete;

 private:
  HWND previous_;
};

// Makes the calling thread the UI thread (once per process; later calls from
// the same thread do nothing). False when the dispatch window cannot be made.
bool init_ui_thread();
bool on_ui_thread();
// Runs `work` on the UI thread, later, in posting order; any thread. Work is
// kept until it has run, also while the UI thread's message queue is full.
void post_to_ui(std::function<void()> work);

// The call that wakes the UI thread for posted work; nullptr restores
// PostMessageW. Tests put one here that refuses, as a full queue does.
using PostMessageFn = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
void use_post_message_function(PostMessageFn function);

// Runs `work` on the UI thread and gives its value (inline when already there).
template <class F>
auto on_ui(F work) -> std::invoke_result_t<F> {
  using T = std::invoke_result_t<F>;
  if (on_ui_thread()) return work();
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  post_to_ui([promise, work = std::move(work)]() mutable {
    if constexpr (std::is_void_v<T>) {
      work();
      promise->set_value();
    } else {
      promise->set_value(work());
    }
  });
  return future.get();
}

}  // namespace orv::platform::win32
