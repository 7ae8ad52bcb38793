// The Win32 tray under Wine: the real notification-area icon, driven through
// the window messages Windows sends it, with the program's own tray logic
// (menu, single and double clicks, the popup) on top.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/shell_tray_win32.hpp"
#include "platform/win32/shell_ui_win32.hpp"
#include "tray/tray.hpp"
#include "tray/tray_fixture.hpp"

namespace orv::platform::win32 {
namespace {

struct Win32TrayFixture : ::testing::Test {
  void SetUp() override {
    tray = make_win32_tray(fixture.shell);
    fixture.shell.services().tray = tray.get();
    main = fixture.shell.add_window("main");
  }

  // The tray's window on this thread (other test programs have their own).
  static HWND tray_window() {
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
          wchar_t name[64] = {};
          ::GetClassNameW(window, name, 64);
          if (std::wstring_view(name) != kTrayWindowClass) return TRUE;
          *reinterpret_cast<HWND*>(data) = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  }

  // What Windows sends for the icon numbered 1 (version 4 callbacks: the
  // pointer in wParam, the event and the icon's number in lParam).
  void send(UINT event, POINT at = {1700, 1050}) {
    ::SendMessageW(tray_window(), kTrayCallbackMessage, MAKEWPARAM(at.x, at.y), MAKELPARAM(event, 1));
  }
  void choose(size_t index) { ::SendMessageW(tray_window(), WM_COMMAND, MAKEWPARAM(kTrayFirstMenuCommand + index, 0), 0); }

  TrayFixture fixture;
  std::unique_ptr<TrayService> tray;
  std::shared_ptr<FakeWindow> main;
};

TrayDefinition recording_definition(std::vector<TrayIconEvent>& events, std::vector<std::string>& chosen) {
  TrayDefinition definition;
  definition.id = "main-tray";
  definition.icon = {2, 2, std::vector<uint8_t>(16, 255)};
  definition.tooltip = "Orvesta";
  definition.menu = {{"show", "Uygulamayı Aç"}, {"", "", true}, {"quit", "Çıkış"}};
  definition.on_event = [&](Shell&, const TrayIconEvent& event) { events.push_back(event); };
  definition.on_menu = [&](Shell&, const std::string& id) { chosen.push_back(id); };
  return definition;
}

TEST_F(Win32TrayFixture, WindowMessagesBecomeTrayEventsWithTheIconRectangle) {
  std::vector<TrayIconEvent> events;
  std::vector<std::string> chosen;
  ASSERT_TRUE(tray->create(recording_definition(events, chosen)));
  ASSERT_NE(tray_window(), nullptr);

  // Where Windows tells the icon's rectangle, that is the event's; Wine does
  // not implement Shell_NotifyIconGetRect, and the pointer stands in.
  NOTIFYICONIDENTIFIER identifier{sizeof(identifier), tray_window(), 1, {}};
  RECT rect{};
  const bool has_rect = SUCCEEDED(::Shell_NotifyIconGetRect(&identifier, &rect));

  const struct {
    UINT message;
    TrayEventKind kind;
    TrayButton button;
    bool up;
  } cases[] = {
      {WM_LBUTTONDOWN, TrayEventKind::Click, TrayButton::Left, false},
      {WM_LBUTTONUP, TrayEventKind::Click, TrayButton::Left, true},
      {WM_LBUTTONDBLCLK, TrayEventKind::DoubleClick, TrayButton::Left, true},
      {WM_RBUTTONDOWN, TrayEventKind::Click, TrayButton::Right, false},
      {WM_RBUTTONUP, TrayEventKind::Click, TrayButton::Right, true},
      {WM_RBUTTONDBLCLK, TrayEventKind::DoubleClick, TrayButton::Right, true},
      {WM_MBUTTONUP, TrayEventKind::Click, TrayButton::Middle, true},
      {WM_MOUSEMOVE, TrayEventKind::Move, TrayButton::Left, false},
  };
  for (const auto& c : cases) {
    events.clear();
    send(c.message, {1700, 1050});
    ASSERT_EQ(events.size(), 1u) << c.message;
    EXPECT_EQ(events[0].kind, c.kind) << c.message;
    EXPECT_EQ(events[0].button, c.button) << c.message;
    EXPECT_EQ(events[0].button_up, c.up) << c.message;
    EXPECT_TRUE(events[0].position.physical);
    if (has_rect) {
      EXPECT_EQ(events[0].position.x, rect.left);
      EXPECT_EQ(events[0].size.width, rect.right - rect.left);
    } else {
      EXPECT_EQ(events[0].position.x, 1700);
      EXPECT_EQ(events[0].position.y, 1050);
    }
  }
  // Another icon's number, or a message of no interest, reports nothing.
  events.clear();
  ::SendMessageW(tray_window(), kTrayCallbackMessage, 0, MAKELPARAM(WM_LBUTTONUP, 9));
  send(WM_KEYDOWN);
  EXPECT_TRUE(events.empty());
}

// A keyboard user selects the icon (Win+B, then the arrows) and presses
// Enter or space: NIN_KEYSELECT, or NIN_SELECT on its own. Both are the left
// click. With version 4 callbacks a mouse click's button-up is followed by a
// NIN_SELECT too, which is that same click and must not count twice.
TEST_F(Win32TrayFixture, KeyboardSelectionIsOneLeftClick) {
  std::vector<TrayIconEvent> events;
  std::vector<std::string> chosen;
  ASSERT_TRUE(tray->create(recording_definition(events, chosen)));

  const struct {
    const char* name;
    std::vector<UINT> messages;
    size_t left_clicks;  // left button-up clicks reported
  } cases[] = {
      {"Enter or space on the icon", {NIN_KEYSELECT}, 1},
      {"a selection on its own", {NIN_SELECT}, 1},
      {"a mouse click", {WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT}, 1},
      {"a mouse double click", {WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT, WM_LBUTTONDBLCLK, WM_LBUTTONUP, NIN_SELECT}, 2},
      {"a mouse click, then the keyboard", {WM_LBUTTONUP, NIN_SELECT, NIN_KEYSELECT}, 2},
      {"a mouse click, then a selection", {WM_LBUTTONUP, NIN_SELECT, NIN_SELECT}, 2},
  };
  for (const auto& c : cases) {
    events.clear();
    send(WM_MOUSEMOVE);  // no click pending from the case before
    for (UINT message : c.messages) send(message, {1700, 1050});
    size_t left_clicks = 0;
    for (const auto& event : events) {
      if (event.kind != TrayEventKind::Click || event.button != TrayButton::Left || !event.button_up) continue;
      ++left_clicks;
      EXPECT_TRUE(event.position.physical) << c.name;
    }
    EXPECT_EQ(left_clicks, c.left_clicks) << c.name;
  }
}

TEST_F(Win32TrayFixture, MenuCommandsReachTheHandlerWithTheItemsId) {
  std::vector<TrayIconEvent> events;
  std::vector<std::string> chosen;
  ASSERT_TRUE(tray->create(recording_definition(events, chosen)));
  choose(0);
  choose(1);  // the separator
  choose(2);
  choose(3);  // past the end
  EXPECT_EQ(chosen, (std::vector<std::string>{"show", "quit"}));
}

TEST_F(Win32TrayFixture, IconTooltipAndExistence) {
  std::vector<TrayIconEvent> events;
  std::vector<std::string> chosen;
  EXPECT_FALSE(tray->exists("main-tray"));
  ASSERT_TRUE(tray->create(recording_definition(events, chosen)));
  EXPECT_TRUE(tray->exists("main-tray"));
  EXPECT_FALSE(tray->create(recording_definition(events, chosen)));  // one icon per id
  EXPECT_TRUE(tray->set_icon("main-tray", {44, 44, std::vector<uint8_t>(44 * 44 * 4, 200)}));
  EXPECT_FALSE(tray->set_icon("main-tray", {44, 44, std::vector<uint8_t>(3, 0)}));
  EXPECT_TRUE(tray->set_tooltip("main-tray", "Orvesta\n3 yeni bildirim"));
  EXPECT_FALSE(tray->set_tooltip("other", "x"));
  EXPECT_FALSE(tray->exists("other"));
}

// The notification area holds 127 UTF-16 units of tooltip and the
// terminator; a longer text is cut there, never inside a surrogate pair.
TEST_F(Win32TrayFixture, TheTooltipIsCutToItsFieldAtACharacterBoundary) {
  std::vector<TrayIconEvent> events;
  std::vector<std::string> chosen;
  std::vector<std::pair<DWORD, std::wstring>> tips;  // what the icon was given, by message
  observe_notify_icon_calls([&](DWORD message, const NOTIFYICONDATAW& data, BOOL) {
    if ((message == NIM_ADD || message == NIM_MODIFY) && (data.uFlags & NIF_TIP)) tips.emplace_back(message, data.szTip);
  });
  const std::string camera = "\xF0\x9F\x93\xB7";  // outside the basic plane: two units
  const std::wstring camera_units = L"\U0001F4F7";
  auto definition = recording_definition(events, chosen);
  definition.tooltip = std::string(126, 'o') + camera;
  const bool created = bool(tray->create(definition));

  const struct {
    const char* name;
    std::string text;
    std::wstring tip;
  } cases[] = {
      {"short", "Orvesta\n3 yeni bildirim", L"Orvesta\n3 yeni bildirim"},
      {"too long", std::string(200, 'a'), std::wstring(127, L'a')},
      {"exactly the field", std::string(125, 'b') + camera, std::wstring(125, L'b') + camera_units},
      {"a pair across the cut", std::string(126, 'c') + camera + "son", std::wstring(126, L'c')},
  };
  for (const auto& c : cases) EXPECT_TRUE(tray->set_tooltip("main-tray", c.text)) << c.name;
  observe_notify_icon_calls({});

  ASSERT_TRUE(created);
  ASSERT_EQ(tips.size(), std::size(cases) + 1);
  EXPECT_EQ(tips[0].first, DWORD(NIM_ADD));
  EXPECT_EQ(tips[0].second, std::wstring(126, L'o'));  // the first tooltip is cut the same way
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(tips[i + 1].first, DWORD(NIM_MODIFY)) << cases[i].name;
    EXPECT_EQ(tips[i + 1].second, cases[i].tip) << cases[i].name;
  }
}

// The program's tray on the real icon: its menu and the click logic of
// single and double clicks, through the messages a user's clicks produce.
TEST_F(Win32TrayFixture, TheProgramsMenuThroughTheIcon) {
  ASSERT_TRUE(orv::tray::build_main_tray(fixture.shell));
  choose(1);  // "Ayarlar"
  EXPECT_EQ(main->operations(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  EXPECT_EQ(fixture.shell.emits_named("menu://settings").size(), 1u);
  choose(3);  // "Oturumu Kapat"
  EXPECT_EQ(fixture.shell.emits_named("tray-logout").size(), 1u);
  choose(5);  // "Çıkış"
  EXPECT_EQ(fixture.shell.exit_code(), std::optional<int>(0));
}

TEST_F(Win32TrayFixture, ADoubleClickOpensTheMainWindowAndASingleClickThePopup) {
  ASSERT_TRUE(orv::tray::build_main_tray(fixture.shell));
  // A real double click: down, up, double click, up.
  send(WM_LBUTTONDOWN);
  send(WM_LBUTTONUP);
  fixture.now += 120;
  send(WM_LBUTTONDBLCLK);
  send(WM_LBUTTONUP);
  fixture.run_pending();  // the first click's popup task finds its click taken
  EXPECT_EQ(main->operations(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  EXPECT_TRUE(fixture.shell.created_windows().empty());

  // Later, one click: the popup is made and placed at the icon.
  main->clear_operations();
  fixture.now += 5000;
  send(WM_LBUTTONDOWN);
  send(WM_LBUTTONUP);
  fixture.run_pending();
  EXPECT_TRUE(main->operations().empty());
  EXPECT_EQ(fixture.shell.created_windows(), std::vector<std::string>{"notifications"});
}

// The program's click logic behind the keyboard and behind the messages of
// version 4 callbacks, where every left button-up is followed by NIN_SELECT.
TEST(Win32TrayKeyboard, TheKeyboardOpensThePopupAndAMouseClickStaysOneClick) {
  const struct {
    const char* name;
    std::vector<UINT> messages;
    bool popup;
    bool main_window;
  } cases[] = {
      {"Enter or space", {NIN_KEYSELECT}, true, false},
      {"a selection", {NIN_SELECT}, true, false},
      {"a mouse click", {WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT}, true, false},
      {"a mouse double click", {WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT, WM_LBUTTONDBLCLK, WM_LBUTTONUP, NIN_SELECT},
       false, true},
  };
  for (const auto& c : cases) {
    TrayFixture fixture;
    auto tray = make_win32_tray(fixture.shell);
    fixture.shell.services().tray = tray.get();
    auto main = fixture.shell.add_window("main");
    ASSERT_TRUE(orv::tray::build_main_tray(fixture.shell));
    for (UINT message : c.messages) {
      ::SendMessageW(Win32TrayFixture::tray_window(), kTrayCallbackMessage, MAKEWPARAM(1700, 1050),
                     MAKELPARAM(message, 1));
      fixture.now += 60;
    }
    fixture.run_pending();
    EXPECT_EQ(fixture.shell.created_windows() == std::vector<std::string>{"notifications"}, c.popup) << c.name;
    EXPECT_EQ(main->operations() == (std::vector<std::string>{"show", "unminimize", "set_focus"}), c.main_window)
        << c.name;
  }
}

}  // namespace
}  // namespace orv::platform::win32
