// Per-user folders of the desktop (roaming configuration, profile).
#pragma once

#include <filesystem>
#include <optional>

namespace orv::platform {

// The per-user configuration root ($XDG_CONFIG_HOME or ~/.config on Linux).
std::optional<std::filesystem::path> user_config_root();
// The user's profile folder ($HOME on Linux).
std::optional<std::filesystem::path> user_home();
// The running executable's full path.
std::optional<std::filesystem::path> current_executable();

}  // namespace orv::platform
