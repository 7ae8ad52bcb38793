// The periodic ticks: dedicated threads that each emit one `trigger-*` event
// (null payload) every period, for the interface's relays to refetch.
#pragma once

#include <chrono>
#include <string_view>

#include "base/sleep.hpp"
#include "shell/shell.hpp"

namespace orv::presence {

struct Tick {
  std::string_view event;
  std::chrono::seconds period;
};

inline constexpr Tick kNotificationPollTick{"trigger-notification-poll", std::chrono::seconds(30)};
inline constexpr Tick kPomodoroSyncTick{"trigger-pomodoro-sync", std::chrono::seconds(60)};
inline constexpr Tick kTimerSyncTick{"trigger-timer-sync", std::chrono::seconds(30)};
inline constexpr Tick kPresenceHeartbeatTick{"trigger-presence-heartbeat", std::chrono::seconds(60)};

// Forever: sleep one period, then emit. Returns only if `sleep` throws.
void run_tick_loop(platform::Shell& shell, const Tick& tick, const SleepFn& sleep);

// Thread bodies; `sleep` is injectable so tests can step them.
void notification_poll_loop(platform::Shell& shell, const SleepFn& sleep = real_sleep);
void pomodoro_sync_loop(platform::Shell& shell, const SleepFn& sleep = real_sleep);
void timer_sync_loop(platform::Shell& shell, const SleepFn& sleep = real_sleep);
void presence_heartbeat_loop(platform::Shell& shell, const SleepFn& sleep = real_sleep);

}  // namespace orv::presence
