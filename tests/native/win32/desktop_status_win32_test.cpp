#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/desktop_status.hpp"
#include "presence/idle_time.hpp"
#include "tray/badge.hpp"
#include "tray/tray.hpp"
#include "tray/tray_fixture.hpp"

namespace {

using orv::platform::Theme;

// ---- idle time ---------------------------------------------------------------

TEST(IdleTimeWin32, InputSentNowIsTheLastInput) {
  auto source = orv::platform::make_idle_time_source();
  ASSERT_TRUE(source);
  const DWORD sent_at = ::GetTickCount();
  INPUT move{};
  move.type = INPUT_MOUSE;
  move.mi.dx = 1;
  move.mi.dwFlags = MOUSEEVENTF_MOVE;
  ASSERT_EQ(::SendInput(1, &move, sizeof(move)), 1u);

  auto ticks = source->last_input();
  ASSERT_TRUE(ticks) << ticks.error();
  // On the wrapping counter: the input came at or after the send, and the
  // reading's own tick is not before the input.
  EXPECT_GE(static_cast<int32_t>(ticks->last_input_ms - sent_at), 0);
  EXPECT_GE(static_cast<int32_t>(ticks->now_ms - ticks->last_input_ms), 0);
  EXPECT_EQ(orv::presence::idle_seconds_from_ticks(*ticks), (ticks->now_ms - ticks->last_input_ms) / 1000);
}

// ---- the theme key -------------------------------------------------------------

constexpr const wchar_t* kPersonalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

void delete_theme_key() { ::RegDeleteTreeW(HKEY_CURRENT_USER, kPersonalize); }

void set_light_theme(DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalize, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(::RegSetValueExW(key, L"SystemUsesLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof(value)),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
}

void create_theme_key_without_value() {
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalize, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ::RegDeleteValueW(key, L"SystemUsesLightTheme");
  ::RegCloseKey(key);
}

class ThemeKeyWin32 : public ::testing::Test {
 protected:
  void SetUp() override { delete_theme_key(); }
  void TearDown() override { delete_theme_key(); }
};

TEST_F(ThemeKeyWin32, WithoutTheKeyThereIsNoThemeToWatch) {
  EXPECT_EQ(orv::platform::make_system_theme_source(), nullptr);
}

TEST_F(ThemeKeyWin32, TheValueGivesTheTheme) {
  create_theme_key_without_value();
  auto source = orv::platform::make_system_theme_source();
  ASSERT_TRUE(source);
  EXPECT_EQ(source->current(), std::nullopt);  // missing: the watcher takes it for dark
  struct Case {
    DWORD value;
    Theme theme;
  };
  for (const Case& c : {Case{0, Theme::Dark}, Case{1, Theme::Light}, Case{0, Theme::Dark}, Case{2, Theme::Light}}) {
    set_light_theme(c.value);
    EXPECT_EQ(source->current(), c.theme) << c.value;
  }
}

// The notification is asked for before the value is read, so a change made
// between the read and the wait still ends the wait.
TEST_F(ThemeKeyWin32, AChangeAfterTheReadEndsTheWait) {
  set_light_theme(0);
  auto source = orv::platform::make_system_theme_source();
  ASSERT_TRUE(source);
  EXPECT_EQ(source->current(), Theme::Dark);
  set_light_theme(1);
  EXPECT_TRUE(source->wait_for_change());
  EXPECT_EQ(source->current(), Theme::Light);
}

// The tray follows the setting without a restart, keeping its badge dot.
TEST_F(ThemeKeyWin32, TheTrayIconFollowsTheSetting) {
  set_light_theme(1);
  // The watcher runs until the process ends, as in the program: deleting the
  // key would end it on Windows, but Wine does not wake a pending wait then.
  // What it uses therefore lives as long as the process.
  auto* source = orv::platform::make_system_theme_source().release();
  ASSERT_TRUE(source);
  auto* fixture = new TrayFixture;
  ASSERT_TRUE(orv::tray::build_main_tray(fixture->shell));
  fixture->state().badge_count = 2;
  fixture->shell.services().system_theme = source;
  const size_t icons_before = fixture->tray.icons().size();
  auto wait_for_icons = [&](size_t count) {
    for (int i = 0; i < 2000 && fixture->tray.icons().size() < icons_before + count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fixture->tray.icons().size() - icons_before;
  };

  std::thread([fixture] { orv::tray::system_theme_watch_loop(fixture->shell); }).detach();
  ASSERT_EQ(wait_for_icons(1), 1u);
  EXPECT_FALSE(fixture->state().system_dark_theme);
  set_light_theme(0);
  ASSERT_EQ(wait_for_icons(2), 2u);
  EXPECT_TRUE(fixture->state().system_dark_theme);
  set_light_theme(1);
  ASSERT_EQ(wait_for_icons(3), 3u);
  EXPECT_FALSE(fixture->state().system_dark_theme);

  // The mark's shade at a glyph pixel (black on a light theme, white on a
  // dark one) and the badge dot, kept through every change.
  const auto icons = fixture->tray.icons();
  auto pixel = [](const orv::platform::RgbaImage& image, uint32_t x, uint32_t y) {
    const size_t at = (size_t{y} * image.width + x) * 4;
    return std::vector<int>(image.rgba.begin() + static_cast<long>(at), image.rgba.begin() + static_cast<long>(at + 4));
  };
  const int shades[] = {0, 255, 0};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pixel(icons[icons_before + i], 22, 6)[0], shades[i]) << i;
    EXPECT_EQ(pixel(icons[icons_before + i], 33, 9), (std::vector<int>{239, 68, 68, 255})) << i;
  }
}

}  // namespace
