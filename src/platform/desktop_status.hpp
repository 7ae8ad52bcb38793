// The desktop's status area and what the tray reads from the session: the tray
// icon, the launcher-entry badge, the user's idle time and the system theme.
// One backend per platform (linux/*_linux.cpp); the fakes are in fake/.
#pragma once

#include <memory>
#include <string>

#include "platform/services.hpp"

namespace orv::platform {

class Shell;

// The tray of this desktop. Never fails: where the desktop has no tray host it
// says so once on standard error and keeps the icon's state without showing it.
std::unique_ptr<TrayService> make_tray_service(Shell& shell);

// `desktop_entry` names the application's desktop entry ("orvesta.desktop").
std::unique_ptr<LauncherBadge> make_launcher_badge(const std::string& desktop_entry);

std::unique_ptr<IdleTimeSource> make_idle_time_source();

// Nothing when no theme setting of the desktop can be read at all.
std::unique_ptr<SystemThemeSource> make_system_theme_source();

}  // namespace orv::platform
