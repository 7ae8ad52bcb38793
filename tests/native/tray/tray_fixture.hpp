// A fake shell with the tray's fakes plugged in, a settable wall clock and the
// tray's background tasks held until the test runs them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/fake/fake_desktop_status.hpp"
#include "platform/fake/fake_shell.hpp"
#include "tray/tray_state.hpp"

struct TrayFixture {
  TrayFixture() {
    shell.services().tray = &tray;
    shell.services().launcher_badge = &launcher;
    auto& state = orv::tray::tray_state(shell);
    state.clock = [this] { return now; };
    state.sleep = [this](std::chrono::milliseconds ms) { slept.push_back(ms); };
    state.spawn_blocking = [this](std::function<void()> work) { pending.push_back(std::move(work)); };
  }

  // Runs the tasks started so far (and any they start), in order.
  void run_pending() {
    while (!pending.empty()) {
      auto work = std::move(pending.front());
      pending.erase(pending.begin());
      work();
    }
  }

  orv::tray::TrayState& state() { return orv::tray::tray_state(shell); }

  orv::platform::FakeShell shell;
  orv::platform::FakeTray tray;
  orv::platform::FakeLauncherBadge launcher;
  uint64_t now = 1'700'000'000'000;
  std::vector<std::chrono::milliseconds> slept;
  std::vector<std::function<void()>> pending;
};
