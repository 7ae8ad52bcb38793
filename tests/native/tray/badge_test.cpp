#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "tray/badge.hpp"
#include "tray/tray.hpp"
#include "tray/tray_events.hpp"
#include "tray_fixture.hpp"

namespace {

using orv::platform::RgbaImage;
using orv::platform::Theme;

struct Pixel {
  int r, g, b, a;
  bool operator==(const Pixel&) const = default;
};

Pixel pixel_at(const RgbaImage& image, uint32_t x, uint32_t y) {
  const uint8_t* p = &image.rgba[(y * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
  return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

// The dot's formula written out once more, channel by channel.
Pixel expected_blend(Pixel old, float coverage) {
  auto mix = [&](int value, int target) {
    return int(std::clamp(std::round(float(value) * (1 - coverage) + float(target) * coverage), 0.0f, 255.0f));
  };
  return {mix(old.r, 239), mix(old.g, 68), mix(old.b, 68), mix(old.a, 255)};
}

RgbaImage filled(uint32_t size, Pixel colour) {
  RgbaImage image{size, size, {}};
  for (uint32_t i = 0; i < size * size; ++i)
    image.rgba.insert(image.rgba.end(), {uint8_t(colour.r), uint8_t(colour.g), uint8_t(colour.b), uint8_t(colour.a)});
  return image;
}

TEST(BadgeDot, TheTaskbarOverlayHasTheListedPixels) {
  const RgbaImage overlay = orv::tray::taskbar_badge_image();
  ASSERT_EQ(overlay.width, 16u);
  EXPECT_EQ(pixel_at(overlay, 7, 7), (Pixel{239, 68, 68, 255}));
  EXPECT_EQ(pixel_at(overlay, 0, 7), (Pixel{116, 33, 33, 123}));
  EXPECT_EQ(pixel_at(overlay, 0, 0), (Pixel{0, 0, 0, 0}));
}

TEST(BadgeDot, OnTheIconSizeEveryPixelFollowsTheCoverageFormula) {
  const Pixel grey{10, 200, 30, 90};
  RgbaImage image = filled(44, grey);
  const float radius = 0.22f * 44.0f, cx = 44.0f - 1.0f - radius, cy = radius;
  orv::tray::draw_badge_dot(image.rgba, 44, cx, cy, radius);

  EXPECT_EQ(pixel_at(image, 33, 10), (Pixel{239, 68, 68, 255}));
  EXPECT_EQ(pixel_at(image, 33, 9), (Pixel{239, 68, 68, 255}));
  // The right edge: distance 9.70, coverage 0.476.
  EXPECT_EQ(pixel_at(image, 43, 9), expected_blend(grey, 0.476f));
  int untouched = 0;
  for (uint32_t y = 0; y < 44; ++y)
    for (uint32_t x = 0; x < 44; ++x) {
      const double distance = std::hypot(double(x) - 33.32, double(y) - 9.68);
      if (distance >= 10.18) {
        EXPECT_EQ(pixel_at(image, x, y), grey) << x << "," << y;
        ++untouched;
      } else {
        const float dx = float(x) - cx, dy = float(y) - cy;
        const float coverage = std::min(1.0f, std::max(0.0f, radius - std::sqrt(dx * dx + dy * dy) + 0.5f));
        EXPECT_EQ(pixel_at(image, x, y), coverage == 0 ? grey : expected_blend(grey, coverage)) << x << "," << y;
      }
    }
  EXPECT_GT(untouched, 44 * 44 / 2);
}

TEST(BadgeDot, ABufferWithAPartialRowPaintsOnlyWholeRows) {
  RgbaImage image = filled(4, {0, 0, 0, 0});
  image.rgba.resize(4 * 4 * 3 + 6);  // three whole rows and a stray half pixel
  orv::tray::draw_badge_dot(image.rgba, 4, 1.5f, 1.5f, 10.0f);
  EXPECT_EQ(image.rgba[3 * 4 * 4 - 1], 255);  // last pixel of row 2 painted
  EXPECT_EQ(image.rgba[3 * 4 * 4], 0);        // the stray bytes stay
}

TEST(TrayIcon, BuiltInMarksAreWhiteAndBlackOn44PixelTransparency) {
  for (bool dark : {true, false}) {
    auto icon = orv::tray::tray_icon_image(dark);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 44u);
    EXPECT_EQ(icon->height, 44u);
    EXPECT_EQ(pixel_at(*icon, 0, 0).a, 0);
    bool any_opaque = false;
    for (uint32_t y = 0; y < 44; ++y)
      for (uint32_t x = 0; x < 44; ++x) {
        const Pixel p = pixel_at(*icon, x, y);
        if (p.a == 0) continue;
        any_opaque = true;
        const int shade = dark ? 255 : 0;
        EXPECT_EQ(p.r, shade);
        EXPECT_EQ(p.g, shade);
        EXPECT_EQ(p.b, shade);
      }
    EXPECT_TRUE(any_opaque);
  }
}

TEST(BadgeListener, PayloadsDecideCountIconTooltipOverlayAndLauncher) {
  struct Case {
    const char* payload;
    bool valid;
    uint64_t count;
  };
  const Case cases[] = {
      {R"({"count":3})", true, 3},
      {R"([3])", true, 3},
      {R"({"count":4294967295,"x":1})", true, 4294967295u},
      {R"({"count":0})", true, 0},
      {R"({"count":-1})", false, 0},
      {R"({"count":2.5})", false, 0},
      {R"({"count":4294967296})", false, 0},
      {R"({"count":"3"})", false, 0},
      {R"("3")", false, 0},
      {"null", false, 0},
  };
  for (const auto& c : cases) {
    TrayFixture fixture;
    auto main = fixture.shell.add_window("main");
    ASSERT_TRUE(orv::tray::build_main_tray(fixture.shell));
    // A previous positive count, so "0" is a change and invalid payloads visibly keep it.
    orv::tray::on_update_tray_badge(fixture.shell, R"({"count":7})");
    const size_t icons_before = fixture.tray.icons().size();
    const size_t tooltips_before = fixture.tray.tooltips().size();

    orv::tray::on_update_tray_badge(fixture.shell, c.payload);

    const uint64_t stored = fixture.state().badge_count;
    if (!c.valid) {
      EXPECT_EQ(stored, 7u) << c.payload;
      EXPECT_EQ(fixture.tray.icons().size(), icons_before) << c.payload;
      EXPECT_EQ(fixture.tray.tooltips().size(), tooltips_before) << c.payload;
      EXPECT_EQ(fixture.launcher.counts(), (std::vector<uint64_t>{7})) << c.payload;
      EXPECT_TRUE(main->overlay_icon) << c.payload;
      continue;
    }
    EXPECT_EQ(stored, c.count) << c.payload;
    ASSERT_EQ(fixture.tray.icons().size(), icons_before + 1) << c.payload;
    const RgbaImage icon = fixture.tray.icons().back();
    EXPECT_EQ(pixel_at(icon, 33, 9) == (Pixel{239, 68, 68, 255}), c.count > 0) << c.payload;
    EXPECT_EQ(fixture.launcher.counts().back(), c.count) << c.payload;
    EXPECT_EQ(bool(main->overlay_icon), c.count > 0) << c.payload;
    if (c.count > 0) {
      EXPECT_EQ(pixel_at(*main->overlay_icon, 7, 7), (Pixel{239, 68, 68, 255}));
    }
    const std::string tooltip = *fixture.tray.current_tooltip();
    EXPECT_EQ(tooltip.find("yeni bildirim") != std::string::npos, c.count > 0) << tooltip;
  }
}

TEST(BadgeListener, ZeroBringsBackThePlainIcon) {
  TrayFixture fixture;
  fixture.shell.add_window("main");
  ASSERT_TRUE(orv::tray::build_main_tray(fixture.shell));
  orv::tray::on_update_tray_badge(fixture.shell, R"({"count":2})");
  orv::tray::on_update_tray_badge(fixture.shell, R"({"count":0})");
  EXPECT_EQ(fixture.tray.icons().back().rgba, orv::tray::tray_icon_image(true)->rgba);
}

TEST(BadgeListener, WithoutATrayTheOverlayIsStillSet) {
  TrayFixture fixture;
  auto main = fixture.shell.add_window("main");
  orv::tray::on_update_tray_badge(fixture.shell, R"({"count":1})");
  EXPECT_TRUE(main->overlay_icon);
  EXPECT_TRUE(fixture.tray.icons().empty());
  EXPECT_EQ(fixture.state().badge_count, 1u);
}

TEST(ThemeWatcher, EachReadingPicksTheVariantAndKeepsTheDot) {
  TrayFixture fixture;
  ASSERT_TRUE(orv::tray::build_main_tray(fixture.shell));
  fixture.state().badge_count = 4;
  orv::platform::FakeSystemTheme theme({Theme::Light, Theme::Dark, std::nullopt, Theme::Light});
  fixture.shell.services().system_theme = &theme;
  orv::tray::system_theme_watch_loop(fixture.shell);  // ends when the fake stops reporting changes

  const auto icons = fixture.tray.icons();
  ASSERT_EQ(icons.size(), 4u);
  const int expected_shade[] = {0, 255, 255, 0};  // light, dark, unreadable = dark, light
  for (size_t i = 0; i < icons.size(); ++i) {
    EXPECT_EQ(pixel_at(icons[i], 22, 6), (Pixel{expected_shade[i], expected_shade[i], expected_shade[i], pixel_at(icons[i], 22, 6).a}))
        << i;
    EXPECT_EQ(pixel_at(icons[i], 33, 9), (Pixel{239, 68, 68, 255})) << i;
  }
  EXPECT_FALSE(fixture.state().system_dark_theme);
}

TEST(ThemeWatcher, WithoutAThemeSourceTheDarkVariantIsSetOnce) {
  TrayFixture fixture;
  ASSERT_TRUE(orv::tray::build_main_tray(fixture.shell));
  fixture.state().system_dark_theme = false;
  orv::tray::system_theme_watch_loop(fixture.shell);
  EXPECT_TRUE(fixture.state().system_dark_theme);
  ASSERT_EQ(fixture.tray.icons().size(), 1u);
  EXPECT_EQ(fixture.tray.icons()[0].rgba, orv::tray::tray_icon_image(true)->rgba);
}

}  // namespace
