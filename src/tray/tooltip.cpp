/*
 * Builds the tray tooltip from the shared TrayState and keeps it current. The timer and pomodoro
 * listeners store their payloads in the state, bump the ticker generation and redraw.
 * read_tray_status takes a snapshot of the state, and compose_tray_tooltip turns that snapshot
 * into lines cut to the tooltip limit. While a pomodoro runs, one ticker task redraws at each
 * phase boundary and waits on the generation condition between redraws, so a restart ends the
 * previous ticker.
 */
#include "tray/tooltip.hpp"

#include <fmt/format.h>

#include <vector>

#include "tray/tray_events.hpp"

namespace orv::tray {

using platform::Shell;

namespace {

// Bytes of the UTF-8 sequence that starts at `lead` and its UTF-16 units; a
// stray byte counts as one unit on its own.
std::pair<size_t, size_t> utf8_char(const std::string& text, size_t at) {
  // Lead bytes 0xF0 and above open a four-byte sequence, which UTF-16 stores as a surrogate pair
  // (two units); shorter sequences and continuation bytes take one unit.
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 1;
  if (lead >= 0xF0)
    length = 4;
  else if (lead >= 0xE0)
    length = 3;
  else if (lead >= 0xC0)
    length = 2;
  // A sequence cut off by the end of the text is taken one byte at a time, so the caller's index
  // never steps past text.size().
  if (at + length > text.size()) length = 1;
  return {length, length == 4 ? 2u : 1u};
}

}  // namespace

TrayStatus read_tray_status(TrayState& state) {
  TrayStatus status;
  const uint64_t started = state.pomo_started_at_ms.load();
  const uint64_t work_secs = state.pomo_work_min.load() * 60;
  const uint64_t break_secs = state.pomo_break_min.load() * 60;
  // A nonzero start and a nonzero cycle are required here, and that is what lets pomodoro_phase
  // divide by the cycle without checking it.
  status.pomodoro_on = state.pomo_running.load() && started != 0 && work_secs + break_secs != 0;
  status.pomodoro_started_ms = started;
  status.work_secs = work_secs;
  status.break_secs = break_secs;
  // The title is copied only while the timer is active, so an inactive timer leaves timer_title
  // empty and drops its tooltip line.
  if (state.timer_active.load()) {
    std::lock_guard lock(state.timer_title_mutex);
    status.timer_title = state.timer_title;
  }
  status.badge_count = state.badge_count.load();
  return status;
}

PomodoroPhase pomodoro_phase(const TrayStatus& status, uint64_t now) {
  const uint64_t cycle = status.work_secs + status.break_secs;
  const uint64_t elapsed = now > status.pomodoro_started_ms ? (now - status.pomodoro_started_ms) / 1000 : 0;
  // Example: with 1500 s of work and 300 s of break, 1700 s elapsed gives position 1700, which is
  // past the work phase, so the break has 1800 - 1700 = 100 s left.
  const uint64_t position = elapsed % cycle;
  if (position >= status.work_secs) return {true, cycle - position};
  return {false, status.work_secs - position};
}

std::string fit_tooltip_text(const std::string& text) {
  size_t units = 0;
  for (size_t at = 0; at < text.size();) {
    auto [bytes, width] = utf8_char(text, at);
    units += width;
    at += bytes;
  }
  if (units < 128) return text;
  std::string kept;
  size_t count = 0;
  for (size_t at = 0; at < text.size();) {
    auto [bytes, width] = utf8_char(text, at);
    // Example: 130 ASCII characters keep 126 and gain the one-unit ellipsis, 127 units in all; a
    // surrogate pair that would pass 126 is dropped whole, so a pair is never split.
    if (count + width > 126) break;
    count += width;
    kept.append(text, at, bytes);
    at += bytes;
  }
  return kept + "\u2026";
}

std::string compose_tray_tooltip(const std::string& product_name, const TrayStatus& status, uint64_t now) {
  std::vector<std::string> lines{product_name};
  if (status.badge_count > 0) lines.push_back(fmt::format("{} yeni bildirim", status.badge_count));
  if (status.timer_title)
    lines.push_back(fmt::format("Sayaç çalışıyor: {}", status.timer_title->empty() ? "Aktif görev" : *status.timer_title));
  if (status.pomodoro_on)
    lines.push_back(pomodoro_phase(status, now).in_break ? "Ofis pomodorosu: mola" : "Ofis pomodorosu: odak");
  return fit_tooltip_text(fmt::format("{}", fmt::join(lines, "\n")));
}

void update_tray_tooltip(Shell& shell) {
  auto* tray = shell.services().tray;
  if (!tray || !tray->exists(std::string(kTrayId))) return;
  TrayState& state = tray_state(shell);
  const TrayStatus status = read_tray_status(state);
  const std::string text = compose_tray_tooltip(shell.context().identity.product_name, status, state.clock());
  (void)tray->set_tooltip(std::string(kTrayId), text);
}

void restart_tray_ticker(Shell& shell) {
  TrayState& state = tray_state(shell);
  uint64_t generation = 0;
  {
    std::lock_guard lock(state.generation_mutex);
    // The generation is bumped under its mutex and then notified, which wakes any waiting ticker;
    // its wait reports the change and ends it before a new ticker is spawned.
    generation = ++state.generation;
  }
  state.generation_changed.notify_all();
  // A running task timer alone needs no ticker: its line does not change with time.
  if (!read_tray_status(state).pomodoro_on) return;
  spawn_tray_task(shell, [&shell, generation] { tray_status_ticker(shell, generation); });
}

void tray_status_ticker(Shell& shell, uint64_t generation) {
  TrayState& state = tray_state(shell);
  for (;;) {
    update_tray_tooltip(shell);
    const TrayStatus status = read_tray_status(state);
    if (!status.pomodoro_on) return;
    const uint64_t seconds = pomodoro_phase(status, state.clock()).seconds_left;
    // seconds_left is at least 1, so the loop never spins; a true wait result means a newer ticker
    // has taken over.
    if (state.ticker_wait(state, generation, seconds)) return;
  }
}

void on_timer_state(Shell& shell, const std::string& payload_json) {
  auto payload = decode_timer_payload(payload_json);
  if (!payload) return;
  TrayState& state = tray_state(shell);
  state.timer_active.store(payload->active);
  {
    std::lock_guard lock(state.timer_title_mutex);
    state.timer_title = payload->active ? payload->task_title.value_or("") : "";
  }
  restart_tray_ticker(shell);
  update_tray_tooltip(shell);
}

void on_office_pomodoro_state(Shell& shell, const std::string& payload_json) {
  auto payload = decode_pomo_payload(payload_json);
  if (!payload) return;
  TrayState& state = tray_state(shell);
  if (payload->running && payload->started_at_ms.value_or(0) != 0) {
    // A running pomodoro with zero work minutes is stored as not running, with start 0, which
    // keeps the tooltip line and ticker off.
    const bool working = payload->work_min != 0;
    state.pomo_running.store(working);
    state.pomo_started_at_ms.store(working ? *payload->started_at_ms : 0);
  } else {
    state.pomo_running.store(false);
    state.pomo_started_at_ms.store(0);
  }
  state.pomo_work_min.store(payload->work_min);
  state.pomo_break_min.store(payload->break_min);
  restart_tray_ticker(shell);
  update_tray_tooltip(shell);
}

}  // namespace orv::tray
