// The tray icon with its four-item menu, and the click logic that turns left
// clicks into two gestures: a single click opens the notifications popup, a
// double click (or two clicks within 300 ms) the main window.
#pragma once

#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace orv::tray {

// The menu in display order, separators included.
std::vector<platform::TrayMenuEntry> tray_menu();

// Builds the tray with the dark-theme icon; on failure it has written
// "Failed to create tray: {error}" and the program runs on without one.
Status build_main_tray(platform::Shell& shell);

void on_tray_menu_event(platform::Shell& shell, const std::string& item_id);
void on_tray_icon_event(platform::Shell& shell, const platform::TrayIconEvent& event);

// Shows, un-minimizes and focuses `main`; each failure is ignored.
void show_main_window(platform::Shell& shell);
// Forgets the pending click's rectangle, hides the popup, shows `main`.
void open_main_from_tray(platform::Shell& shell);

}  // namespace orv::tray
