#include "platform/known_folders.hpp"

#include <glib.h>

#include <system_error>

namespace orv::platform {

std::optional<std::filesystem::path> user_config_root() {
  const char* dir = g_get_user_config_dir();
  if (!dir || !*dir) return std::nullopt;
  return std::filesystem::path(dir);
}

std::optional<std::filesystem::path> user_home() {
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
