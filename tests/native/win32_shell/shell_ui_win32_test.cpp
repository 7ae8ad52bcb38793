// Work posted to the UI thread: kept and run in posting order also while the
// UI thread's message queue refuses the wake-up, as a full queue (10,000
// posted messages) does on Windows. Wine's queues never fill, so a stand-in
// for PostMessageW refuses until the test lets it through.
#include <gtest/gtest.h>

#include <windows.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/shell_ui_win32.hpp"

namespace orv::platform::win32 {
namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_refusing = false;
int g_refused = 0;

BOOL WINAPI refusing_post(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  {
    std::lock_guard lock(g_mutex);
    if (g_refusing) {
      ++g_refused;
      g_changed.notify_all();
      ::SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return FALSE;
    }
  }
  return ::PostMessageW(window, message, wparam, lparam);
}

// Runs this thread's messages until `done` is signalled.
void pump_until(HANDLE done) {
  for (;;) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    if (::MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0) return;
  }
}

TEST(UiThread, WorkPostedWhileTheQueueRefusesIsKeptAndRunsInOrder) {
  ASSERT_TRUE(init_ui_thread());
  g_refusing = true;
  use_post_message_function(&refusing_post);

  std::vector<int> ran;  // UI thread only
  HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::string outcome;
  std::thread worker([&] {
    // A waiting caller (a window query) and plain posted work behind it.
    try {
      post_to_ui([&] { ran.push_back(1); });
      const int answer = on_ui([&] {
        ran.push_back(2);
        return 42;
      });
      outcome = answer == 42 ? "answered" : "wrong answer";
    } catch (const std::exception& error) {
      outcome = std::string("the work was dropped: ") + error.what();
    }
    ::SetEvent(done);
  });

  {
    // The wake-up was refused, and refused again on a later try.
    std::unique_lock lock(g_mutex);
    g_changed.wait(lock, [] { return g_refused >= 2; });
    g_refusing = false;
  }
  pump_until(done);
  worker.join();
  use_post_message_function(nullptr);
  ::CloseHandle(done);

  EXPECT_EQ(outcome, "answered");
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// Work refused once and work posted after the queue took messages again
// both run, in posting order.
TEST(UiThread, WorkRefusedOnceRunsBeforeWorkPostedLater) {
  ASSERT_TRUE(init_ui_thread());
  g_refusing = true;
  use_post_message_function(&refusing_post);
  std::vector<int> ran;
  HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  post_to_ui([&] { ran.push_back(1); });
  {
    std::lock_guard lock(g_mutex);
    g_refusing = false;
  }
  post_to_ui([&] {
    ran.push_back(2);
    ::SetEvent(done);
  });
  pump_until(done);
  use_post_message_function(nullptr);
  ::CloseHandle(done);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace orv::platform::win32
