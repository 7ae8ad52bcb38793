// The Win32 folder picker, message dialog and desktop notifications under
// Wine: the real system dialogs, pressed through the window messages a
// user's click produces (from a second thread while the UI thread runs the
// dialog's modal loop), and the tray balloon as it reaches Shell_NotifyIconW.
#include <gtest/gtest.h>

#include <objbase.h>
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop_dialogs.hpp"
#include "platform/win32/desktop_dialogs_win32.hpp"
#include "platform/win32/shell_tray_win32.hpp"
#include "platform/win32/shell_ui_win32.hpp"
#include "platform/win32/win32_support.hpp"
#include "tray/tray_fixture.hpp"

namespace orv::platform::win32 {
namespace {

constexpr auto kPatience = std::chrono::seconds(60);  // only keeps a broken run from hanging

// Pumps the UI thread's messages until `done` holds.
bool pump_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG message;
    if (::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0)
      while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
      }
  }
  return true;
}

std::wstring window_text(HWND window) {
  wchar_t text[512] = {};
  ::GetWindowTextW(window, text, 512);
  return text;
}
std::wstring class_of(HWND window) {
  wchar_t name[128] = {};
  ::GetClassNameW(window, name, 128);
  return name;
}

// A visible top-level window of this process with the title `title`.
HWND find_dialog(const std::wstring& title) {
  struct Search {
    const std::wstring* title;
    HWND found = nullptr;
  } search{&title, nullptr};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        if (process != ::GetCurrentProcessId() || !::IsWindowVisible(window) || window_text(window) != *s->title)
          return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> children_of_class(HWND parent, const std::wstring& name) {
  struct Search {
    const std::wstring* name;
    std::vector<HWND> found;
  } search{&name, {}};
  ::EnumChildWindows(
      parent,
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (_wcsicmp(class_of(window).c_str(), s->name->c_str()) == 0) s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// What a click on the button does: its command to the dialog.
void click(HWND dialog, HWND button) {
  ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// Plays the user: waits on its own thread for the dialog titled `title` to
// show, then acts on it. The UI thread meanwhile runs the dialog.
class User {
 public:
  User(std::wstring title, std::function<void(HWND)> act)
      : thread_([this, title = std::move(title), act = std::move(act)] {
          const auto deadline = std::chrono::steady_clock::now() + kPatience;
          HWND dialog = nullptr;
          while (!(dialog = find_dialog(title)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          if (!dialog) return;
          found_ = true;
          act(dialog);
        }) {}
  ~User() {
    if (thread_.joinable()) thread_.join();
  }
  bool found() {
    if (thread_.joinable()) thread_.join();
    return found_;
  }

 private:
  std::atomic<bool> found_{false};
  std::thread thread_;
};

// The item dialog starts in the profile's desktop folder, and Wine's crashes
// (a null read inside CoCreateInstance) where there is none. In a Wine prefix
// the profile's folders are links into the HOME of the session that made the
// prefix: a prefix kept from a test session whose private HOME is gone has
// none. Checked first, so that such a prefix fails with a reason.
::testing::AssertionResult desktop_folder_is_there() {
  IShellFolder* desktop = nullptr;
  const HRESULT result = ::SHGetDesktopFolder(&desktop);
  if (desktop) desktop->Release();
  if (SUCCEEDED(result) && desktop) return ::testing::AssertionSuccess();
  PWSTR path = nullptr;
  std::string where = "(no path)";
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_DONT_VERIFY, nullptr, &path))) where = narrow(path);
  ::CoTaskMemFree(path);
  char code[16];
  std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(result));
  return ::testing::AssertionFailure() << "the profile's desktop folder " << where << " cannot be opened (" << code
                                       << "); the folder picker cannot start without it";
}

struct DialogsFixture : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(init_ui_thread());
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    dialogs = make_dialogs();
    ASSERT_TRUE(dialogs);
    owner = ::CreateWindowExW(0, L"STATIC", L"Orvesta", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420, 520, nullptr,
                              nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    ::SetActiveWindow(owner);
  }
  void TearDown() override {
    if (owner) ::DestroyWindow(owner);
  }

  std::optional<Result<std::optional<std::string>>> pick(const std::string& title) {
    std::optional<Result<std::optional<std::string>>> answer;
    dialogs->pick_folder(title, [&](Result<std::optional<std::string>> chosen) { answer = std::move(chosen); });
    // Never inside the caller: the dialog runs from the message loop.
    EXPECT_FALSE(answer.has_value());
    pump_until([&] { return answer.has_value(); });
    return answer;
  }
  std::optional<Result<std::string>> ask(const MessageDialogOptions& options) {
    std::optional<Result<std::string>> answer;
    dialogs->message(options, [&](Result<std::string> pressed) { answer = std::move(pressed); });
    EXPECT_FALSE(answer.has_value());
    pump_until([&] { return answer.has_value(); });
    return answer;
  }

  std::unique_ptr<Dialogs> dialogs;
  HWND owner = nullptr;
};

TEST_F(DialogsFixture, CancellingTheFolderPickerGivesNoFolder) {
  ASSERT_TRUE(desktop_folder_is_there());
  HWND seen_owner = nullptr;
  User user(L"Klasör seçin", [&](HWND dialog) {
    seen_owner = ::GetWindow(dialog, GW_OWNER);
    ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  // The page of `owner` asks while another window of the program is active.
  HWND other = ::CreateWindowExW(0, L"STATIC", L"Bildirimler", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500, 0, 380, 500,
                                 nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ::SetActiveWindow(other);
  std::optional<Result<std::optional<std::string>>> answer;
  {
    CallingWindowScope calling(owner);
    answer = pick("Klasör seçin");
  }
  ::DestroyWindow(other);
  ASSERT_TRUE(user.found()) << "no dialog titled as asked";
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(*answer) << answer->error();
  EXPECT_EQ(**answer, std::nullopt);
  EXPECT_EQ(seen_owner, owner);  // modal to the window whose page asked
}

TEST_F(DialogsFixture, TheFolderTypedAndConfirmedIsTheAnswer) {
  ASSERT_TRUE(desktop_folder_is_there());
  const auto folder = std::filesystem::temp_directory_path() / L"orv-picker-Günlük";
  std::filesystem::create_directories(folder);
  User user(L"Yedek klasörü", [&](HWND dialog) {
    // The picker's name field takes a full path, as a user may type one.
    for (HWND edit : children_of_class(dialog, L"Edit"))
      if (::IsWindowVisible(edit)) ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
    click(dialog, ::GetDlgItem(dialog, IDOK));
  });
  auto answer = pick("Yedek klasörü");
  ASSERT_TRUE(user.found());
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(*answer) << answer->error();
  ASSERT_TRUE(answer->value().has_value());
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(widen(***answer)), folder)) << ***answer;
  std::filesystem::remove(folder);
}

// The program's own manifest (comctl32 6), as orvesta.exe runs with it.
struct ProgramManifest {
  ProgramManifest() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring program = (std::filesystem::path(path).parent_path() / "orvesta.exe").wstring();
    ACTCTXW request{};
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = program.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    context = ::CreateActCtxW(&request);
    if (context != INVALID_HANDLE_VALUE) active = ::ActivateActCtx(context, &cookie) != FALSE;
  }
  ~ProgramManifest() {
    if (active) ::DeactivateActCtx(0, cookie);
    if (context != INVALID_HANDLE_VALUE) ::ReleaseActCtx(context);
  }
  HANDLE context = INVALID_HANDLE_VALUE;
  ULONG_PTR cookie = 0;
  bool active = false;
};

MessageDialogOptions removal_question() {
  MessageDialogOptions options;
  options.title = "Kartı çıkar";
  options.message = "Kopyalanan dosyalar karttan silinsin mi?";
  options.kind = "warning";
  options.ok_label = "Sil";
  options.cancel_label = "Vazgeç";
  return options;
}

TEST_F(DialogsFixture, TheMessageDialogShowsTheCallersLabelsAndAnswersWithThePressedOne) {
  ProgramManifest manifest;
  ASSERT_TRUE(manifest.active) << last_error_text();
  const struct {
    const char* name;
    std::function<void(HWND)> press;
    std::string expected;
  } cases[] = {
      {"OK button", [](HWND dialog) {
         for (HWND button : children_of_class(dialog, L"Button"))
           if (window_text(button) == L"Sil") click(dialog, button);
       }, "Sil"},
      {"cancel button", [](HWND dialog) {
         for (HWND button : children_of_class(dialog, L"Button"))
           if (window_text(button) == L"Vazgeç") click(dialog, button);
       }, "Vazgeç"},
      {"close box", [](HWND dialog) { ::PostMessageW(dialog, WM_CLOSE, 0, 0); }, "Vazgeç"},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> labels;
    User user(L"Kartı çıkar", [&](HWND dialog) {
      for (HWND button : children_of_class(dialog, L"Button"))
        if (::IsWindowVisible(button)) labels.push_back(window_text(button));
      c.press(dialog);
    });
    auto answer = ask(removal_question());
    ASSERT_TRUE(user.found()) << c.name;
    ASSERT_TRUE(answer.has_value()) << c.name;
    ASSERT_TRUE(*answer) << c.name << ": " << answer->error();
    EXPECT_EQ(**answer, c.expected) << c.name;
    EXPECT_NE(std::find(labels.begin(), labels.end(), L"Sil"), labels.end()) << c.name;
    EXPECT_NE(std::find(labels.begin(), labels.end(), L"Vazgeç"), labels.end()) << c.name;
  }
}

TEST_F(DialogsFixture, AMessageWithoutCancelHasOneButtonAndAlwaysAnswersItsLabel) {
  ProgramManifest manifest;
  MessageDialogOptions options;
  options.title = "Bilgi";
  options.message = "Kopyalama bitti.";
  options.ok_label = "Tamam";
  for (bool close_box : {false, true}) {
    User user(L"Bilgi", [&](HWND dialog) {
      if (close_box) return (void)::PostMessageW(dialog, WM_CLOSE, 0, 0);
      for (HWND button : children_of_class(dialog, L"Button"))
        if (window_text(button) == L"Tamam") click(dialog, button);
    });
    auto answer = ask(options);
    ASSERT_TRUE(user.found());
    ASSERT_TRUE(answer.has_value() && *answer);
    EXPECT_EQ(**answer, "Tamam") << close_box;
  }
}

// Without comctl32 6 the system's message box stands in; its OK and Cancel
// still answer with the caller's labels.
TEST_F(DialogsFixture, TheMessageBoxStandInAnswersWithTheCallersLabels) {
  for (int button : {IDOK, IDCANCEL}) {
    User user(L"Kartı çıkar", [&](HWND dialog) { click(dialog, ::GetDlgItem(dialog, button)); });
    auto answer = message_box_now(owner, removal_question());
    ASSERT_TRUE(user.found());
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, button == IDOK ? "Sil" : "Vazgeç");
  }
}

// Outside a page's request (or once its window is gone) the active window does.
TEST(DialogOwner, TheActiveWindowOwnsTheDialog) {
  ASSERT_TRUE(init_ui_thread());
  HWND window = ::CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                  nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  ::SetActiveWindow(window);
  EXPECT_EQ(dialog_owner(), window);
  ::DestroyWindow(window);
}

// ---- desktop notifications -------------------------------------------------

struct BalloonFixture : ::testing::Test {
  void SetUp() override {
    tray = make_win32_tray(fixture.shell);
    fixture.shell.services().tray = tray.get();
    auto service = make_notification_service("Orvesta");
    ASSERT_TRUE(service) << service.error();
    notifications = std::move(*service);
    observe_notify_icon_calls([this](DWORD message, const NOTIFYICONDATAW& data, BOOL answer) {
      if (message == NIM_MODIFY && (data.uFlags & NIF_INFO)) balloons.push_back({data, answer});
    });
  }
  void TearDown() override { observe_notify_icon_calls({}); }

  Status make_icon() {
    TrayDefinition definition;
    definition.id = "main-tray";
    definition.icon = {2, 2, std::vector<uint8_t>(16, 255)};
    definition.tooltip = "Orvesta";
    return tray->create(definition);
  }

  struct Balloon {
    NOTIFYICONDATAW data;
    BOOL answer;
  };
  TrayFixture fixture;
  std::unique_ptr<TrayService> tray;
  std::unique_ptr<NotificationService> notifications;
  std::vector<Balloon> balloons;
};

TEST_F(BalloonFixture, WithoutATrayIconThereIsNoPermissionAndNothingIsShown) {
  EXPECT_EQ(notifications->permission(), NotificationPermission::Denied);
  EXPECT_EQ(notifications->request_permission(), NotificationPermission::Denied);
  auto shown = notifications->show("Yeni görev", "Rapor hazır", "Default");
  EXPECT_FALSE(shown);
  EXPECT_TRUE(balloons.empty());
}

TEST_F(BalloonFixture, ANotificationIsTheIconsBalloonWithItsTextsAndNoSystemSound) {
  ASSERT_TRUE(make_icon());
  EXPECT_EQ(notifications->permission(), NotificationPermission::Granted);
  EXPECT_EQ(notifications->request_permission(), NotificationPermission::Granted);

  ASSERT_TRUE(notifications->show("Yeni görev: Çekim planı", "Şule Öztürk size bir görev atadı", "Default"));
  ASSERT_EQ(balloons.size(), 1u);
  const auto& balloon = balloons[0];
  EXPECT_TRUE(balloon.answer) << "the notification area refused the balloon";
  EXPECT_EQ(balloon.data.uID, 1u);
  EXPECT_EQ(std::wstring(balloon.data.szInfoTitle), L"Yeni görev: Çekim planı");
  EXPECT_EQ(std::wstring(balloon.data.szInfo), L"Şule Öztürk size bir görev atadı");
  EXPECT_TRUE(balloon.data.dwInfoFlags & NIIF_USER);
  EXPECT_TRUE(balloon.data.dwInfoFlags & NIIF_NOSOUND);  // the named sound is played beside it
  EXPECT_NE(balloon.data.hBalloonIcon, nullptr);
}

TEST_F(BalloonFixture, LongTextsAreCutToTheBalloonsFieldsAndAnEmptyBodyStillShows) {
  ASSERT_TRUE(make_icon());
  std::string long_title(100, 'a');
  // A character outside the basic plane (two UTF-16 units) right at the cut.
  std::string long_body = std::string(253, 'b') + "\xF0\x9F\x93\xB7" + "son";
  ASSERT_TRUE(notifications->show(long_title, long_body, std::nullopt));
  ASSERT_TRUE(notifications->show("7 yeni bildiriminiz var", "", std::nullopt));
  ASSERT_EQ(balloons.size(), 2u);

  const std::wstring title = balloons[0].data.szInfoTitle, body = balloons[0].data.szInfo;
  EXPECT_EQ(title, std::wstring(62, L'a') + L"\u2026");
  EXPECT_EQ(body, std::wstring(253, L'b') + L"\u2026");  // the pair is not split
  // An empty text would remove the balloon instead of showing the title.
  EXPECT_EQ(std::wstring(balloons[1].data.szInfo), L" ");
  EXPECT_EQ(std::wstring(balloons[1].data.szInfoTitle), L"7 yeni bildiriminiz var");
}

TEST(NotificationSound, NamesBecomeSoundSchemeEvents) {
  const struct {
    std::optional<std::string> name;
    std::optional<std::wstring> alias;
  } cases[] = {
      {"Default", L"Notification.Default"},
      {"ms-winsoundevent:Notification.IM", L"Notification.IM"},
      {"SystemAsterisk", L"SystemAsterisk"},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
      {"ms-winsoundevent:", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(notification_sound_alias(c.name), c.alias) << c.name.value_or("(none)");
}

}  // namespace
}  // namespace orv::platform::win32
