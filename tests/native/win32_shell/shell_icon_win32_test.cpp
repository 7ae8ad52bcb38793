#include <gtest/gtest.h>

#include "platform/win32/shell_icon_win32.hpp"
#include "tray/badge.hpp"

namespace orv::platform::win32 {
namespace {

// A 3 x 2 picture whose every pixel differs in each channel.
RgbaImage sample() {
  RgbaImage image{3, 2, {}};
  for (uint8_t i = 0; i < 6; ++i) {
    const uint8_t r = uint8_t(10 + i), g = uint8_t(100 + i), b = uint8_t(200 + i), a = uint8_t(i * 50);
    image.rgba.insert(image.rgba.end(), {r, g, b, a});
  }
  return image;
}

TEST(RgbaIcon, KeepsEveryPixelItsChannelsAndRowOrder) {
  const RgbaImage image = sample();
  auto icon = icon_from_rgba(image);
  ASSERT_TRUE(icon) << icon.error();
  auto back = rgba_from_icon(icon->get());
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->width, 3u);
  EXPECT_EQ(back->height, 2u);
  EXPECT_EQ(back->rgba, image.rgba);  // not swapped to BGR, not turned upside down, alpha kept
}

TEST(RgbaIcon, TheBadgeOverlayConvertsWithItsDiscIntact) {
  // The taskbar overlay: a 16 x 16 red disc on transparent.
  RgbaImage overlay{16, 16, std::vector<uint8_t>(16 * 16 * 4, 0)};
  orv::tray::draw_badge_dot(overlay.rgba, 16, 7.5f, 7.5f, 7.5f);
  auto icon = icon_from_rgba(overlay);
  ASSERT_TRUE(icon) << icon.error();
  auto back = rgba_from_icon(icon->get());
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->rgba, overlay.rgba);
  const size_t centre = (8 * 16 + 8) * 4, corner = 0;
  EXPECT_EQ(back->rgba[centre + 0], 239);
  EXPECT_EQ(back->rgba[centre + 3], 255);
  EXPECT_EQ(back->rgba[corner + 3], 0);
}

TEST(RgbaIcon, RefusesImagesThatDoNotHoldTheirPixels) {
  const RgbaImage cases[] = {
      {0, 0, {}},
      {2, 2, std::vector<uint8_t>(15, 0)},
      {2, 2, std::vector<uint8_t>(17, 0)},
  };
  for (const auto& image : cases) EXPECT_FALSE(icon_from_rgba(image)) << image.width << "x" << image.height;
}

}  // namespace
}  // namespace orv::platform::win32
