// The mica backdrop: asked of DWM with the main-window backdrop type, taken
// where the system answers yes, and a refusal (Windows 10, the first
// Windows 11, Wine) leaves an opaque window that paints the theme itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "platform/win32/shell_backdrop_win32.hpp"

namespace orv::platform::win32 {
namespace {

struct AttributeCall {
  HWND window;
  DWORD attribute;
  int value;
  DWORD size;
};
std::vector<AttributeCall> g_calls;
HRESULT g_answer = S_OK;

HRESULT WINAPI recording_set_attribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  g_calls.push_back({window, attribute, size == sizeof(int) ? *static_cast<const int*>(value) : -1, size});
  return g_answer;
}

struct BackdropFixture : ::testing::Test {
  void SetUp() override {
    g_calls.clear();
    window = ::CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW, 0, 0, 420, 520, nullptr, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    use_window_attribute_function(nullptr);
    if (window) ::DestroyWindow(window);
  }
  HWND window = nullptr;
};

TEST_F(BackdropFixture, MicaIsAskedAsTheMainWindowBackdropAndTakenWhereTheSystemHasIt) {
  use_window_attribute_function(&recording_set_attribute);
  const struct {
    const char* system;
    HRESULT answer;
    bool active;
  } cases[] = {
      {"Windows 11 22H2", S_OK, true},
      {"Windows 10", E_INVALIDARG, false},
      {"no composition", HRESULT(0x80263001) /* DWM_E_COMPOSITIONDISABLED */, false},
  };
  for (const auto& c : cases) {
    g_calls.clear();
    g_answer = c.answer;
    EXPECT_EQ(apply_mica_backdrop(window), c.active) << c.system;
    ASSERT_EQ(g_calls.size(), 1u) << c.system;
    EXPECT_EQ(g_calls[0].window, window);
    EXPECT_EQ(g_calls[0].attribute, 38u);
    EXPECT_EQ(g_calls[0].value, 2);  // DWMSBT_MAINWINDOW
    EXPECT_EQ(g_calls[0].size, sizeof(int));
  }
  EXPECT_FALSE(apply_mica_backdrop(nullptr));
}

// The real DWM of this system: under Wine the attribute has no effect, and
// whatever it answers the window stays usable.
TEST_F(BackdropFixture, TheSystemsOwnAnswerIsTakenWithoutHarm) {
  const bool active = apply_mica_backdrop(window);
  RecordProperty("mica", active ? "taken" : "refused");
  ::ShowWindow(window, SW_SHOW);
  ::UpdateWindow(window);
  EXPECT_TRUE(::IsWindow(window));
  EXPECT_TRUE(::IsWindowVisible(window));
}

TEST(BackdropFill, BlackUnderTheMaterialElseTheThemesBackground) {
  EXPECT_EQ(backdrop_fill(true, false), RGB(0, 0, 0));
  EXPECT_EQ(backdrop_fill(true, true), RGB(0, 0, 0));
  EXPECT_EQ(backdrop_fill(false, false), RGB(255, 255, 255));
  EXPECT_EQ(backdrop_fill(false, true), RGB(10, 10, 10));
  // A high-contrast theme's window colour, under the backdrop or not, light or dark.
  for (bool backdrop : {false, true})
    for (bool dark : {false, true}) {
      EXPECT_EQ(backdrop_fill(backdrop, dark, RGB(255, 255, 255)), RGB(255, 255, 255)) << backdrop << dark;
      EXPECT_EQ(backdrop_fill(backdrop, dark, RGB(0, 0, 0)), RGB(0, 0, 0)) << backdrop << dark;
    }
}

}  // namespace
}  // namespace orv::platform::win32
