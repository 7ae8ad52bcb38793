// The tray icon with its menu, and the system-theme watcher that keeps the
// icon in step with the desktop theme.
#pragma once

#include "platform/shell.hpp"

namespace orv::tray {

// Builds the tray; on failure it has written "Failed to create tray: {error}".
Status build_main_tray(platform::Shell& shell);

// Body of a detached thread; never returns.
[[noreturn]] void system_theme_watch_loop(platform::Shell& shell);

}  // namespace orv::tray
