// The configuration built into the executable and the application context the
// shell is built from.
#pragma once

#include <cstdint>
#include <vector>

#include <string>
#include <vector>

#include "shell/app_context.hpp"

namespace orv {

struct SemanticVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
};

struct AppPackageInfo {
  std::string product_name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct BuiltinConfig {
  platform::AppIdentity identity;
  std::vector<platform::WindowDefinition> windows;
  std::string content_security_policy;
  std::vector<std::string> deep_link_schemes;
  platform::UpdaterSettings updater;
  std::vector<std::string> icons;
  std::vector<std::string> enabled_capabilities;
};

BuiltinConfig builtin_config();

// The packaging icons (32 and 128 pixels) as PNG bytes, built into the program.
std::vector<std::vector<uint8_t>> builtin_window_icons();
AppPackageInfo package_info();
platform::WindowDefinition main_window_definition();

// Builds the context from the built-in configuration and the embedded assets.
platform::AppContext generated_context(platform::AssetSource assets);

}  // namespace orv
