#include "app/window_events.hpp"

#include <chrono>

#include "base/sleep.hpp"

namespace orv {

using platform::Shell;

void handle_window_event(platform::Window& window, platform::WindowEvent& event) {
  if (event.kind != platform::WindowEventKind::CloseRequested) return;
  // Windows are never destroyed by the user; only an exit request ends the process.
  event.prevent_close = true;
  (void)window.hide();
}

bool bring_main_window_forward(Shell& shell) {
  auto main = shell.window("main");
  if (!main) return false;
  (void)main->show();
  (void)main->unminimize();
  (void)main->set_focus();
  return true;
}

void on_second_instance(Shell& shell, const std::vector<std::string>& arguments, const std::string&) {
  // The deep-link service applies the exactly-one-argument rule and may emit
  // deep-link://new-url before the window comes forward.
  if (auto* deep_links = shell.services().deep_links) deep_links->handle_second_launch(arguments);
  bring_main_window_forward(shell);
}

void on_global_shortcut(Shell& shell, const std::string&, platform::ShortcutEventState state) {
  if (state != platform::ShortcutEventState::Pressed) return;
  bring_main_window_forward(shell);
}

void show_main_after_start(Shell& shell, const SleepFn& sleep) {
  sleep(std::chrono::milliseconds(300));
  auto main = shell.window("main");
  if (!main) return;
  (void)main->show();
  (void)main->set_focus();
}

void show_main_after_start(Shell& shell) { show_main_after_start(shell, real_sleep); }

}  // namespace orv
