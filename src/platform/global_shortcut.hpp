// The global-shortcut service and the accelerator text it accepts
// ("CmdOrCtrl+Shift+A": modifiers and one key joined by '+', any case).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/services.hpp"

namespace orv::platform {

struct Accelerator {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  std::string key;  // canonical name: "A", "7", "F5", "Space", "Escape", ...
};

// "CmdOrCtrl" is Control on this platform; "Cmd"/"Super"/"Meta" is the logo key.
Result<Accelerator> parse_accelerator(std::string_view text);

// The GTK/keybinder form: "<Ctrl><Shift>A".
std::string gtk_accelerator_text(const Accelerator& accelerator);

// The desktop's service. Register and unregister from the UI thread; presses
// reach `handler` on the UI thread. Where the session has no X11 display
// (Wayland) every registration fails with an "unsupported" message.
std::unique_ptr<GlobalShortcutService> make_global_shortcut_service(Shell& shell, ShortcutHandler handler);

}  // namespace orv::platform
