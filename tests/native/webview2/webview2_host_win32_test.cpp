// The WebView2 host against our stand-in runtime (tests/native/webview2/standin),
// loaded as WebView2Loader.dll through the same loader code the program uses.
// What is proven here is the host's side of the conversation; the real runtime
// does not run under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/bridge.hpp"
#include "platform/fake/fake_shell.hpp"
#include "platform/win32/webview2/webview2_host.hpp"
#include "platform/win32/webview2/webview2_loader.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform::webview2 {
namespace {

using win32::narrow;

constexpr const char* kOrigin = "http://orvesta.localhost";
// The test that opens the view compares this string byte for byte with what the runtime received.
constexpr const char* kArguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --disable-background-timer-throttling "
    "--disable-backgrounding-occluded-windows --disable-renderer-backgrounding";
// The assets test expects this exact policy on text/html responses and on no others.
constexpr const char* kPolicy = "default-src 'self'; script-src 'self' 'sha256-abc'";

// GetModuleFileNameW with a null module gives the running test executable's path, so its parent is
// the folder the tests were started from.
std::filesystem::path program_folder() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path();
}
// load_runtime is pointed at this subfolder, so the WebView2Loader.dll found there is the one the
// host loads.
std::filesystem::path standin_folder() { return program_folder() / "webview2-standin"; }

// The stand-in's test exports.
struct StandIn {
  // Set from loaded.module in SetUp, so every export read below queries the same loaded instance
  // the host talks to.
  HMODULE module = nullptr;
  // Resolves an export by name and casts it through void* to the function pointer type F. A
  // missing export records a non-fatal failure naming it.
  template <class F>
  F get(const char* name) const {
    auto entry = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
    EXPECT_NE(entry, nullptr) << name;
    return entry;
  }
  std::string browser_arguments() const {
    wchar_t buffer[1024];
    // The buffer holds 1024 wide characters. The return value is ignored, and narrow reads up to
    // the terminator.
    get<size_t (*)(wchar_t*, size_t)>("standin_browser_arguments")(buffer, 1024);
    return narrow(buffer);
  }
  int setting(const wchar_t* name) const { return get<int (*)(const wchar_t*)>("standin_setting")(name); }
  std::vector<std::string> list(const wchar_t* name) const {
    std::vector<std::string> entries;
    const int size = get<int (*)(const wchar_t*)>("standin_list_size")(name);
    for (int i = 0; i < size; ++i) {
      auto entry = get<size_t (*)(const wchar_t*, int, wchar_t*, size_t)>("standin_list_entry");
      // A first call with no buffer returns the entry's length. The second call gets length plus
      // one slot for the terminator, and resize then drops that terminator.
      const size_t length = entry(name, i, nullptr, 0);
      std::wstring text(length + 1, L'\0');
      entry(name, i, text.data(), text.size());
      text.resize(length);
      entries.push_back(narrow(text));
    }
    return entries;
  }
  struct Fetched {
    int status = 0;
    std::string headers;
    std::string body;
  };
  // Headers get 8192 wide characters and the body 2u << 20 = 2,097,152 bytes. The export writes
  // the real body length to body_size, and the body is cut to that. A status of 0 is what the
  // assets test expects for a URL outside the origin.
  Fetched fetch(const std::string& uri) const {
    std::wstring headers(8192, L'\0');
    std::string body(2u << 20, '\0');
    size_t body_size = 0;
    Fetched fetched;
    fetched.status = get<int (*)(const wchar_t*, wchar_t*, size_t, char*, size_t, size_t*)>("standin_fetch")(
        win32::widen(uri).c_str(), headers.data(), headers.size(), body.data(), body.size(), &body_size);
    // c_str makes narrow stop at the first null, not at the end of the 8192-character buffer.
    fetched.headers = narrow(headers.c_str());
    fetched.body = body.substr(0, body_size);
    return fetched;
  }
  // With is_string false the message is delivered as a non-string message, which the refusal test
  // expects the host to ignore.
  void web_message(const std::string& source, const std::string& text, bool is_string = true) const {
    get<void (*)(const wchar_t*, const wchar_t*, int)>("standin_web_message")(
        win32::widen(source).c_str(), win32::widen(text).c_str(), is_string ? 1 : 0);
  }
  // Nonzero from the export means the host cancelled the navigation.
  bool navigation_cancelled(const std::string& uri, bool user) const {
    return get<int (*)(const wchar_t*, int)>("standin_navigation_starting")(win32::widen(uri).c_str(), user) != 0;
  }
  // Nonzero means the host marked the new-window request handled.
  bool new_window_handled(const std::string& uri, bool user) const {
    return get<int (*)(const wchar_t*, int)>("standin_new_window")(win32::widen(uri).c_str(), user) != 0;
  }
  int permission(int kind) const { return get<int (*)(int)>("standin_permission")(kind); }
  std::string source() const {
    wchar_t buffer[1024];
    get<int (*)(wchar_t*, size_t)>("standin_source")(buffer, 1024);
    return narrow(buffer);
  }
  bool closed() const { return get<int (*)()>("standin_closed")() != 0; }
  int handler_count() const { return get<int (*)()>("standin_handler_count")(); }
  // The opacity tests read -1 when the host left the background alone and 0 when it cleared it.
  long long background() const { return get<long long (*)()>("standin_background")(); }
};

// Pumps this thread's messages until `done` holds; the deadline only keeps a
// broken run from hanging.
bool pump_until(const std::function<bool()>& done) {
  // The 30-second limit turns a hang into a failed assertion in the caller.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG message;
    // With no handles, the wait returns WAIT_OBJECT_0 only when input is queued and times out
    // after 100 ms otherwise. So done is checked again at least every 100 ms, and queued messages
    // are dispatched so callbacks delivered through this thread's queue can run.
    if (::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT) == WAIT_OBJECT_0)
      while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
      }
  }
  // True only when done held before the deadline.
  return true;
}

struct HostFixture : ::testing::Test {
  void SetUp() override {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // system_runtime_probe uses the real disk and registry, so the load goes through the same
    // loader path the program uses.
    auto runtime = load_runtime(standin_folder(), system_runtime_probe());
    ASSERT_TRUE(runtime) << runtime.error();
    loaded = *runtime;
    standin.module = loaded.module;
    // Created without WS_VISIBLE, so the 640x480 parent that hosts the view is never shown.
    parent = ::CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent, nullptr);
  }
  // The view is closed and released first, then the environment, and only then is the parent
  // window it was attached to destroyed.
  void TearDown() override {
    if (view) view->close();
    view.reset();
    environment.reset();
    if (parent) ::DestroyWindow(parent);
  }

  // The environment, then one view with the bridge wired as the shell wires it.
  void start_view(bool transparent = false) {
    // The error callback only records the text. The environment failure test compares it with the
    // view's error.
    environment = start_environment(loaded.create_environment, {kArguments, {}},
                                    [this](const std::string& error) { environment_error = error; });
    ViewCallbacks callbacks;
    // Only these two paths have content. Every other path returns nullopt, which the assets test
    // expects as a 404 with an empty body.
    callbacks.asset = [](std::string_view path) -> std::optional<std::vector<uint8_t>> {
      if (path == "/index.html") return std::vector<uint8_t>{'<', 'p', '>'};
      if (path == "/assets/app.js") return std::vector<uint8_t>{'1', ';'};
      return std::nullopt;
    };
    // Ignores the path and returns kPolicy for every page.
    callbacks.html_policy = [](std::string_view) { return std::string(kPolicy); };
    // Records the raw text, then hands it to the bridge under the window name main and this
    // fixture's frame_key, the key the init script was built with. The reply script runs only
    // while a view exists.
    callbacks.message = [this](const std::string& text) {
      messages.push_back(text);
      bridge.handle(shell, "main", frame_key, text, [this](uint64_t id, bool ok, const Json& value) {
        if (view) view->execute(bridge_reply_script(id, ok, value));
      });
    };
    callbacks.open_external = [this](const std::string& url) { opened.push_back(url); };
    bool answered = false;
    // The init script embeds the same frame_key that the tests put into their messages.
    environment->create_view(parent, {kOrigin, "index.html", bridge_init_script("main", frame_key), false, transparent},
                             std::move(callbacks), [&](Result<std::shared_ptr<WebView>> made) {
                               answered = true;
                               if (made)
                                 view = *made;
                               else
                                 view_error = made.error();
                             });
    ASSERT_TRUE(pump_until([&] { return answered; }));
    ASSERT_TRUE(view) << view_error;
    // The first page's navigation is reported back asynchronously.
    ASSERT_TRUE(pump_until([&] { return standin.source() != "about:blank"; }));
  }

  // The program handler answers only get_settings, resolving it with {"auto_start": false}, and
  // returns false for every other command. The permissions callback returns nullopt for every
  // pair. This is static so it can initialise the bridge field below.
  static Bridge make_bridge() {
    auto program = [](Shell&, InvokeRequest& request) {
      if (request.command != "get_settings") return false;
      request.responder.resolve(Json{{"auto_start", false}});
      return true;
    };
    auto permissions = [](std::string_view, std::string_view) -> std::optional<std::string> { return std::nullopt; };
    return Bridge(program, ServiceRouter{}, permissions);
  }

  LoadedRuntime loaded;
  StandIn standin;
  HWND parent = nullptr;
  std::shared_ptr<WebViewEnvironment> environment;
  std::shared_ptr<WebView> view;
  std::string environment_error, view_error;
  FakeShell shell;
  Bridge bridge = make_bridge();
  // Generated once per fixture, so the init script and the test messages share one key.
  std::string frame_key = make_frame_key();
  // messages holds every text the message callback received, and opened holds every URL sent to
  // the external opener.
  std::vector<std::string> messages, opened;
};

TEST_F(HostFixture, BrowserArgumentsAndSettingsReachTheRuntime) {
  start_view();
  EXPECT_EQ(standin.browser_arguments(), kArguments);
  // The export reports 1 for an enabled setting and 0 for a disabled one. Only web messages are
  // on.
  EXPECT_EQ(standin.setting(L"IsWebMessageEnabled"), 1);
  EXPECT_EQ(standin.setting(L"AreDevToolsEnabled"), 0);
  EXPECT_EQ(standin.setting(L"AreDefaultContextMenusEnabled"), 0);
  EXPECT_EQ(standin.setting(L"AreHostObjectsAllowed"), 0);
  EXPECT_EQ(standin.setting(L"IsZoomControlEnabled"), 0);
}

TEST_F(HostFixture, TheBridgeScriptIsInPlaceBeforeTheFirstPageOpens) {
  start_view();
  // Exactly one document script is expected, the bridge init script. Its reference to
  // chrome.webview is what the page uses to post messages.
  const auto scripts = standin.list(L"document_scripts");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0], bridge_init_script("main", frame_key));
  EXPECT_NE(scripts[0].find("chrome.webview"), std::string::npos);
  // The start page "index.html" was resolved against the origin, and only one navigation was
  // started.
  EXPECT_EQ(standin.list(L"navigations"), std::vector<std::string>{std::string(kOrigin) + "/index.html"});
  EXPECT_EQ(standin.source(), std::string(kOrigin) + "/index.html");  // not cancelled by the host
  // A single resource filter covering everything under the origin.
  EXPECT_EQ(standin.list(L"filters"), std::vector<std::string>{std::string(kOrigin) + "/*"});
}

TEST_F(HostFixture, AssetsAreServedFromTheTableWithThePolicyOnPages) {
  start_view();
  const struct {
    std::string uri;
    int status;
    std::string content_type;  // empty: no response expected to carry one
    bool policy;
    std::string body;
  } cases[] = {
      {std::string(kOrigin) + "/index.html", 200, "text/html", true, "<p>"},
      {std::string(kOrigin) + "/", 200, "text/html", true, "<p>"},
      {std::string(kOrigin) + "/?from=tray#top", 200, "text/html", true, "<p>"},
      {std::string(kOrigin) + "/assets/app.js", 200, "text/javascript", false, "1;"},
      {std::string(kOrigin) + "/assets/missing.js", 404, "", false, ""},
      {std::string(kOrigin) + "/assets/../../secret", 404, "", false, ""},
      {"https://example.com/index.html", 0, "", false, ""},  // not ours: the runtime fetches it
  };
  for (const auto& c : cases) {
    const auto fetched = standin.fetch(c.uri);
    EXPECT_EQ(fetched.status, c.status) << c.uri;
    EXPECT_EQ(fetched.body, c.body) << c.uri;
    // Rows with no content type skip the header check.
    if (!c.content_type.empty()) {
      EXPECT_NE(fetched.headers.find("Content-Type: " + c.content_type), std::string::npos) << fetched.headers;
    }
    // The policy's presence must match the row exactly: pages carry it, while the script and the
    // 404s do not.
    EXPECT_EQ(fetched.headers.find(std::string("Content-Security-Policy: ") + kPolicy) != std::string::npos, c.policy)
        << c.uri << ": " << fetched.headers;
  }
}

TEST_F(HostFixture, ThePageOfOurOriginIsAnsweredThroughTheBridge) {
  start_view();
  // The key must equal frame_key, and id 7 comes back in the reply script.
  const std::string message = R"({"key":")" + frame_key + R"(","id":7,"cmd":"get_settings","args":{}})";
  standin.web_message(std::string(kOrigin) + "/index.html", message);
  // Checked right after web_message with no pump, so the message callback and the bridge's reply
  // both ran during that call.
  ASSERT_EQ(messages.size(), 1u);
  const auto executed = standin.list(L"executed_scripts");
  ASSERT_EQ(executed.size(), 1u);
  // The reply carries the program handler's value for get_settings.
  EXPECT_EQ(executed[0], bridge_reply_script(7, true, Json{{"auto_start", false}}));
}

TEST_F(HostFixture, MessagesFromAnotherSourceOrNotTextAreRefusedUnread) {
  start_view();
  const std::string message = R"({"key":")" + frame_key + R"(","id":8,"cmd":"get_settings","args":{}})";
  // A foreign host, a host with the origin as its prefix, about:blank and a file URL. An empty
  // messages list proves the callback never saw any of them.
  for (const std::string source :
       {"https://evil.example/index.html", "http://orvesta.localhost.evil.example/index.html", "about:blank",
        "file:///C:/index.html"})
    standin.web_message(source, message);
  // The right source is still refused when the message is not a string.
  standin.web_message(std::string(kOrigin) + "/index.html", message, /*is_string=*/false);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(standin.list(L"executed_scripts").empty());
}

TEST_F(HostFixture, NavigationStaysOnOurOriginAndLinksOutGoToTheOpener) {
  start_view();
  const struct {
    std::string uri;
    bool user;
    bool cancelled;
    bool opened;
  } cases[] = {
      {std::string(kOrigin) + "/index.html#/media", false, false, false},
      {"about:blank", false, false, false},
      {"https://example.com/page", true, true, true},
      {"mailto:ekip@example.com", true, true, true},
      {"https://example.com/page", false, true, false},  // a page sending itself away
      {"file:///C:/Windows/win.ini", true, true, false},
      {"http://orvesta.localhost.evil.example/", false, true, false},
  };
  for (const auto& c : cases) {
    // Cleared per row, so each row checks only its own openings.
    opened.clear();
    EXPECT_EQ(standin.navigation_cancelled(c.uri, c.user), c.cancelled) << c.uri;
    EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.uri} : std::vector<std::string>{}) << c.uri;
  }
}

TEST_F(HostFixture, NewWindowRequestsOpenNoWindowAndLinksGoToTheOpener) {
  start_view();
  const struct {
    std::string uri;
    bool user;
    bool opened;
  } cases[] = {
      {"https://example.com/haber", true, true},
      {"tel:+905551112233", true, true},
      {"https://example.com/popup", false, false},
      {std::string(kOrigin) + "/index.html", true, false},
      {"javascript:alert(1)", true, false},
  };
  for (const auto& c : cases) {
    opened.clear();
    // Every request is marked handled, whatever the row, so no row gets a new window. Only the
    // opened list differs.
    EXPECT_TRUE(standin.new_window_handled(c.uri, c.user)) << c.uri;
    EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.uri} : std::vector<std::string>{}) << c.uri;
  }
}

TEST_F(HostFixture, PermissionRequestsAreDenied) {
  start_view();
  // Covers every integer between the two enum values, inclusive, and each must come back as DENY.
  for (int kind = COREWEBVIEW2_PERMISSION_KIND_MICROPHONE; kind <= COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ; ++kind)
    EXPECT_EQ(standin.permission(kind), COREWEBVIEW2_PERMISSION_STATE_DENY) << kind;
}

TEST_F(HostFixture, ClosingUnsubscribesAndClosesTheController) {
  start_view();
  // Five handlers are registered while the view is open. Closing must remove all of them and close
  // the controller.
  EXPECT_EQ(standin.handler_count(), 5);
  view->close();
  EXPECT_TRUE(standin.closed());
  EXPECT_EQ(standin.handler_count(), 0);
  // Resetting after close leaves TearDown a null view, so it does not close the view a second
  // time.
  view.reset();
}

TEST_F(HostFixture, ATransparentViewClearsTheRuntimesDefaultBackground) {
  start_view(true);
  EXPECT_EQ(standin.background(), 0x00000000);  // alpha 0: nothing drawn under the page
}

TEST_F(HostFixture, AnOpaqueViewKeepsTheRuntimesBackground) {
  start_view(false);
  // -1 is the untouched background in both this test and the next.
  EXPECT_EQ(standin.background(), -1);
}

TEST_F(HostFixture, ARuntimeWithoutTheContinuationInterfaceStillMakesATransparentView) {
  ::SetEnvironmentVariableW(L"ORV_STANDIN_FIRST_CONTROLLER", L"1");
  _wputenv(L"ORV_STANDIN_FIRST_CONTROLLER=1");
  start_view(true);
  _wputenv(L"ORV_STANDIN_FIRST_CONTROLLER=");
  ::SetEnvironmentVariableW(L"ORV_STANDIN_FIRST_CONTROLLER", nullptr);
  // Transparency was requested, but the background stays at -1, and the first page still opens on
  // the origin.
  EXPECT_EQ(standin.background(), -1);
  EXPECT_EQ(standin.source(), std::string(kOrigin) + "/index.html");
}

TEST_F(HostFixture, AMissingRuntimeFailsTheEnvironmentAndEveryView) {
  ::SetEnvironmentVariableW(L"ORV_STANDIN_FAIL_ENVIRONMENT", L"1");
  _wputenv(L"ORV_STANDIN_FAIL_ENVIRONMENT=1");
  // The flag stays set until the pump finishes, so it is in place while the environment is being
  // created.
  environment = start_environment(loaded.create_environment, {kArguments, {}},
                                  [this](const std::string& error) { environment_error = error; });
  bool answered = false;
  // No callbacks and an empty init script, because no view is expected to be made.
  environment->create_view(parent, {kOrigin, "index.html", "", false}, {}, [&](Result<std::shared_ptr<WebView>> made) {
    answered = true;
    if (!made) view_error = made.error();
  });
  ASSERT_TRUE(pump_until([&] { return answered; }));
  _wputenv(L"ORV_STANDIN_FAIL_ENVIRONMENT=");
  ::SetEnvironmentVariableW(L"ORV_STANDIN_FAIL_ENVIRONMENT", nullptr);
  EXPECT_NE(environment_error.find("WebView2 runtime is missing"), std::string::npos) << environment_error;
  // The view's failure repeats the environment's error word for word. view stays null, so TearDown
  // skips the close.
  EXPECT_EQ(view_error, environment_error);
}

// The loader's choice, with the registry and the disk stood in for.
TEST(WebView2Loader, ChoosesTheLoaderBesideTheProgramOrSaysWhatIsMissing) {
  const std::wstring client = kRuntimeClientKey;
  const struct {
    const char* name;
    bool loader_present;
    HKEY root;
    std::wstring subkey;
    std::wstring version;
    bool ok;
    std::string message_part;
  } cases[] = {
      {"loader beside the program", true, nullptr, L"", L"", true, ""},
      {"no loader, no runtime", false, nullptr, L"", L"", false, "WebView2 runtime is missing"},
      {"no loader, machine runtime", false, HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\" + client, L"131.0.2903.70",
       false, "WebView2Loader.dll is missing beside the program (WebView2 runtime 131.0.2903.70 is installed)"},
      {"no loader, user runtime", false, HKEY_CURRENT_USER, L"Software\\" + client, L"130.0.1", false,
       "runtime 130.0.1 is installed"},
      {"no loader, version 0.0.0.0", false, HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\" + client, L"0.0.0.0", false,
       "WebView2 runtime is missing"},
      {"no loader, empty version", false, HKEY_CURRENT_USER, L"Software\\" + client, L"", false,
       "WebView2 runtime is missing"},
  };
  for (const auto& c : cases) {
    RuntimeProbe probe;
    // True only for the exact loader path inside C:\Orvesta, and only in the loader_present rows.
    probe.file_exists = [&](const std::filesystem::path& path) {
      return c.loader_present && path == std::filesystem::path(L"C:\\Orvesta") / kLoaderFileName;
    };
    // Answers only for the row's root and subkey and for the value name pv. The machine rows use
    // the WOW6432Node path, and the user rows use plain Software.
    probe.read_string = [&](HKEY root, const std::wstring& subkey, const std::wstring& value)
        -> std::optional<std::wstring> {
      if (root == c.root && subkey == c.subkey && value == L"pv") return c.version;
      return std::nullopt;
    };
    auto choice = choose_runtime(L"C:\\Orvesta", probe);
    EXPECT_EQ(bool(choice), c.ok) << c.name;
    if (choice) {
      EXPECT_EQ(choice->loader, std::filesystem::path(L"C:\\Orvesta\\WebView2Loader.dll")) << c.name;
    } else {
      EXPECT_NE(choice.error().find(c.message_part), std::string::npos) << c.name << ": " << choice.error();
    }
  }
}

TEST(WebView2Loader, ReadsTheRuntimeVersionFromTheRealRegistry) {
  const std::wstring subkey = std::wstring(L"Software\\") + kRuntimeClientKey;
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // 13 characters plus the terminator, at two bytes each, is the 28 bytes passed to
  // RegSetValueExW.
  const std::wstring version = L"129.0.2792.65";
  ::RegSetValueExW(key, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                   DWORD((version.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
  // The key is deleted right after the read and before the check, so a failed expectation still
  // leaves the registry clean.
  const auto found = installed_runtime_version(system_runtime_probe());
  ::RegDeleteTreeW(HKEY_CURRENT_USER, subkey.c_str());
  EXPECT_EQ(found, std::optional<std::string>("129.0.2792.65"));
}

TEST(WebView2Loader, LoadsTheEntryPointOrFailsWithoutALoader) {
  auto loaded = load_runtime(standin_folder(), system_runtime_probe());
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_NE(loaded->create_environment, nullptr);

  // Created if absent and holding no loader, so load_runtime must fail.
  const auto empty = std::filesystem::temp_directory_path() / "orv-no-loader";
  std::filesystem::create_directories(empty);
  auto missing = load_runtime(empty, system_runtime_probe());
  ASSERT_FALSE(missing);
  // Whether or not a runtime is installed, both loader messages in the table above contain
  // "missing".
  EXPECT_NE(missing.error().find("missing"), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace orv::platform::webview2
