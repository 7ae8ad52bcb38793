/*
 * Checks where the notifications popup is placed beside a tray icon and what the delayed popup
 * task does with the shared tray state. place_popup is called directly with an icon rectangle, a
 * scale and an optional monitor list. show_notifications_popup is then driven through a
 * TrayFixture, where pending_click sets up what the click handler leaves behind: a click stamp
 * equal to the task's stamp, plus a stored rectangle. The task sleeps through the fixture, creates
 * or reuses the notifications window, toggles it, and clears both the stamp and the rectangle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tray/popup.hpp"
#include "tray/tray.hpp"
#include "tray_fixture.hpp"

namespace {

using orv::platform::Monitor;
using orv::platform::PhysicalPosition;
using orv::tray::TrayRect;

// The work area equals the full monitor area, so only with_work_area leaves room for a taskbar.
Monitor monitor(int32_t x, int32_t y, uint32_t width, uint32_t height, double scale = 1) {
  Monitor m;
  m.position = {x, y};
  m.size = {width, height};
  m.work_position = m.position;
  m.work_size = m.size;
  m.scale_factor = scale;
  return m;
}

// A monitor whose work area leaves room for a taskbar.
Monitor with_work_area(Monitor m, int32_t x, int32_t y, uint32_t width, uint32_t height) {
  m.work_position = {x, y};
  m.work_size = {width, height};
  return m;
}

// Each expected corner centres the popup's 380 by 500 size, multiplied by the scale, on the icon,
// then clamps it to the work area. First case: x = 1700 + 12 - 190 = 1522; the icon is in the
// lower half, so y = 1050 - 500 - 8 = 542. Below an icon the gap is 4, as in the top taskbar case:
// 0 + 40 + 4 = 44.
TEST(PopupPlacement, CornerByTaskbarPositionAndScale) {
  const std::vector<Monitor> full_hd{monitor(0, 0, 1920, 1080)};
  struct Case {
    const char* name;
    TrayRect icon;
    double scale;
    std::optional<std::vector<Monitor>> monitors;
    PhysicalPosition expected;
  };
  // At scale 1.5 the logical icon at 1133.33, 700 becomes about 1700, 1050, and the popup becomes
  // 570 by 750. So x = 1712 - 285 = 1427 and y = 1050 - 750 - 8 = 292.
  const Case cases[] = {
      {"bottom taskbar at scale 1", {1700, 1050, 24, 24, true}, 1.0, full_hd, {1522, 542}},
      {"bottom taskbar at scale 1.5, logical icon", {1133.33, 700, 16, 16, false}, 1.5,
       std::vector<Monitor>{monitor(0, 0, 2880, 1620, 1.5)}, {1427, 292}},
      {"top taskbar", {1700, 0, 24, 40, true}, 1.0, full_hd, {1522, 44}},
      {"left edge", {20, 1050, 24, 24, true}, 1.0, full_hd, {0, 542}},
      {"left edge at scale 2", {100, 1050, 24, 24, true}, 2.0, full_hd, {0, 42}},
      {"monitors unknown: above the icon", {1700, 10, 24, 24, true}, 1.0, std::nullopt, {1522, 0}},
      {"icon on no listed monitor", {5000, 10, 24, 24, true}, 1.0, full_hd, {4822, 0}},
      // A second monitor below the first: the icon is in the upper half of that one.
      {"second monitor, top taskbar", {1700, 1080, 24, 30, true}, 1.0,
       std::vector<Monitor>{monitor(0, 0, 1920, 1080), monitor(0, 1080, 1920, 1080)}, {1522, 1114}},
      // Centred on an icon at the far right the popup would run off the screen.
      {"right edge", {1900, 1050, 24, 24, true}, 1.0, full_hd, {1540, 542}},
      {"right edge, top taskbar", {1900, 0, 24, 40, true}, 1.0, full_hd, {1540, 44}},
      {"right edge at scale 1.5, logical icon", {1910, 1060, 16, 16, false}, 1.5,
       std::vector<Monitor>{monitor(0, 0, 2880, 1620, 1.5)}, {2310, 832}},
      {"right edge beside a taskbar on the right", {1884, 1000, 24, 24, true}, 1.0,
       std::vector<Monitor>{with_work_area(monitor(0, 0, 1920, 1080), 0, 0, 1872, 1080)}, {1492, 492}},
      {"right edge of the second of two monitors side by side", {3820, 1050, 24, 24, true}, 1.0,
       std::vector<Monitor>{monitor(0, 0, 1920, 1080), monitor(1920, 0, 1920, 1080)}, {3460, 542}},
      // Hanging below an icon in the upper half of a short screen: stops at the work area's bottom.
      {"below the icon on a short screen", {1250, 300, 24, 24, true}, 1.0,
       std::vector<Monitor>{with_work_area(monitor(0, 0, 1280, 720), 0, 0, 1232, 720)}, {852, 220}},
      // Monitors left of and above the primary one have negative coordinates.
      {"bottom taskbar of a monitor left of the primary", {-220, 1050, 24, 24, true}, 1.0,
       std::vector<Monitor>{monitor(0, 0, 1920, 1080), with_work_area(monitor(-1920, 0, 1920, 1080), -1920, 0, 1920, 1040)},
       {-398, 540}},
      {"left edge of a monitor left of the primary", {-1910, 1050, 24, 24, true}, 1.0,
       std::vector<Monitor>{monitor(0, 0, 1920, 1080), with_work_area(monitor(-1920, 0, 1920, 1080), -1920, 0, 1920, 1040)},
       {-1920, 540}},
      {"top taskbar of a monitor above the primary", {1700, -1080, 24, 40, true}, 1.0,
       std::vector<Monitor>{monitor(0, 0, 1920, 1080), with_work_area(monitor(0, -1080, 1920, 1080), 0, -1040, 1920, 1040)},
       {1522, -1036}},
      // A taskbar on the left or the right: the popup stays out of it.
      {"taskbar on the left", {12, 1000, 24, 24, true}, 1.0,
       std::vector<Monitor>{with_work_area(monitor(0, 0, 1920, 1080), 48, 0, 1872, 1080)}, {48, 492}},
      {"taskbar on the left, icon near the top", {12, 100, 24, 24, true}, 1.0,
       std::vector<Monitor>{with_work_area(monitor(0, 0, 1920, 1080), 48, 0, 1872, 1080)}, {48, 128}},
      {"taskbar on the right, icon near the top", {1884, 100, 24, 24, true}, 1.0,
       std::vector<Monitor>{with_work_area(monitor(0, 0, 1920, 1080), 0, 0, 1872, 1080)}, {1492, 128}},
      // Above the icon, the popup stops at the top of the work area.
      {"above the icon on a short screen", {1250, 400, 24, 24, true}, 1.0,
       std::vector<Monitor>{monitor(0, 0, 1280, 720)}, {900, 0}},
  };
  // The right edge case would reach 1722 + 380, past 1920, so x becomes 1920 - 380 = 1540. With no
  // monitor to clamp to, x keeps 5012 - 190 = 4822, but a y above the top still ends at 0. Left of
  // the primary, 542 would pass the work bottom at 1040, so y becomes 540.
  for (const auto& c : cases) {
    const PhysicalPosition at = orv::tray::place_popup(c.icon, c.scale, c.monitors);
    EXPECT_EQ(at.x, c.expected.x) << c.name;
    EXPECT_EQ(at.y, c.expected.y) << c.name;
  }
}

// 1e12 lies far beyond int32, so both coordinates saturate at its maximum instead of wrapping; a
// NaN x comes out as 0.
TEST(PopupPlacement, OutOfRangeValuesAreClamped) {
  const double huge = 1e12;
  auto at = orv::tray::place_popup({huge, huge, 0, 0, true}, 1.0, std::nullopt);
  EXPECT_EQ(at.x, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(at.y, std::numeric_limits<int32_t>::max());
  auto nan = orv::tray::place_popup({std::nan(""), 10, 0, 0, true}, 1.0, std::nullopt);
  EXPECT_EQ(nan.x, 0);
}

// A pending single click as the click handler leaves it.
void pending_click(TrayFixture& fixture, TrayRect rect) {
  // The stamp equals fixture.now, so a task called with fixture.now sees this as the latest click.
  fixture.state().clicks.last_click_ms = fixture.now;
  fixture.state().rect = rect;
}

// The shell has no notifications window yet, so this first run must create one from
// notifications_window_definition.
TEST(PopupTask, CreatesTheWindowOnceAndPlacesItAtTheIcon) {
  TrayFixture fixture;
  pending_click(fixture, {1700, 1050, 24, 24, true});
  orv::tray::show_notifications_popup(fixture.shell, fixture.now);

  // The only sleep is 300 ms, taken through the fixture before anything else, so the test never
  // waits in real time.
  EXPECT_EQ(fixture.slept, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(300)}));
  EXPECT_EQ(fixture.shell.created_windows(), (std::vector<std::string>{"notifications"}));
  auto popup = fixture.shell.fake_window("notifications");
  ASSERT_TRUE(popup);
  // The window made by this click is shown once its page listens to its focus changes.
  EXPECT_EQ(popup->operations(), (std::vector<std::string>{"wait_for_page", "set_position", "show", "set_focus"}));
  // The fake window's scale is 1 and it lists no monitors: above the icon.
  EXPECT_EQ(popup->position.x, 1522);
  EXPECT_EQ(popup->position.y, 542);
  // Once the task acts, it clears the stamp and takes the rectangle, so a later task for the same
  // click finds nothing to do.
  EXPECT_EQ(fixture.state().clicks.last_click_ms, 0u);
  EXPECT_FALSE(fixture.state().rect);

  // The window is built hidden, undecorated, transparent, fixed in size and on top. Its 380 by 500
  // size is what place_popup centres.
  const auto definition = orv::tray::notifications_window_definition();
  EXPECT_EQ(definition.label, "notifications");
  EXPECT_EQ(definition.title, "Bildirimler");
  EXPECT_EQ(definition.url, "index.html");
  EXPECT_EQ(definition.width, 380);
  EXPECT_EQ(definition.height, 500);
  EXPECT_FALSE(definition.visible);
  EXPECT_FALSE(definition.decorations);
  EXPECT_TRUE(definition.transparent);
  EXPECT_FALSE(definition.resizable);
  EXPECT_TRUE(definition.always_on_top);
  EXPECT_TRUE(definition.focus);

  // The next click reuses the window; it is visible, so the click hides it.
  fixture.now += 1000;
  pending_click(fixture, {1700, 1050, 24, 24, true});
  popup->clear_operations();
  orv::tray::show_notifications_popup(fixture.shell, fixture.now);
  EXPECT_EQ(fixture.shell.created_windows().size(), 1u);
  EXPECT_EQ(popup->operations(), (std::vector<std::string>{"hide"}));
}

// A task whose stamp is older than the stored one belongs to a click that a newer click replaced:
// it creates nothing and leaves the newer stamp alone. A task whose stamp matches but finds no
// rectangle still clears the stamp, yet shows nothing.
TEST(PopupTask, NothingHappensWhenTheClickWasConsumedOrTheRectangleTaken) {
  TrayFixture consumed;
  pending_click(consumed, {1, 1, 1, 1, true});
  orv::tray::show_notifications_popup(consumed.shell, consumed.now - 50);  // a newer click came
  EXPECT_TRUE(consumed.shell.created_windows().empty());
  EXPECT_EQ(consumed.state().clicks.last_click_ms, consumed.now);

  TrayFixture no_rect;
  no_rect.state().clicks.last_click_ms = no_rect.now;
  orv::tray::show_notifications_popup(no_rect.shell, no_rect.now);
  EXPECT_TRUE(no_rect.shell.created_windows().empty());
  EXPECT_EQ(no_rect.state().clicks.last_click_ms, 0u);
}

TEST(PopupTask, AFailingScaleQueryCountsAsTwoAndTheMonitorDecidesTheSide) {
  TrayFixture fixture;
  auto popup = fixture.shell.add_window("notifications");
  // The task takes this window's monitor list and scale when it places the popup. Below the
  // top-of-screen icon the gap stays 4 pixels at scale 1.5: 0 + 40 + 4 = 44.
  popup->monitors = {monitor(0, 0, 2880, 1620, 1.5)};
  popup->scale = 1.5;
  pending_click(fixture, {1700, 0, 24, 40, true});
  orv::tray::show_notifications_popup(fixture.shell, fixture.now);
  EXPECT_EQ(popup->position.x, 1427);  // 1712 - 285, rounded
  EXPECT_EQ(popup->position.y, 44);

  // A window that answers nothing: not visible, scale 2, no monitors; moves are still asked for.
  popup->set_failing(true);
  popup->clear_operations();
  pending_click(fixture, {1700, 1050, 24, 24, true});
  orv::tray::show_notifications_popup(fixture.shell, fixture.now);
  // The operations come in the same order as for a working window, so failed queries never keep
  // the popup from being positioned and shown.
  EXPECT_EQ(popup->operations(), (std::vector<std::string>{"wait_for_page", "set_position", "show", "set_focus"}));
}

TEST(PopupTask, APageThatNeverComesUpDelaysTheFirstShowOnlyBoundedly) {
  TrayFixture fixture;
  auto popup = fixture.shell.add_window("notifications");
  // page_listens false means the page never reports in. The recorded page_wait must still be over
  // 0 and at most 10 seconds, and the popup is shown anyway.
  popup->page_listens = false;
  pending_click(fixture, {600, 700, 24, 24, true});
  orv::tray::show_notifications_popup(fixture.shell, fixture.now);
  EXPECT_EQ(popup->operations(), (std::vector<std::string>{"wait_for_page", "set_position", "show", "set_focus"}));
  ASSERT_TRUE(popup->page_wait);
  EXPECT_GT(*popup->page_wait, std::chrono::milliseconds(0));
  EXPECT_LE(*popup->page_wait, std::chrono::seconds(10));
  EXPECT_TRUE(popup->visible);
}

TEST(PopupTask, AWindowThatCannotBeCreatedIsReported) {
  // RefusingShell finds no existing window and fails every creation with a fixed message, so the
  // task must take its creation path and report the failure.
  struct RefusingShell : orv::platform::FakeShell {
    std::shared_ptr<orv::platform::Window> window(std::string_view) override { return nullptr; }
    orv::Result<std::shared_ptr<orv::platform::Window>> create_window(const orv::platform::WindowDefinition&) override {
      return orv::fail("no display");
    }
  } shell;
  auto& state = orv::tray::tray_state(shell);
  // Without a TrayFixture, the sleep becomes a no-op and the stamp and rectangle are set by hand.
  // The task's stamp 5 matches the stored one, so it reaches the creation step.
  state.sleep = [](std::chrono::milliseconds) {};
  state.clicks.last_click_ms = 5;
  state.rect = TrayRect{1, 1, 1, 1, true};
  testing::internal::CaptureStderr();
  orv::tray::show_notifications_popup(shell, 5);
  // The failure goes to stderr as a fixed prefix followed by the shell's message.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed to create notification window: no display\n");
}

}  // namespace
