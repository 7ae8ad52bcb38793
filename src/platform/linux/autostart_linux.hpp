// The XDG autostart service with its folder given, for tests and for the
// default service ($XDG_CONFIG_HOME/autostart).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/services.hpp"

namespace orv::platform {

// Entries are `<folder>/<entry name>.desktop`.
std::unique_ptr<AutostartService> make_xdg_autostart_service(std::filesystem::path folder);

// The desktop entry text written for `entry`.
std::string autostart_desktop_entry(const AutostartEntry& entry);

}  // namespace orv::platform
