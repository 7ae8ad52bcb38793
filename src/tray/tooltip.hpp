// The tray tooltip: the product name, the unread count, the running task timer
// and the office pomodoro's phase; and the ticker that rewrites it at each
// pomodoro phase change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shell/shell.hpp"
#include "tray/tray_state.hpp"

namespace orv::tray {

struct TrayStatus {
  bool pomodoro_on = false;
  uint64_t pomodoro_started_ms = 0;
  uint64_t work_secs = 0;
  uint64_t break_secs = 0;
  std::optional<std::string> timer_title;
  uint64_t badge_count = 0;
};

struct PomodoroPhase {
  bool in_break = false;
  uint64_t seconds_left = 0;  // until the phase ends, at least 1
};

TrayStatus read_tray_status(TrayState& state);
// Only for a status whose pomodoro is on (its cycle is not 0).
PomodoroPhase pomodoro_phase(const TrayStatus& status, uint64_t now_ms);

// The lines joined with "\n", cut to at most 127 UTF-16 units.
std::string compose_tray_tooltip(const std::string& product_name, const TrayStatus& status, uint64_t now_ms);
// A text of 128 UTF-16 units or more keeps the characters that fit in 126 and
// ends with "…".
std::string fit_tooltip_text(const std::string& text);

// Composes and applies the tooltip; any thread.
void update_tray_tooltip(platform::Shell& shell);
// Ends the running ticker and starts a new one while the pomodoro is on.
void restart_tray_ticker(platform::Shell& shell);
// The ticker task: runs until the pomodoro is off or the generation moves.
void tray_status_ticker(platform::Shell& shell, uint64_t generation);

}  // namespace orv::tray
