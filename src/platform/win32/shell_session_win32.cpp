/*
 * Wraps the shutdown-block-reason calls so that an observer, when one is set, sees each create
 * with its reason and each destroy with none, after the system call has been made.
 */
#include "platform/win32/shell_session_win32.hpp"

namespace orv::platform::win32 {

namespace {
ShutdownBlockObserver g_shutdown_block_observer;  // UI thread only
}

bool create_shutdown_block_reason(HWND window, const std::wstring& reason) {
  const bool created = ::ShutdownBlockReasonCreate(window, reason.c_str()) != FALSE;
  if (g_shutdown_block_observer) g_shutdown_block_observer(window, reason);
  return created;
}

void destroy_shutdown_block_reason(HWND window) {
  ::ShutdownBlockReasonDestroy(window);
  if (g_shutdown_block_observer) g_shutdown_block_observer(window, std::nullopt);
}

void observe_shutdown_block_calls(ShutdownBlockObserver observer) { g_shutdown_block_observer = std::move(observer); }

}  // namespace orv::platform::win32
