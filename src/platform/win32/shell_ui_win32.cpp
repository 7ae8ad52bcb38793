#include "platform/win32/shell_ui_win32.hpp"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace orv::platform::win32 {

namespace {

constexpr UINT kRunWork = WM_APP + 1;
// A full message queue (10,000 posted messages) refuses the wake-up; it is
// posted again this much later, until the queue takes it.
constexpr DWORD kRepostDelayMs = 20;

std::atomic<HWND> g_dispatch{nullptr};
std::atomic<DWORD> g_ui_thread{0};
std::atomic<PostMessageFn> g_post{nullptr};
HWND g_calling_window = nullptr;  // UI thread only

// The posted work waits here, in posting order, and is never dropped: the
// window message only wakes the UI thread. At most one wake-up is in the
// queue (or being posted again) at a time.
struct PendingWork {
  std::mutex mutex;
  std::deque<std::function<void()>> queue;
  bool wake_queued = false;
  bool reposting = false;
};
PendingWork& pending() {
  static PendingWork* work = new PendingWork;  // lives until the process ends
  return *work;
}

BOOL post_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  PostMessageFn post = g_post.load();
  return post ? post(window, message, wparam, lparam) : ::PostMessageW(window, message, wparam, lparam);
}

void repost_until_taken(HWND dispatch);

// Under the lock: makes sure a wake-up is on its way.
void wake_locked(PendingWork& work, HWND dispatch) {
  if (work.wake_queued || work.reposting) return;
  if (post_message(dispatch, kRunWork, 0, 0)) {
    work.wake_queued = true;
    return;
  }
  work.reposting = true;
  try {
    std::thread(repost_until_taken, dispatch).detach();
  } catch (const std::system_error&) {
    // No thread to post again from: the next posting tries once more.
    work.reposting = false;
  }
}

void repost_until_taken(HWND dispatch) {
  auto& work = pending();
  for (;;) {
    ::Sleep(kRepostDelayMs);
    std::lock_guard lock(work.mutex);
    if (!::IsWindow(dispatch)) {  // the UI thread has gone: nothing will run it
      work.reposting = false;
      return;
    }
    if (post_message(dispatch, kRunWork, 0, 0)) {
      work.reposting = false;
      work.wake_queued = true;
      return;
    }
  }
}

LRESULT CALLBACK dispatch_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunWork) {
    // One piece of work a message, the next one woken first: work that runs
    // a modal loop (a dialog) lets the work behind it run inside that loop.
    auto& work = pending();
    std::function<void()> next;
    {
      std::lock_guard lock(work.mutex);
      work.wake_queued = false;
      if (work.queue.empty()) return 0;
      next = std::move(work.queue.front());
      work.queue.pop_front();
      if (!work.queue.empty()) wake_locked(work, window);
    }
    next();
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
  auto& pending_work = pending();
  std::lock_guard lock(pending_work.mutex);
  pending_work.queue.push_back(std::move(work));
  wake_locked(pending_work, dispatch);
}

void use_post_message_function(PostMessageFn function) { g_post = function; }

}  // namespace orv::platform::win32
