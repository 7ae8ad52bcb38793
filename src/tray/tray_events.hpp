// The payloads the interface sends to keep the tray in step (badge, timer,
// pomodoro, theme) and their native listeners.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shell/shell.hpp"

namespace orv::tray {

struct BadgePayload {
  uint32_t count = 0;
};

struct TimerPayload {
  bool active = false;
  std::optional<uint64_t> started_at_ms;
  std::optional<std::string> task_title;
};

struct PomoPayload {
  bool running = false;
  std::optional<uint64_t> started_at_ms;
  uint64_t work_min = 0;
  uint64_t break_min = 0;
};

struct ThemePayload {
  bool dark = false;
};

// Each takes the payload's JSON text: an object (unknown keys ignored) or an
// array of the fields in declared order; nothing when it does not decode.
std::optional<BadgePayload> decode_badge_payload(const std::string& payload_json);
std::optional<TimerPayload> decode_timer_payload(const std::string& payload_json);
std::optional<PomoPayload> decode_pomo_payload(const std::string& payload_json);
std::optional<ThemePayload> decode_theme_payload(const std::string& payload_json);

// Listeners of update-tray-badge (badge.cpp), timer-state and
// office-pomodoro-state (tooltip.cpp), and theme-changed.
void on_update_tray_badge(platform::Shell& shell, const std::string& payload_json);
void on_timer_state(platform::Shell& shell, const std::string& payload_json);
void on_office_pomodoro_state(platform::Shell& shell, const std::string& payload_json);
void on_theme_changed(platform::Shell& shell, const std::string& payload_json);

}  // namespace orv::tray
