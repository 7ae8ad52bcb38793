/*
 * Checks that a TrayHostSwitch builds its tray on whichever host it currently owns. When moved, it
 * rebuilds the tray on the new host with the latest icon, tooltip, menu and handler, and withdraws
 * it from the old one. Each test keeps raw pointers to the FakeTray hosts before handing ownership
 * to the switch, then reads what each host recorded. A host that refuses creation leaves the tray,
 * and every later change, on the host it was on.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/fake/fake_desktop_status.hpp"
#include "shell/tray_host_switch.hpp"

namespace {

using orv::platform::FakeTray;
using orv::platform::RgbaImage;
using orv::platform::TrayDefinition;
using orv::platform::TrayHostSwitch;

// The single tray every test builds: id "main-tray", a one-pixel icon, a tooltip and a two-entry
// menu.
TrayDefinition definition() {
  TrayDefinition tray;
  tray.id = "main-tray";
  tray.icon = RgbaImage{1, 1, {1, 2, 3, 4}};
  tray.tooltip = "Orvesta";
  tray.menu = {{"show", "Uygulamayı Aç"}, {"quit", "Çıkış"}};
  return tray;
}

// A one-pixel opaque grey image; the value tells icons apart when their rgba bytes are compared.
RgbaImage image(uint8_t value) { return RgbaImage{1, 1, {value, value, value, 255}}; }


TEST(TrayHostSwitch, AMoveBeforeTheTrayIsBuiltOnlyChangesWhereItWillBeBuilt) {
  auto first = std::make_unique<FakeTray>();
  auto second = std::make_unique<FakeTray>();
  // Kept before ownership passes to the switch, so each host's records can still be read
  // afterwards.
  FakeTray* first_host = first.get();
  FakeTray* second_host = second.get();
  TrayHostSwitch tray(std::move(first));

  // With no tray built yet, a move only changes the target host, so the first host never receives
  // a definition.
  ASSERT_TRUE(tray.move_to(std::move(second)));
  EXPECT_FALSE(tray.exists("main-tray"));
  ASSERT_TRUE(tray.create(definition()));

  EXPECT_FALSE(first_host->definition().has_value());
  ASSERT_TRUE(second_host->definition().has_value());
  EXPECT_EQ(second_host->definition()->tooltip, "Orvesta");
  EXPECT_TRUE(tray.exists("main-tray"));
}

TEST(TrayHostSwitch, TheTrayMovesWithItsLatestPictureTooltipMenuAndHandlers) {
  auto first = std::make_unique<FakeTray>();
  auto second = std::make_unique<FakeTray>();
  FakeTray* first_host = first.get();
  FakeTray* second_host = second.get();
  TrayHostSwitch tray(std::move(first));

  auto built = definition();
  int menu_calls = 0;
  built.on_menu = [&](orv::platform::Shell&, const std::string&) { ++menu_calls; };
  ASSERT_TRUE(tray.create(built));
  ASSERT_TRUE(tray.set_icon("main-tray", image(7)));
  ASSERT_TRUE(tray.set_tooltip("main-tray", "Orvesta\n3 yeni bildirim"));

  // The move replays the tray as last set (icon 7 and the two-line tooltip), not the values given
  // to create.
  ASSERT_TRUE(tray.move_to(std::move(second)));
  EXPECT_TRUE(first_host->withdrawn());
  EXPECT_FALSE(second_host->withdrawn());
  const auto moved = second_host->definition();
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->id, "main-tray");
  EXPECT_EQ(moved->icon.rgba, image(7).rgba);
  EXPECT_EQ(moved->tooltip, "Orvesta\n3 yeni bildirim");
  ASSERT_EQ(moved->menu.size(), 2u);
  EXPECT_EQ(moved->menu[1].text, "Çıkış");
  ASSERT_TRUE(moved->on_menu);

  // Later changes reach the new host only.
  ASSERT_TRUE(tray.set_icon("main-tray", image(9)));
  ASSERT_TRUE(tray.set_tooltip("main-tray", "Orvesta"));
  // One icon and one tooltip each: those set before the move, and none of the later ones.
  EXPECT_EQ(first_host->icons().size(), 1u);
  EXPECT_EQ(first_host->tooltips().size(), 1u);
  EXPECT_EQ(second_host->current_icon()->rgba, image(9).rgba);
  EXPECT_EQ(second_host->current_tooltip(), "Orvesta");
}

TEST(TrayHostSwitch, AHostThatRefusesTheTrayLeavesItWhereItWas) {
  auto first = std::make_unique<FakeTray>();
  auto refusing = std::make_unique<FakeTray>();
  FakeTray* first_host = first.get();
  // Makes this host's create fail with the given text, which move_to hands back as its error.
  refusing->fail_create("the bus name is taken");
  TrayHostSwitch tray(std::move(first));
  ASSERT_TRUE(tray.create(definition()));

  const auto moved = tray.move_to(std::move(refusing));
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), "the bus name is taken");
  EXPECT_FALSE(first_host->withdrawn());
  // The old host is still the target for changes after the refused move.
  ASSERT_TRUE(tray.set_tooltip("main-tray", "Orvesta\n1 yeni bildirim"));
  EXPECT_EQ(first_host->current_tooltip(), "Orvesta\n1 yeni bildirim");
}

TEST(TrayHostSwitch, ChangesNeedTheTrayToExist) {
  TrayHostSwitch tray(std::make_unique<FakeTray>());
  // Changes fail before create has run, and also for an id that was never built.
  EXPECT_FALSE(tray.set_icon("main-tray", image(1)));
  ASSERT_TRUE(tray.create(definition()));
  EXPECT_FALSE(tray.set_tooltip("other-tray", "x"));
  EXPECT_FALSE(tray.exists("other-tray"));
  // A second create with the same id is refused.
  EXPECT_FALSE(tray.create(definition()));  // built once
}

}  // namespace
