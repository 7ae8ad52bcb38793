// The tray's process-wide state: the click record and the icon rectangle that
// connect a click to the popup, the badge count and theme that pick the icon's
// picture, the timer and pomodoro that the tooltip shows, and the generation
// counter that ends a running tooltip ticker. One value per shell, created on
// first use; the clock, the popup's sleep and the ticker's wait are values so
// tests can step them (set them before anything runs).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/sleep.hpp"
#include "shell/shell.hpp"

namespace orv::tray {

inline constexpr std::string_view kTrayId = "main-tray";
inline constexpr uint64_t kDoubleClickWindowMs = 300;

// Wall-clock milliseconds since the Unix epoch of the last unconsumed single
// left click and of the last double click; 0 = none.
struct TrayClicks {
  uint64_t last_click_ms = 0;
  uint64_t last_double_click_ms = 0;
};

// The icon's rectangle at the last single click.
struct TrayRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool physical = true;
};

// Wall-clock milliseconds since 1970-01-01 00:00 UTC; 0 for any earlier time.
uint64_t now_ms();

struct TrayState;
// Waits at most `seconds` for the ticker generation to move past `generation`;
// true when it did (the ticker then ends).
using TickerWait = std::function<bool(TrayState&, uint64_t generation, uint64_t seconds)>;
bool wait_for_generation_change(TrayState& state, uint64_t generation, uint64_t seconds);

struct TrayState {
  std::function<uint64_t()> clock = now_ms;
  SleepFn sleep = real_sleep;
  TickerWait ticker_wait = wait_for_generation_change;
  // Where the popup task and the tooltip ticker run; empty = the blocking pool.
  std::function<void(std::function<void()>)> spawn_blocking;

  std::mutex clicks_mutex;
  TrayClicks clicks;
  std::mutex rect_mutex;
  std::optional<TrayRect> rect;

  std::atomic<uint64_t> badge_count{0};
  std::atomic<bool> system_dark_theme{true};

  std::atomic<bool> timer_active{false};
  std::mutex timer_title_mutex;
  std::string timer_title;
  std::atomic<bool> pomo_running{false};
  std::atomic<uint64_t> pomo_started_at_ms{0};
  std::atomic<uint64_t> pomo_work_min{0};
  std::atomic<uint64_t> pomo_break_min{0};

  std::mutex generation_mutex;
  std::condition_variable generation_changed;
  uint64_t generation = 0;
};

TrayState& tray_state(platform::Shell& shell);

// Hands `work` to the state's spawner or the shell's blocking pool.
void spawn_tray_task(platform::Shell& shell, std::function<void()> work);

}  // namespace orv::tray
