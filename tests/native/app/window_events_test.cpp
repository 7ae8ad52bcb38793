/*
 * Tests window close handling, second-launch handling, the global shortcut, the delayed show of
 * main, resume detection and the periodic tick loops, all against FakeShell windows that record
 * their operations. Loops that would run forever are driven by SteppedSleep, which records each
 * requested wait and throws StopLoop once its limit is reached, so EXPECT_THROW marks a normal
 * end. Its between callback runs inside each wait, so a test can look at shell state part way
 * through a loop. FileTime counts units of 100 ns, so one second is 10,000,000.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "app/resume_watch.hpp"
#include "app/window_events.hpp"
#include "shell/deep_links.hpp"
#include "platform/fake/fake_shell.hpp"
#include "presence/ticks.hpp"

namespace {

using orv::Json;
using orv::platform::FakeShell;
using orv::platform::FakeWindow;
using orv::platform::ShortcutEventState;
using orv::platform::WindowEvent;
using orv::platform::WindowEventKind;
using Ops = std::vector<std::string>;

// The window operations that bring main forward, in this order.
const Ops kForward{"show", "unminimize", "set_focus"};

struct StopLoop : std::runtime_error {
  StopLoop() : std::runtime_error("stop") {}
};

// A sleep that records each wait and stops the loop after `limit` of them.
struct SteppedSleep {
  std::vector<std::chrono::milliseconds> waits;
  size_t limit;
  std::function<void()> between;  // runs during each wait, before it returns
  void operator()(std::chrono::milliseconds duration) {
    // With limit n, exactly n waits are recorded and call n+1 throws; e.g. with limit 1 the first
    // call records and the second throws.
    if (waits.size() == limit) throw StopLoop();
    waits.push_back(duration);
    if (between) between();
  }
};

TEST(WindowEvents, CloseRequestOfEitherWindowIsCancelledAndHides) {
  for (const char* label : {"main", "notifications"}) {
    FakeShell shell;
    auto window = shell.add_window(label);
    window->visible = true;
    window->on_event = [](FakeWindow& w, WindowEvent& e) { orv::handle_window_event(w, e); };
    // The handler cancels the close and hides the window, so the window records close then hide
    // and ends up invisible.
    ASSERT_TRUE(window->close());
    EXPECT_EQ(window->operations(), (Ops{"close", "hide"})) << label;
    EXPECT_FALSE(window->visible) << label;
  }
}

TEST(WindowEvents, OtherEventsAndFailingHideAreIgnored) {
  FakeShell shell;
  auto window = shell.add_window("main");
  // None of these events sets prevent_close or touches the window.
  for (auto kind : {WindowEventKind::Focused, WindowEventKind::Blurred, WindowEventKind::Moved,
                    WindowEventKind::Resized, WindowEventKind::Destroyed}) {
    WindowEvent event{kind};
    orv::handle_window_event(*window, event);
    EXPECT_FALSE(event.prevent_close);
  }
  EXPECT_TRUE(window->operations().empty());
  window->set_failing(true);
  WindowEvent close{WindowEventKind::CloseRequested};
  orv::handle_window_event(*window, close);
  // The close is still cancelled when hide fails.
  EXPECT_TRUE(close.prevent_close);
}

class SecondLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    main = shell.add_window("main");
    main->minimized = true;
    service = orv::platform::make_deep_link_service(
        shell, {"mirvane"}, {"/opt/orvesta"}, [](std::string_view text) -> std::optional<orv::platform::ParsedLink> {
          auto colon = text.find("://");
          if (colon == std::string_view::npos) return std::nullopt;
          return orv::platform::ParsedLink{std::string(text.substr(0, colon)), std::string(text)};
        });
    shell.services().deep_links = service.get();
    // Records where in the sequence the deep-link event came.
    shell.listen("deep-link://new-url", [&](orv::platform::Shell&, const std::string& payload) {
      // Stores the payload with the number of operations main had at that moment; 0 means the
      // event came before any window step.
      seen.push_back({payload, main->operations().size()});
    });
  }
  FakeShell shell;
  std::shared_ptr<FakeWindow> main;
  std::unique_ptr<orv::platform::DeepLinkService> service;
  std::vector<std::pair<std::string, size_t>> seen;
};

TEST_F(SecondLaunch, DeepLinkIsEmittedBeforeMainComesForward) {
  orv::on_second_instance(shell, {"/opt/orvesta", "mirvane://open/dashboard"}, "/home/u");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(Json::parse(seen[0].first), Json::array({"mirvane://open/dashboard"}));
  EXPECT_EQ(seen[0].second, 0u);
  EXPECT_EQ(main->operations(), kForward);
  EXPECT_FALSE(main->minimized);
}

TEST_F(SecondLaunch, OnlyMainComesForwardWithoutASingleLinkOfOurScheme) {
  const std::vector<std::vector<std::string>> launches = {
      {"/opt/orvesta"},
      {"/opt/orvesta", "https://example.test/x"},
      {"/opt/orvesta", "not a url"},
      {"/opt/orvesta", "mirvane://open/dashboard", "--extra"},
      {},
  };
  for (const auto& arguments : launches) {
    main->clear_operations();
    orv::on_second_instance(shell, arguments, "");
    EXPECT_EQ(main->operations(), kForward);
  }
  EXPECT_TRUE(seen.empty());
  // A link from a second launch is not kept as the current link.
  EXPECT_TRUE(service->current()->empty());
}

TEST(SecondLaunchWithoutMain, DoesNothingToWindows) {
  FakeShell shell;
  orv::on_second_instance(shell, {"/opt/orvesta"}, "");
  EXPECT_TRUE(shell.emits().empty());
}

TEST(GlobalShortcut, PressBringsMainForwardReleaseDoesNothing) {
  FakeShell shell;
  auto main = shell.add_window("main");
  main->minimized = true;
  // A release leaves the window untouched; only a press acts.
  orv::on_global_shortcut(shell, "CmdOrCtrl+Shift+A", ShortcutEventState::Released);
  EXPECT_TRUE(main->operations().empty());
  orv::on_global_shortcut(shell, "CmdOrCtrl+Shift+A", ShortcutEventState::Pressed);
  EXPECT_EQ(main->operations(), kForward);
  EXPECT_FALSE(main->minimized);
  EXPECT_TRUE(main->focused);
}

TEST(GlobalShortcut, FailingWindowStepsAreEachStillTried) {
  FakeShell shell;
  auto main = shell.add_window("main");
  main->set_failing(true);
  orv::on_global_shortcut(shell, "CmdOrCtrl+Shift+A", ShortcutEventState::Pressed);
  // Each step is tried even though the window fails every one.
  EXPECT_EQ(main->operations(), kForward);
}

TEST(ShowMainAfterStart, WaitsThenShowsAndFocusesWithoutUnminimize) {
  FakeShell shell;
  auto main = shell.add_window("main");
  // The between check shows nothing is done to main until the wait ends.
  SteppedSleep sleep{{}, 1, [&] { EXPECT_TRUE(main->operations().empty()); }};
  orv::show_main_after_start(shell, std::ref(sleep));
  EXPECT_EQ(sleep.waits, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(300)}));
  // show and set_focus only, without unminimize.
  EXPECT_EQ(main->operations(), (Ops{"show", "set_focus"}));
}

TEST(ShowMainAfterStart, WithoutMainDoesNothing) {
  FakeShell shell;
  SteppedSleep sleep{{}, 1, {}};
  orv::show_main_after_start(shell, std::ref(sleep));
  // The wait happens even when there is no main window.
  EXPECT_EQ(sleep.waits.size(), 1u);
  EXPECT_TRUE(shell.emits().empty());
}

TEST(ResumeJump, BoundariesInFileTimeUnits) {
  struct Case {
    orv::FileTime previous, now;
    bool jump;
  };
  constexpr orv::FileTime second = 10'000'000;
  const orv::FileTime base = 133'000'000'000'000'000;
  const Case cases[] = {
      {base, base + 20 * second, false},           // exactly 20 s
      {base, base + 20 * second + 1, true},        // one unit more
      {base, base + 5 * second, false},            // a normal 5 s step
      {base, base, false},                         // no change
      {base, base - 3600 * second, false},         // clock set back an hour
      {base + 3600 * second, base + 20 * second + 1, false},
      {-base, base, true},                         // far apart: no overflow
      {std::numeric_limits<orv::FileTime>::min(), std::numeric_limits<orv::FileTime>::max(), true},
  };
  for (const auto& c : cases) EXPECT_EQ(orv::resume_jump(c.previous, c.now), c.jump) << c.previous << " -> " << c.now;
}

TEST(ResumeWatchLoop, ComparesEachReadingWithThePreviousOneEveryFiveSeconds) {
  FakeShell shell;
  constexpr orv::FileTime second = 10'000'000;
  // Readings: start, +5 s, +60 s (resume), +5 s, back an hour, +21 s after that.
  std::vector<orv::FileTime> readings{0, 5 * second, 65 * second, 70 * second, 70 * second - 3600 * second,
                                      91 * second - 3600 * second};
  size_t next = 0;
  std::vector<size_t> emitted_after;
  // Limit 5 allows the five waits between six readings; the sixth sleep call throws.
  SteppedSleep sleep{{}, readings.size() - 1, {}};
  shell.listen("app-resumed", [&](orv::platform::Shell&, const std::string& payload) {
    EXPECT_EQ(payload, "null");
    // next - 1 is the index of the reading just taken.
    emitted_after.push_back(next - 1);
  });
  EXPECT_THROW(orv::resume_watch_loop(shell, [&] { return readings.at(next++); }, std::ref(sleep)), StopLoop);
  EXPECT_EQ(emitted_after, (std::vector<size_t>{2, 5}));
  for (auto wait : sleep.waits) EXPECT_EQ(wait, std::chrono::seconds(5));
}

TEST(TickLoops, EachSleepsItsPeriodThenEmitsWithNullPayload) {
  struct Case {
    void (*loop)(orv::platform::Shell&, const orv::SleepFn&);
    const char* event;
    std::chrono::seconds period;
  };
  const Case cases[] = {
      {orv::presence::notification_poll_loop, "trigger-notification-poll", std::chrono::seconds(30)},
      {orv::presence::pomodoro_sync_loop, "trigger-pomodoro-sync", std::chrono::seconds(60)},
      {orv::presence::timer_sync_loop, "trigger-timer-sync", std::chrono::seconds(30)},
      {orv::presence::presence_heartbeat_loop, "trigger-presence-heartbeat", std::chrono::seconds(60)},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    std::vector<size_t> emits_seen_during_waits;
    // Limit 3 gives three waits, and during each one the number of emits so far is recorded.
    SteppedSleep sleep{{}, 3, [&] { emits_seen_during_waits.push_back(shell.emits().size()); }};
    EXPECT_THROW(c.loop(shell, std::ref(sleep)), StopLoop);
    // Nothing before the first period has passed; one event per period after.
    EXPECT_EQ(emits_seen_during_waits, (std::vector<size_t>{0, 1, 2})) << c.event;
    EXPECT_EQ(sleep.waits, (std::vector<std::chrono::milliseconds>(3, c.period))) << c.event;
    auto emits = shell.emits();
    ASSERT_EQ(emits.size(), 3u) << c.event;
    for (const auto& e : emits) {
      EXPECT_EQ(e.event, c.event);
      EXPECT_TRUE(e.payload.is_null());
    }
  }
}

}  // namespace
