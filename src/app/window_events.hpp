// The handlers that keep the program a single, always-running background
// application: closing only hides, a second launch or the global shortcut
// brings `main` forward, and `main` is shown shortly after start-up.
#pragma once

#include <string>
#include <vector>

#include "base/sleep.hpp"
#include "shell/shell.hpp"

namespace orv {

// Close requests of either window are cancelled and the window hidden.
void handle_window_event(platform::Window& window, platform::WindowEvent& event);

// A second launch's arguments (program path first) and working folder.
void on_second_instance(platform::Shell& shell, const std::vector<std::string>& arguments,
                        const std::string& working_folder);

// Presses bring `main` forward; releases do nothing.
void on_global_shortcut(platform::Shell& shell, const std::string& accelerator,
                        platform::ShortcutEventState state);

// Body of a short-lived thread: after 300 ms shows and focuses `main`.
void show_main_after_start(platform::Shell& shell);
void show_main_after_start(platform::Shell& shell, const SleepFn& sleep);

// Shows, un-minimizes and focuses `main`, ignoring each step's failure.
// False when there is no `main` window.
bool bring_main_window_forward(platform::Shell& shell);

}  // namespace orv
