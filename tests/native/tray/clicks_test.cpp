/*
 * Drives the tray click handler through timed sequences of tray-icon events and checks the
 * results: how often the main window and the notifications popup are shown or hidden, and which
 * click stamps stay set in the shared tray state. Each run builds a TrayFixture, so the clock is
 * set by hand and the delayed popup tasks that the handler queues run only when run_pending is
 * called. Further tests cover the stored icon rectangle, the tray menu's items and actions, and
 * building the tray, with failures reported on stderr.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tray/popup.hpp"
#include "tray/tray.hpp"
#include "tray_fixture.hpp"

namespace {

using orv::platform::TrayButton;
using orv::platform::TrayEventKind;
using orv::platform::TrayIconEvent;

// One step of a click sequence: an event at a time, or letting the popup
// tasks started so far run (their 300 ms have passed).
struct Step {
  enum Kind { LeftDown, LeftUp, RightDown, RightUp, DoubleLeft, DoubleRight, Enter, Settle } kind;
  uint64_t at_ms = 0;  // offset from the start; ignored for Settle
};

// Every event sits on the same 24 by 24 physical rectangle. LeftUp and Settle set nothing more, so
// they take TrayIconEvent's defaults for kind, button and button_up, which these tests treat as a
// left-button release click.
TrayIconEvent event_for(Step::Kind kind) {
  TrayIconEvent event;
  event.position = {1700, 1050, true};
  event.size = {24, 24, true};
  switch (kind) {
    case Step::LeftDown: event.button_up = false; break;
    case Step::LeftUp: break;
    case Step::RightDown: event.button = TrayButton::Right; event.button_up = false; break;
    case Step::RightUp: event.button = TrayButton::Right; break;
    case Step::DoubleLeft: event.kind = TrayEventKind::DoubleClick; break;
    case Step::DoubleRight: event.kind = TrayEventKind::DoubleClick; event.button = TrayButton::Right; break;
    case Step::Enter: event.kind = TrayEventKind::Enter; break;
    case Step::Settle: break;
  }
  return event;
}

struct Outcome {
  int main_opened = 0;    // times `main` was shown by the tray
  int popup_shown = 0;    // times the popup was shown
  int popup_hidden = 0;   // times the popup was hidden
  orv::tray::TrayClicks clicks;
};

// clock_jump_after_first is added to every step after the first, so a negative jump stamps later
// events before the first one: start + 0 + (-10000) comes out as start - 10000.
Outcome run_sequence(const std::vector<Step>& steps, int64_t clock_jump_after_first = 0) {
  TrayFixture fixture;
  auto main = fixture.shell.add_window("main");
  const uint64_t start = fixture.now;
  bool first = true;
  for (const auto& step : steps) {
    // Settle leaves the clock where the last event put it, so a later step's at_ms still counts
    // from start.
    if (step.kind == Step::Settle) {
      fixture.run_pending();
      continue;
    }
    fixture.now = start + step.at_ms + (first ? 0 : clock_jump_after_first);
    orv::tray::on_tray_icon_event(fixture.shell, event_for(step.kind));
    first = false;
  }
  // Runs any popup tasks still queued, so every click's delayed task has had its turn before the
  // counts are taken.
  fixture.run_pending();
  Outcome outcome;
  // Only show operations on main are counted. The popup window exists only if some task created
  // it; otherwise its show and hide counts stay 0.
  for (const auto& op : main->operations()) outcome.main_opened += op == "show";
  if (auto popup = fixture.shell.fake_window("notifications"))
    for (const auto& op : popup->operations()) {
      outcome.popup_shown += op == "show";
      outcome.popup_hidden += op == "hide";
    }
  outcome.clicks = fixture.state().clicks;
  return outcome;
}

TEST(TrayClicks, SequencesOpenThePopupOrTheMainWindow) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int main_opened, popup_shown, popup_hidden;
    uint64_t last_click, last_double;  // offsets from the start; 0 = cleared
  };
  // In the real double click, the LeftUp at 60 queues a popup task, the DoubleLeft at 150 opens
  // main and the LeftUp at 220 is swallowed, so the task finds its click gone. In the right double
  // click, no left release follows, so the double stamp is never consumed.
  const Case cases[] = {
      {"one click", {{Step::LeftDown, 0}, {Step::LeftUp, 80}}, 0, 1, 0, 0, 0},
      // The second click opens main; the first click's task finds its click consumed.
      {"two clicks 200 ms apart", {{Step::LeftUp, 0}, {Step::LeftUp, 200}}, 1, 0, 0, 0, 0},
      // Each click's task has run before the next: the popup toggles.
      {"two clicks 400 ms apart", {{Step::LeftUp, 0}, {Step::Settle}, {Step::LeftUp, 400}}, 0, 1, 1, 0, 0},
      {"a real double click",
       {{Step::LeftDown, 0}, {Step::LeftUp, 60}, {Step::DoubleLeft, 150}, {Step::LeftUp, 220}}, 1, 0, 0, 0, 0},
      {"a right click", {{Step::RightDown, 0}, {Step::RightUp, 90}}, 0, 0, 0, 0, 0},
      {"a right double click", {{Step::RightDown, 0}, {Step::DoubleRight, 150}}, 1, 0, 0, 0, 150},
      {"pointer movement", {{Step::Enter, 0}}, 0, 0, 0, 0, 0},
      // A double click followed by a click long after: that one is a new single click.
      {"a stale double click", {{Step::DoubleLeft, 0}, {Step::LeftUp, 500}}, 1, 1, 0, 0, 1},
  };
  for (const auto& c : cases) {
    const Outcome outcome = run_sequence(c.steps);
    EXPECT_EQ(outcome.main_opened, c.main_opened) << c.name;
    EXPECT_EQ(outcome.popup_shown, c.popup_shown) << c.name;
    EXPECT_EQ(outcome.popup_hidden, c.popup_hidden) << c.name;
    // Stamps are checked only for being zero or not. Non-zero table values such as 150 or 1 mean
    // the stamp is left set, not that it holds that exact time.
    EXPECT_EQ(outcome.clicks.last_click_ms == 0, c.last_click == 0) << c.name;
    EXPECT_EQ(outcome.clicks.last_double_click_ms == 0, c.last_double == 0) << c.name;
  }
}

// A left release 100 ms after a double click clears both stamps and queues no popup task, so
// neither main nor the popup reacts to it.
TEST(TrayClicks, TheTrailingClickOfADoubleClickIsSwallowedOnce) {
  TrayFixture fixture;
  fixture.shell.add_window("main");
  orv::tray::on_tray_icon_event(fixture.shell, event_for(Step::DoubleLeft));
  EXPECT_NE(fixture.state().clicks.last_double_click_ms, 0u);
  fixture.now += 100;
  orv::tray::on_tray_icon_event(fixture.shell, event_for(Step::LeftUp));
  EXPECT_EQ(fixture.state().clicks.last_double_click_ms, 0u);
  EXPECT_EQ(fixture.state().clicks.last_click_ms, 0u);
  EXPECT_TRUE(fixture.pending.empty());
}

TEST(TrayClicks, AClockSetBackCountsAsNoTimeElapsed) {
  // The second click is stamped 10 s before the first: elapsed time is 0, so a double click.
  const Outcome outcome = run_sequence({{Step::LeftUp, 0}, {Step::LeftUp, 0}}, -10'000);
  // Counted as a double click, the second release opens main, and the first click's popup task
  // then finds no click left to show.
  EXPECT_EQ(outcome.main_opened, 1);
  EXPECT_EQ(outcome.popup_shown, 0);
}

// The event sets only position and size, so it is a default left click carrying a logical
// rectangle at 1133.33. The handler keeps that rectangle as given, with physical false, for the
// popup task to place against.
TEST(TrayClicks, ASingleClickStoresTheIconRectangleForThePopup) {
  TrayFixture fixture;
  TrayIconEvent event;
  event.position = {1133.33, 700, false};
  event.size = {16, 16, false};
  orv::tray::on_tray_icon_event(fixture.shell, event);
  ASSERT_TRUE(fixture.state().rect);
  EXPECT_DOUBLE_EQ(fixture.state().rect->x, 1133.33);
  EXPECT_DOUBLE_EQ(fixture.state().rect->width, 16);
  EXPECT_FALSE(fixture.state().rect->physical);
  EXPECT_EQ(fixture.state().clicks.last_click_ms, fixture.now);
  // Exactly one delayed popup task is queued and none is run, so the rectangle is still held when
  // open_main_from_tray is called below.
  ASSERT_EQ(fixture.pending.size(), 1u);
  // Opening main from the tray forgets the rectangle and hides the popup.
  auto popup = fixture.shell.add_window("notifications");
  popup->visible = true;
  orv::tray::open_main_from_tray(fixture.shell);
  EXPECT_FALSE(fixture.state().rect);
  EXPECT_FALSE(popup->visible);
}

// Separator rows carry an empty id and empty text, and each row's separator flag must match
// whether its id is empty. The six rows include two separators.
TEST(TrayMenu, ItemsInOrderWithSeparators) {
  const auto menu = orv::tray::tray_menu();
  const std::vector<std::pair<std::string, std::string>> expected{
      {"show", "Uygulamayı Aç"}, {"settings", "Ayarlar"}, {"", ""}, {"logout", "Oturumu Kapat"}, {"", ""}, {"quit", "Çıkış"}};
  ASSERT_EQ(menu.size(), expected.size());
  for (size_t i = 0; i < menu.size(); ++i) {
    EXPECT_EQ(menu[i].id, expected[i].first);
    EXPECT_EQ(menu[i].text, expected[i].second);
    EXPECT_EQ(menu[i].separator, expected[i].first.empty());
  }
}

// Each menu id is handled on a fresh fixture. show and settings bring main forward with show,
// unminimize and set_focus in that order. logout and quit leave main untouched, and an id the menu
// does not know changes nothing.
TEST(TrayMenu, EachItemDoesItsOneThing) {
  struct Case {
    const char* id;
    std::vector<std::string> main_operations;
    std::vector<std::string> events;
    std::optional<int> exit_code;
  };
  const Case cases[] = {
      {"show", {"show", "unminimize", "set_focus"}, {}, std::nullopt},
      {"settings", {"show", "unminimize", "set_focus"}, {"menu://settings"}, std::nullopt},
      {"logout", {}, {"tray-logout"}, std::nullopt},
      {"quit", {}, {}, 0},
      {"unknown", {}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    TrayFixture fixture;
    auto main = fixture.shell.add_window("main");
    bool main_visible_at_emit = false;
    // The listener records main's visibility at the moment the settings event arrives, which
    // proves main was shown before the emit and not after it.
    fixture.shell.listen("menu://settings", [&](orv::platform::Shell&, const std::string&) { main_visible_at_emit = main->visible; });
    orv::tray::on_tray_menu_event(fixture.shell, c.id);
    EXPECT_EQ(main->operations(), c.main_operations) << c.id;
    std::vector<std::string> events;
    for (const auto& e : fixture.shell.emits()) events.push_back(e.event);
    EXPECT_EQ(events, c.events) << c.id;
    // Only quit sets an exit code, 0; every other id leaves it unset.
    EXPECT_EQ(fixture.shell.exit_code(), c.exit_code) << c.id;
    if (std::string(c.id) == "settings") {
      EXPECT_TRUE(main_visible_at_emit);
    }
  }
}

// build_main_tray hands the tray service a definition. The checks read it back from the fake tray,
// then call its stored callbacks directly to show they reach the menu and click logic.
TEST(TrayBuild, CreatesTheTrayWithTheDarkIconMenuAndProductName) {
  TrayFixture fixture;
  ASSERT_TRUE(orv::tray::build_main_tray(fixture.shell));
  auto definition = fixture.tray.definition();
  ASSERT_TRUE(definition);
  EXPECT_EQ(definition->id, "main-tray");
  EXPECT_EQ(definition->tooltip, "Orvesta");
  EXPECT_FALSE(definition->menu_on_left_click);
  EXPECT_EQ(definition->menu.size(), 6u);
  EXPECT_EQ(definition->icon.width, 44u);
  EXPECT_EQ(definition->icon.height, 44u);
  // The menu and click handlers reach the tray's logic.
  fixture.shell.add_window("main");
  definition->on_menu(fixture.shell, "logout");
  EXPECT_EQ(fixture.shell.emits_named("tray-logout").size(), 1u);
  definition->on_event(fixture.shell, event_for(Step::LeftUp));
  // A left release through on_event queues one delayed popup task, just as a direct
  // on_tray_icon_event call does.
  EXPECT_EQ(fixture.pending.size(), 1u);
}

// Covers two ways to fail. In the first, the tray service refuses creation and its message is
// printed after a fixed prefix. In the second, a bare FakeShell has no tray service plugged in,
// and only the prefix is checked.
TEST(TrayBuild, FailuresAreReportedAndLeaveNoTray) {
  TrayFixture refused;
  refused.tray.fail_create("no status area");
  testing::internal::CaptureStderr();
  auto result = orv::tray::build_main_tray(refused.shell);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to create tray: no status area\n");
  EXPECT_FALSE(result);

  orv::platform::FakeShell bare;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(orv::tray::build_main_tray(bare));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to create tray: "), std::string::npos);
}

}  // namespace
