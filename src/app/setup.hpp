// The setup routine: run once on the UI thread when the event loop is ready;
// turns the assembled application into the running one.
#pragma once

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"

namespace orv {

// A long-lived background thread: its body never returns.
struct BackgroundThread {
  std::string_view name;
  std::function<void(platform::Shell&)> body;
};

// The six long-lived threads, in start order.
std::vector<BackgroundThread> default_background_threads();

// Product name of the running build, and the start-at-sign-in entry an older
// build left under another name.
struct LegacyAutostartName {
  std::string_view product_name;
  std::string_view older_entry_name;
};
std::span<const LegacyAutostartName> legacy_autostart_names();

// The steps that tests replace; the defaults are the real ones.
struct SetupHooks {
  std::function<Status(platform::Shell&)> build_tray;
  std::function<void(platform::Shell&)> system_theme_watch;
  std::vector<BackgroundThread> background_threads;
  std::function<void(platform::Shell&)> show_main_after_start;
  // Stops the process; never returns in the real program.
  std::function<void(std::string_view message)> fatal;

  static SetupHooks defaults();
};

void setup_app(platform::Shell& shell);
void setup_app(platform::Shell& shell, const SetupHooks& hooks);

// Deletes the start-at-sign-in entry of the older name for this product, if
// any. "Not found" is the usual case and silent; other failures are printed
// and reported to error tracking.
void remove_legacy_autostart_entry(platform::Shell& shell);

// Prints the message and aborts.
[[noreturn]] void fatal_error(std::string_view message);

}  // namespace orv
