#include "tray/tray.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

namespace orv::tray {

// The tray has no desktop implementation yet: report it the way a failed
// creation is reported, so start-up carries on without a theme watcher.
Status build_main_tray(platform::Shell&) {
  const char* error = "the tray icon is not available in this build";
  std::fprintf(stderr, "Failed to create tray: %s\n", error);
  return fail(error);
}

void system_theme_watch_loop(platform::Shell&) {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(60));
}

}  // namespace orv::tray
