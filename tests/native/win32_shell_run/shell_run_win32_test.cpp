// The whole Win32 shell run against the stand-in WebView2 runtime: this test
// program is built into the stand-in's folder, so the shell finds the
// stand-in as the WebView2Loader.dll beside it, exactly as orvesta.exe finds
// the real loader. A thread plays the page (through the stand-in's test
// exports, on the UI thread) while the shell's loop runs.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "file_ops/copy_flags.hpp"
#include "file_ops/session_end.hpp"
#include "shell/bridge.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/desktop_status.hpp"
#include "platform/win32/shell_backdrop_win32.hpp"
#include "platform/win32/shell_session_win32.hpp"
#include "platform/win32/shell_tray_win32.hpp"
#include "platform/win32/shell_ui_win32.hpp"
#include "platform/win32/win32_support.hpp"
#include "shell/window_state.hpp"

namespace orv::platform {
namespace {

using win32::narrow;
using win32::on_ui;
using win32::widen;

constexpr const char* kArguments = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
constexpr const char* kPolicy = "default-src 'self'";
constexpr const char* kOrigin = "http://orvesta.localhost";

template <class F>
F standin(const char* name) {
  HMODULE module = ::GetModuleHandleW(L"WebView2Loader.dll");
  return module ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}
std::vector<std::string> standin_list(const wchar_t* list) {
  std::vector<std::string> entries;
  auto size = standin<int (*)(const wchar_t*)>("standin_list_size");
  auto entry = standin<size_t (*)(const wchar_t*, int, wchar_t*, size_t)>("standin_list_entry");
  if (!size || !entry) return entries;
  for (int i = 0; i < size(list); ++i) {
    std::wstring text(entry(list, i, nullptr, 0) + 1, L'\0');
    entry(list, i, text.data(), text.size());
    entries.push_back(narrow(text.c_str()));
  }
  return entries;
}
std::string standin_source() {
  auto source = standin<int (*)(wchar_t*, size_t)>("standin_source");
  wchar_t buffer[512] = {};
  if (!source || source(buffer, 512) < 0) return {};
  return narrow(buffer);
}
void page_message(const std::string& text) {
  standin<void (*)(const wchar_t*, const wchar_t*, int)>("standin_web_message")(
      widen(std::string(kOrigin) + "/index.html").c_str(), widen(text).c_str(), 1);
}
bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

WindowDefinition main_window() {
  WindowDefinition main;
  main.label = "main";
  main.title = "Orvesta";
  main.width = 420;
  main.height = 520;
  main.min_width = 420;
  main.min_height = 520;
  main.center = true;
  main.visible = false;
  main.transparent = true;
  main.effects = {"mica"};
  main.additional_browser_args = kArguments;
  return main;
}

// The backdrop requests the shell makes, answered as Windows 11 22H2 does.
struct BackdropRequest {
  HWND window;
  DWORD attribute;
  int value;
};
std::vector<BackdropRequest> g_backdrop_requests;
HRESULT WINAPI record_backdrop(HWND window, DWORD attribute, LPCVOID value, DWORD) {
  g_backdrop_requests.push_back({window, attribute, *static_cast<const int*>(value)});
  return S_OK;
}

// What the page-playing thread saw, checked once the loop has ended.
struct Seen {
  bool view_ready = false;
  std::string arguments;
  std::optional<PhysicalSize> main_size;
  std::optional<bool> main_visible;
  std::string frame_key;
  std::vector<std::string> executed;
  bool closed_main_survives = false;
  bool notifications_made = false;
  std::string headers;
  long long main_background = -1;
  HWND main_window = nullptr;
};

TEST(Win32ShellRun, TheShellHostsTheViewsAndCarriesTheBridge) {
  AppContext context;
  context.identity = {"Orvesta", "1.1.0", "com.quillfen.mirvane.shelltest"};
  context.windows = {main_window()};
  context.assets.get = [](std::string_view path) -> std::optional<std::vector<uint8_t>> {
    if (path == "/index.html") return std::vector<uint8_t>{'<', 'p', '>'};
    return std::nullopt;
  };
  context.assets.html_policy = [](std::string_view) { return std::string(kPolicy); };

  DesktopShellParts parts;
  parts.setup.invoke_handler = [](Shell&, InvokeRequest& request) {
    if (request.command != "get_settings") return false;
    request.responder.resolve(Json{{"auto_start", false}});
    return true;
  };
  parts.permission_check = [](std::string_view, std::string_view) -> std::optional<std::string> { return std::nullopt; };
  // As the program does: closing a window hides it.
  parts.setup.window_event_handler = [](Window& window, WindowEvent& event) {
    if (event.kind != WindowEventKind::CloseRequested) return;
    event.prevent_close = true;
    window.hide();
  };

  Seen seen;
  std::thread page;
  parts.setup.setup = [&](Shell& shell) {
    page = std::thread([&seen, &shell] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (std::chrono::steady_clock::now() < deadline) {
        if (on_ui([] { return standin_source() == std::string(kOrigin) + "/index.html"; })) {
          seen.view_ready = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (seen.view_ready) {
        auto main = shell.window("main");
        if (auto size = main->inner_size()) seen.main_size = *size;
        if (auto visible = main->is_visible()) seen.main_visible = *visible;
        on_ui([&] {
          wchar_t arguments[512] = {};
          standin<size_t (*)(wchar_t*, size_t)>("standin_browser_arguments")(arguments, 512);
          seen.arguments = narrow(arguments);
          std::smatch match;
          const auto scripts = standin_list(L"document_scripts");
          if (!scripts.empty() && std::regex_search(scripts[0], match, std::regex("const key = \"([^\"]+)\"")))
            seen.frame_key = match[1];
          page_message(R"({"key":")" + seen.frame_key + R"(","id":3,"cmd":"get_settings","args":{}})");
          page_message(R"({"key":")" + seen.frame_key + R"(","id":4,"cmd":"nope","args":{}})");
          page_message(R"({"key":"not-the-key","id":5,"cmd":"get_settings","args":{}})");
          wchar_t headers[2048] = {};
          char body[16];
          size_t body_size = 0;
          standin<int (*)(const wchar_t*, wchar_t*, size_t, char*, size_t, size_t*)>("standin_fetch")(
              widen(std::string(kOrigin) + "/").c_str(), headers, 2048, body, sizeof body, &body_size);
          seen.headers = narrow(headers);
          seen.main_background = standin<long long (*)()>("standin_background")();
          seen.main_window = ::FindWindowW(win32::kShellWindowClass, L"Orvesta");
        });
        shell.emit("navigate", Json("/media"));
        main->close();
        seen.closed_main_survives = shell.window("main") != nullptr;
        // Emits from other threads reach the page through the UI thread: read
        // what ran only after everything posted before has run.
        on_ui([&] { seen.executed = standin_list(L"executed_scripts"); });
        WindowDefinition popup;
        popup.label = "notifications";
        popup.title = "Bildirimler";
        popup.width = 380;
        popup.height = 500;
        popup.visible = false;
        popup.decorations = false;
        popup.create_at_startup = false;
        popup.transparent = true;  // as the program's popup: transparent, without an effect
        seen.notifications_made = bool(shell.create_window(popup)) && shell.window("notifications") != nullptr;
      }
      shell.request_exit(7);
    });
  };

  g_backdrop_requests.clear();
  win32::use_window_attribute_function(&record_backdrop);
  auto code = run_desktop_shell(std::move(context), std::move(parts), {});
  win32::use_window_attribute_function(nullptr);
  if (page.joinable()) page.join();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 7);
  ASSERT_TRUE(seen.view_ready);
  EXPECT_EQ(seen.arguments, kArguments);
  ASSERT_TRUE(seen.main_size);
  EXPECT_EQ(seen.main_size->width, 420u);  // 96 dpi under Xvfb: logical = physical
  EXPECT_EQ(seen.main_size->height, 520u);
  EXPECT_EQ(seen.main_visible, std::optional<bool>(false));
  EXPECT_FALSE(seen.frame_key.empty());
  EXPECT_TRUE(contains(seen.executed, bridge_reply_script(3, true, Json{{"auto_start", false}})));
  EXPECT_TRUE(contains(seen.executed, bridge_reply_script(4, false, Json("Command nope not found"))));
  for (const auto& script : seen.executed) EXPECT_EQ(script.find("__resolve(5,"), std::string::npos) << script;
  EXPECT_TRUE(contains(seen.executed, bridge_event_script("navigate", Json("/media"))));
  EXPECT_NE(seen.headers.find(std::string("Content-Security-Policy: ") + kPolicy), std::string::npos) << seen.headers;
  EXPECT_TRUE(seen.closed_main_survives);
  EXPECT_TRUE(seen.notifications_made);
  // Mica for the main window only (the popup names no effect), and a view
  // that draws nothing under the page.
  ASSERT_EQ(g_backdrop_requests.size(), 1u);
  EXPECT_EQ(g_backdrop_requests[0].window, seen.main_window);
  EXPECT_EQ(g_backdrop_requests[0].attribute, 38u);
  EXPECT_EQ(g_backdrop_requests[0].value, 2);
  EXPECT_EQ(seen.main_background, 0x00000000);
}

// Every way the program ends takes its tray icon out of the notification
// area first: the system keeps a dead icon there otherwise. Quit and the
// update's hand-over ask the shell to exit from within its loop; a start-up
// that fails returns before the loop runs.
TEST(Win32ShellRun, TheTrayIconIsRemovedOnEveryWayOut) {
  struct Case {
    const char* name;
    bool fail_start;
  };
  for (const Case c : {Case{"exit asked from the loop", false}, Case{"a start-up that fails", true}}) {
    AppContext context;
    context.identity = {"Orvesta", "1.1.0", "com.quillfen.mirvane.shelltest"};
    DesktopShellParts parts;
    parts.permission_check = [](std::string_view, std::string_view) -> std::optional<std::string> { return std::nullopt; };

    std::unique_ptr<TrayService> tray;  // the program keeps its tray until the process ends
    std::vector<std::pair<DWORD, UINT>> calls;  // message, icon number
    auto make_icon = [&tray, &calls](Shell& shell) -> Status {
      tray = make_tray_service(shell);
      win32::observe_notify_icon_calls(
          [&calls](DWORD message, const NOTIFYICONDATAW& data, BOOL) { calls.emplace_back(message, data.uID); });
      TrayDefinition definition;
      definition.id = "main-tray";
      definition.icon = {2, 2, std::vector<uint8_t>(16, 255)};
      definition.tooltip = "Orvesta";
      return tray->create(definition);
    };
    Status made = fail("the tray icon was never made");
    if (c.fail_start) {
      parts.setup.services = {{"tray", [&](Shell& shell) { return made = make_icon(shell); }},
                              {"dialogs", [](Shell&) -> Status { return fail("no dialogs today"); }}};
    } else {
      parts.setup.setup = [&](Shell& shell) {
        made = make_icon(shell);
        shell.request_exit(0);  // as the tray's quit item and the update's hand-over do
      };
    }

    auto code = run_desktop_shell(std::move(context), std::move(parts), {});
    EXPECT_EQ(bool(code), !c.fail_start) << c.name;
    ASSERT_TRUE(made) << c.name << ": " << made.error();
    const bool added = std::find(calls.begin(), calls.end(), std::pair<DWORD, UINT>(NIM_ADD, 1)) != calls.end();
    const bool removed = std::find(calls.begin(), calls.end(), std::pair<DWORD, UINT>(NIM_DELETE, 1)) != calls.end();
    EXPECT_TRUE(added) << c.name;
    EXPECT_TRUE(removed) << c.name << ": the icon stays in the notification area";
    win32::observe_notify_icon_calls(nullptr);
  }
}

// The program's window-state service: the tracker follows the windows and
// writes the file whenever the shell saves the state.
struct Saver : WindowObserver {
  explicit Saver(std::filesystem::path file) : tracker(std::move(file), {"notifications"}) {}
  void on_window_created(Window& window) override { tracker.on_window_created(window); }
  void on_window_moved(Window& window) override { tracker.on_window_moved(window); }
  void on_exit(const std::vector<std::shared_ptr<Window>>& windows) override {
    saved = tracker.save(windows);
    ++saves;
  }
  WindowStateTracker tracker;
  Status saved = fail("the state was never saved");
  std::atomic<int> saves{0};
};

// A minimized window reports a small frame parked at -32000,-32000 and "not
// maximized": quitting then must save the frame it comes back to instead.
TEST(Win32ShellRun, QuittingWhileMinimizedSavesTheNormalPlace) {
  struct Case {
    const char* name;
    bool maximized_first;
  };
  for (const Case c : {Case{"minimized from its normal frame", false}, Case{"minimized from maximized", true}}) {
    SCOPED_TRACE(c.name);
    const auto folder = std::filesystem::temp_directory_path() / ("orv-minimized-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::remove_all(folder);
    const auto file = folder / ".window-state.json";
    AppContext context;
    context.identity = {"Orvesta", "1.1.0", "com.quillfen.mirvane.shelltest"};
    WindowDefinition main = main_window();
    main.min_width = main.min_height = std::nullopt;
    context.windows = {main};
    context.assets.get = [](std::string_view) -> std::optional<std::vector<uint8_t>> { return std::nullopt; };
    context.assets.html_policy = [](std::string_view) { return std::string(kPolicy); };

    auto saver = std::make_shared<Saver>(file);
    DesktopShellParts parts;
    parts.permission_check = [](std::string_view, std::string_view) -> std::optional<std::string> { return std::nullopt; };
    parts.setup.services = {{"window state", [saver](Shell& shell) -> Status {
                               shell.add_window_observer(saver);
                               return {};
                             }}};
    std::thread player;
    bool minimized = false;
    parts.setup.setup = [&](Shell& shell) {
      player = std::thread([&] {
        // The window joins the registry once its view can take events.
        decltype(shell.window("main")) window;
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             !(window = shell.window("main")) && std::chrono::steady_clock::now() < deadline;)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!window) {
          shell.request_exit(0);
          return;
        }
        (void)window->show();
        (void)window->set_outer_size({700, 500});
        (void)window->set_position({130, 90});
        // Wine without a window manager may undo a state change when a late
        // notice of the one before arrives, so each request is made again
        // until the window has reported the state for a while (each phase
        // bounded on its own).
        const auto until_settled = [](auto request, auto reported) {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          auto asked = std::chrono::steady_clock::time_point{};
          std::optional<std::chrono::steady_clock::time_point> since;
          while (std::chrono::steady_clock::now() < deadline) {
            const auto now = std::chrono::steady_clock::now();
            auto answer = reported();
            if (answer && *answer) {
              if (!since) since = now;
              if (now - *since >= std::chrono::milliseconds(300)) return true;
            } else {
              since.reset();
              if (now - asked > std::chrono::milliseconds(500)) {
                request();
                asked = now;
              }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
          return false;
        };
        if (c.maximized_first)
          (void)until_settled([&] { (void)window->maximize(); }, [&] { return window->is_maximized(); });
        minimized = until_settled([&] { (void)window->minimize(); }, [&] { return window->is_minimized(); });
        shell.request_exit(0);
      });
    };
    auto code = run_desktop_shell(std::move(context), std::move(parts), {});
    if (player.joinable()) player.join();
    ASSERT_TRUE(code) << code.error();
    ASSERT_TRUE(minimized) << "the window never reported itself minimized";
    ASSERT_TRUE(saver->saved) << saver->saved.error();
    const auto states = read_window_state_file(file);
    ASSERT_EQ(states.size(), 1u);
    const WindowStateRecord& record = states[0].second;
    EXPECT_EQ(record.width, 700u);
    EXPECT_EQ(record.height, 500u);
    EXPECT_EQ(record.x, 130);
    EXPECT_EQ(record.y, 90);
    EXPECT_EQ(record.maximized, c.maximized_first);
    std::filesystem::remove_all(folder);
  }
}

// Signing out while a card transfer runs: the session's end is held with the
// reason the user sees; when it ends anyway the transfer is cancelled and
// waited for, the state saved and the tray icon taken away. Wine's
// ShutdownBlockReasonCreate does nothing, so the calls are watched.
TEST(Win32ShellRun, TheEndOfTheSessionWaitsForATransferThenStopsItAndSavesTheState) {
  const auto folder = std::filesystem::temp_directory_path() / ("orv-session-end-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::remove_all(folder);
  const auto file = folder / ".window-state.json";
  AppContext context;
  context.identity = {"Orvesta", "1.1.0", "com.quillfen.mirvane.shelltest"};
  WindowDefinition main = main_window();
  main.title = "Orvesta oturum";
  context.windows = {main};
  context.assets.get = [](std::string_view) -> std::optional<std::vector<uint8_t>> { return std::nullopt; };
  context.assets.html_policy = [](std::string_view) { return std::string(kPolicy); };

  auto saver = std::make_shared<Saver>(file);
  std::unique_ptr<TrayService> tray;
  // Written on the UI thread, read by the player while the loop runs.
  std::mutex calls_mutex;
  std::vector<std::pair<DWORD, UINT>> icon_calls;
  std::vector<std::pair<HWND, std::optional<std::wstring>>> block_calls;
  DesktopShellParts parts;
  parts.permission_check = [](std::string_view, std::string_view) -> std::optional<std::string> { return std::nullopt; };
  parts.setup.services = {{"window state", [saver](Shell& shell) -> Status {
                             shell.add_window_observer(saver);
                             return {};
                           }}};
  // As the program wires them.
  parts.setup.session_end_blocker = file_ops::session_end_block_reason;
  parts.setup.session_ending = [] { (void)file_ops::stop_transfer_for_session_end(); };

  // A transfer as the copy command runs one: the flag held until it sees the
  // cancel, then a moment more to finish the file at hand.
  file_ops::COPY_CANCELLED = false;
  std::atomic<bool> transfer_running{false}, cancel_seen{false};
  std::thread transfer([&] {
    file_ops::TransferGuard guard;
    if (!guard.take()) return;
    transfer_running = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!file_ops::copy_cancelled() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cancel_seen = file_ops::copy_cancelled();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  });

  LRESULT query_answer = -1;
  bool query_answered = false, end_answered = false;
  bool held_during_query = false, running_after_end = true, icon_removed_at_end = false;
  int saves_before_end = -1, saves_after_end = -1;
  std::vector<std::pair<HWND, std::optional<std::wstring>>> blocks_at_end;
  HWND main_hwnd = nullptr;
  std::thread player;
  parts.setup.setup = [&](Shell& shell) {
    tray = make_tray_service(shell);
    win32::observe_notify_icon_calls([&](DWORD message, const NOTIFYICONDATAW& data, BOOL) {
      std::lock_guard lock(calls_mutex);
      icon_calls.emplace_back(message, data.uID);
    });
    win32::observe_shutdown_block_calls([&](HWND window, const std::optional<std::wstring>& reason) {
      std::lock_guard lock(calls_mutex);
      block_calls.emplace_back(window, reason);
    });
    TrayDefinition definition;
    definition.id = "main-tray";
    definition.icon = {2, 2, std::vector<uint8_t>(16, 255)};
    definition.tooltip = "Orvesta";
    (void)tray->create(definition);
    player = std::thread([&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!transfer_running && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      HWND window = main_hwnd = ::FindWindowW(win32::kShellWindowClass, L"Orvesta oturum");
      DWORD_PTR answer = 0;
      query_answered = ::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK, 5000,
                                             &answer) != 0;
      query_answer = LRESULT(answer);
      held_during_query = transfer_running && !file_ops::copy_cancelled();
      saves_before_end = saver->saves;
      // The user chose to sign out anyway.
      end_answered = ::SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 10000,
                                           &answer) != 0;
      running_after_end = file_ops::COPY_IN_PROGRESS.load();
      saves_after_end = saver->saves;
      {
        std::lock_guard lock(calls_mutex);
        icon_removed_at_end =
            std::find(icon_calls.begin(), icon_calls.end(), std::pair<DWORD, UINT>(NIM_DELETE, 1)) != icon_calls.end();
        blocks_at_end = block_calls;
      }
      shell.request_exit(0);
    });
  };

  auto code = run_desktop_shell(std::move(context), std::move(parts), {});
  if (player.joinable()) player.join();
  file_ops::COPY_CANCELLED = true;  // a transfer left waiting ends now
  transfer.join();
  file_ops::COPY_CANCELLED = false;
  win32::observe_notify_icon_calls(nullptr);
  win32::observe_shutdown_block_calls(nullptr);
  ASSERT_TRUE(code) << code.error();

  ASSERT_TRUE(query_answered);
  EXPECT_EQ(query_answer, FALSE) << "the session's end was not held for the transfer";
  EXPECT_TRUE(held_during_query) << "the query alone must not stop the transfer";
  ASSERT_EQ(blocks_at_end.size(), 2u) << "one reason made, then taken back";
  EXPECT_EQ(blocks_at_end[0].first, main_hwnd);
  EXPECT_EQ(blocks_at_end[0].second,
            std::optional<std::wstring>(widen("Kart aktarımı sürüyor. Oturum şimdi kapanırsa aktarım iptal edilir.")));
  EXPECT_FALSE(blocks_at_end[1].second) << "the reason stays after the session's end";

  ASSERT_TRUE(end_answered);
  EXPECT_TRUE(cancel_seen) << "the transfer was not cancelled";
  EXPECT_FALSE(running_after_end) << "the end of the session did not wait for the transfer to stop";
  EXPECT_GT(saves_after_end, saves_before_end) << "the state was not saved at the session's end";
  EXPECT_TRUE(saver->saved) << saver->saved.error();
  EXPECT_EQ(read_window_state_file(file).size(), 1u);
  EXPECT_TRUE(icon_removed_at_end) << "the tray icon stays in the notification area";
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orv::platform
