#include "platform/known_folders.hpp"

#include <glib.h>

#include <cstdlib>
#include <system_error>

namespace orv::platform {

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config: the XDG
// rules say a relative value is to be ignored (it would name a folder under
// whatever the working folder happens to be). Read on every call, unlike
// GLib's cached answer.
std::optional<std::filesystem::path> user_config_root() {
  if (const char* value = std::getenv("XDG_CONFIG_HOME"); value && value[0] == '/')
    return std::filesystem::path(value);
  auto home = user_home();
  if (!home) return std::nullopt;
  return *home / ".config";
}

// $HOME when it is an absolute path (as GLib takes it), read on every call:
// GLib keeps whatever it answered first.
std::optional<std::filesystem::path> user_home() {
  if (const char* value = std::getenv("HOME"); value && value[0] == '/') return std::filesystem::path(value);
  const char* dir = g_get_home_dir();
  if (!dir || !*dir) return std::nullopt;
  return std::filesystem::path(dir);
}

std::optional<std::filesystem::path> current_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path;
}

}  // namespace orv::platform
