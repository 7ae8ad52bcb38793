/*
 * Gives each periodic trigger a thread body: the four loops differ only in the Tick constant they
 * pass to run_tick_loop, which keeps no state beyond that Tick.
 */
#include "presence/ticks.hpp"

namespace orv::presence {

void run_tick_loop(platform::Shell& shell, const Tick& tick, const SleepFn& sleep) {
  for (;;) {
    // Sleeping first means nothing fires at start; the first trigger comes one full period later.
    sleep(std::chrono::duration_cast<std::chrono::milliseconds>(tick.period));
    shell.emit(tick.event, Json(nullptr));
  }
}

void notification_poll_loop(platform::Shell& shell, const SleepFn& sleep) {
  run_tick_loop(shell, kNotificationPollTick, sleep);
}
void pomodoro_sync_loop(platform::Shell& shell, const SleepFn& sleep) { run_tick_loop(shell, kPomodoroSyncTick, sleep); }
void timer_sync_loop(platform::Shell& shell, const SleepFn& sleep) { run_tick_loop(shell, kTimerSyncTick, sleep); }
void presence_heartbeat_loop(platform::Shell& shell, const SleepFn& sleep) {
  run_tick_loop(shell, kPresenceHeartbeatTick, sleep);
}

}  // namespace orv::presence
