// The reason shown while the shell asks the system to hold the session's end
// (ShutdownBlockReasonCreate). Included only by files under platform/win32/
// and their tests.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace orv::platform::win32 {

bool create_shutdown_block_reason(HWND window, const std::wstring& reason);
void destroy_shutdown_block_reason(HWND window);

// Sees every create (with its reason) and destroy (none) on the UI thread;
// an empty function stops. For tests: Wine takes both calls without effect.
using ShutdownBlockObserver = std::function<void(HWND window, const std::optional<std::wstring>& reason)>;
void observe_shutdown_block_calls(ShutdownBlockObserver observer);

}  // namespace orv::platform::win32
