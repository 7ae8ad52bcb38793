// The application configuration the shell is built from: identity, the windows it
// creates by itself, the content security policy and per-service settings.
// Filled once at start-up (see lib/context) and immutable afterwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orv::platform {

struct WindowDefinition {
  std::string label;
  std::string title;
  std::string url = "index.html";  // a page of the embedded asset set
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> x;  // logical position; none = centred when `center`
  std::optional<double> y;
  bool center = false;
  bool visible = true;
  bool transparent = false;
  std::vector<std::string> effects;  // the window's backdrop effects ("mica")
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool shadow = true;
  bool focus = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool drag_drop = true;
  bool create_at_startup = true;
  std::string additional_browser_args;
};

struct AppIdentity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

}  // namespace orv::platform
