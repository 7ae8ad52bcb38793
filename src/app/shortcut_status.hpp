// Whether the global shortcut could be registered, as stored by the setup
// routine and reported by `global_shortcut_status`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/core_types.hpp"

namespace orv {

// The key combination that brings the main window forward.
inline constexpr std::string_view kMainWindowAccelerator = "CmdOrCtrl+Shift+A";

enum class ShortcutState : uint8_t { Active = 0, Unsupported = 1, Unavailable = 2 };

// Written once by the setup routine, read afterwards without a lock.
struct ShortcutStatusState {
  ShortcutState state = ShortcutState::Unavailable;
};

struct ShortcutStatus {
  std::string accelerator;
  ShortcutState state = ShortcutState::Unavailable;
};

inline std::string_view shortcut_state_name(ShortcutState state) {
  switch (state) {
    case ShortcutState::Active: return "active";
    case ShortcutState::Unsupported: return "unsupported";
    default: return "unavailable";
  }
}

inline Json to_json(const ShortcutStatus& status) {
  Json json = Json::object();
  json["accelerator"] = status.accelerator;
  json["state"] = std::string(shortcut_state_name(status.state));
  return json;
}

}  // namespace orv
