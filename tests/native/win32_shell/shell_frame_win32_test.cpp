// The outer size of a shell window for its client area, under Wine, whose
// user32 draws frames per DPI as Windows 10 does.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/win32/shell_frame_win32.hpp"

namespace orv::platform::win32 {
namespace {

SIZE frame_of(SIZE window, SIZE client) { return {window.cx - client.cx, window.cy - client.cy}; }

TEST(WindowFrame, TheFrameIsDrawnAtTheWindowsDpi) {
  ASSERT_NE(adjust_window_rect_for_dpi(), nullptr) << "user32 has AdjustWindowRectExForDpi";
  const struct {
    const char* name;
    DWORD style;
    DWORD ex_style;
  } cases[] = {
      {"main window", WS_OVERLAPPEDWINDOW, 0},
      {"not resizable", WS_OVERLAPPEDWINDOW & ~DWORD(WS_THICKFRAME | WS_MAXIMIZEBOX), 0},
      {"tool window", WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW | WS_EX_TOPMOST},
  };
  const LogicalSize client{400, 300};
  for (const auto& c : cases) {
    const SIZE at_100 = window_size_for_client(client, c.style, c.ex_style, 96);
    const SIZE at_200 = window_size_for_client(client, c.style, c.ex_style, 192);
    const SIZE frame_100 = frame_of(at_100, {400, 300});
    const SIZE frame_200 = frame_of(at_200, {800, 600});
    EXPECT_GT(frame_100.cx, 0) << c.name;
    EXPECT_GT(frame_100.cy, frame_100.cx) << c.name << ": the caption is part of the frame";
    // Wine draws the caption at the DPI but keeps its thin borders nearly as
    // they are: the caption (the height beyond the two borders) doubles, to
    // a pixel of rounding, and the borders grow at most twice.
    const LONG caption_100 = frame_100.cy - frame_100.cx, caption_200 = frame_200.cy - frame_200.cx;
    EXPECT_NEAR(caption_200, 2 * caption_100, 2) << c.name;
    EXPECT_GE(frame_200.cx, frame_100.cx) << c.name;
    EXPECT_LE(frame_200.cx, 2 * frame_100.cx) << c.name;
  }
}

TEST(WindowFrame, ThePopupHasNoFrameAndItsClientIsScaled) {
  const struct {
    LogicalSize client;
    UINT dpi;
    SIZE window;
  } cases[] = {
      {{380, 500}, 96, {380, 500}},
      {{380, 500}, 144, {570, 750}},
      {{380, 500}, 192, {760, 1000}},
      {{101, 33}, 120, {126, 41}},  // 126.25 and 41.25, to the nearest pixel
  };
  for (const auto& c : cases) {
    const SIZE window = window_size_for_client(c.client, WS_POPUP, WS_EX_TOPMOST, c.dpi);
    EXPECT_EQ(window.cx, c.window.cx) << c.dpi;
    EXPECT_EQ(window.cy, c.window.cy) << c.dpi;
  }
}

// Where user32 lacks the DPI form the system draws every frame at its own
// DPI, whatever the window's.
TEST(WindowFrame, WithoutTheDpiFormTheFrameIsTheSystems) {
  RECT system{0, 0, 400, 300};
  ASSERT_TRUE(::AdjustWindowRectEx(&system, WS_OVERLAPPEDWINDOW, FALSE, 0));
  const SIZE system_frame = frame_of({system.right - system.left, system.bottom - system.top}, {400, 300});
  const SIZE at_200 = window_size_for_client({400, 300}, WS_OVERLAPPEDWINDOW, 0, 192, nullptr);
  const SIZE frame = frame_of(at_200, {800, 600});
  EXPECT_EQ(frame.cx, system_frame.cx);
  EXPECT_EQ(frame.cy, system_frame.cy);
}

TEST(WindowFrame, TheNormalPositionIsTakenToScreenCoordinates) {
  // A 1920x1080 primary monitor with a 40-pixel taskbar on each side in
  // turn, and a second 1280x1024 monitor left of it with its taskbar at the top.
  const RECT primary{0, 0, 1920, 1080};
  const RECT second{-1280, 0, 0, 1024};
  const RECT normal{100, 50, 1100, 750};  // workspace coordinates
  const struct {
    const char* name;
    RECT monitor, work;
    bool tool_window;
    RECT expected;
  } cases[] = {
      {"taskbar at the bottom", primary, {0, 0, 1920, 1040}, false, {100, 50, 1100, 750}},
      {"taskbar on the left", primary, {40, 0, 1920, 1080}, false, {140, 50, 1140, 750}},
      {"taskbar at the top", primary, {0, 40, 1920, 1080}, false, {100, 90, 1100, 790}},
      {"taskbar on the right", primary, {0, 0, 1880, 1080}, false, {100, 50, 1100, 750}},
      {"second monitor, taskbar at the top", second, {-1280, 40, 0, 1024}, false, {100, 90, 1100, 790}},
      {"second monitor, taskbar on its left", second, {-1240, 0, 0, 1024}, false, {140, 50, 1140, 750}},
      {"a tool window is already on screen", primary, {40, 40, 1920, 1080}, true, {100, 50, 1100, 750}},
  };
  for (const auto& c : cases) {
    const RECT got = normal_frame_on_screen(normal, c.monitor, c.work, c.tool_window);
    EXPECT_EQ(got.left, c.expected.left) << c.name;
    EXPECT_EQ(got.top, c.expected.top) << c.name;
    EXPECT_EQ(got.right, c.expected.right) << c.name;
    EXPECT_EQ(got.bottom, c.expected.bottom) << c.name;
  }
}

}  // namespace
}  // namespace orv::platform::win32
