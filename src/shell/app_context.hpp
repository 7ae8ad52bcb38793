// Everything the shell is built from, produced once by the context builder on its
// own thread and owned by the shell for the rest of the process.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_config.hpp"

namespace orv::platform {

// What one capability grants: the windows (exact labels), the service commands
// ("family|command") and the URL patterns the HTTP service may reach.
struct Capability {
  std::string name;
  std::vector<std::string> windows;
  std::set<std::string> commands;
  std::vector<std::string> http_scope;  // "*" matches any run of characters
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string public_key;
};

// The embedded asset set as the shell's asset protocol sees it.
struct AssetSource {
  // Decoded bytes for a URL path ("/index.html"), or nothing.
  std::function<std::optional<std::vector<uint8_t>>(std::string_view)> get;
  // The content security policy sent with the HTML page at `path`.
  std::function<std::string(std::string_view path)> html_policy;
};

struct AppContext {
  AppIdentity identity;
  std::string package_name;
  std::vector<WindowDefinition> windows;
  std::string content_security_policy;
  std::vector<std::string> deep_link_schemes;
  UpdaterSettings updater;
  std::vector<std::string> icons;
  // The windows' default icon: PNG images of the application icon, smallest first.
  std::vector<std::vector<uint8_t>> window_icon_images;
  std::vector<Capability> capabilities;
  AssetSource assets;
};

}  // namespace orv::platform
