/*
 * Tests setup_app, which wires a FakeShell's tray, global shortcut, startup deep link, background
 * threads, listeners and autostart entries, and also tests the global_shortcut_status command.
 * Every fake service and hook appends to one shared Log, so a test can assert the order of steps
 * across services. The deep-link and autostart fakes also take snapshots of shell state at the
 * moment they are called. The Setup fixture gives each test its own config directory and hooks
 * that log instead of acting, with fatal turned into a thrown FatalCalled. The fake shell queues
 * spawned threads and runs them only on run_spawned_threads, so thread bodies are checked apart
 * from the setup sequence.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "deep_link_inbox/deep_link_inbox.hpp"
#include "app/dispatcher.hpp"
#include "app/setup.hpp"
#include "app/shortcut_status.hpp"
#include "platform/fake/fake_global_shortcut.hpp"
#include "platform/fake/fake_shell.hpp"

namespace {

namespace fs = std::filesystem;
using orv::Json;
using orv::deep_link_inbox::DeepLinkInbox;
using orv::platform::AutostartEntry;
using orv::platform::AutostartError;
using orv::platform::AutostartErrorKind;
using orv::platform::FakeShell;
using orv::platform::Shell;
using Log = std::vector<std::string>;

// Thrown by the fatal hook, so a test can catch a fatal error and setup unwinds at that point.
struct FatalCalled : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class LoggingShortcuts : public orv::platform::FakeGlobalShortcutService {
 public:
  // The event callback does nothing: these tests look only at registration, not at key presses.
  LoggingShortcuts(Shell& shell, Log& log)
      : FakeGlobalShortcutService(shell, [](Shell&, const std::string&, orv::platform::ShortcutEventState) {}),
        log_(log) {}
  orv::Status register_accelerator(const std::string& accelerator) override {
    log_.push_back("register " + accelerator);
    // Logs, then defers to the fake, so is_registered and set_registration_error keep their base
    // behaviour.
    return FakeGlobalShortcutService::register_accelerator(accelerator);
  }

 private:
  Log& log_;
};

class LoggingDeepLinks : public orv::platform::DeepLinkService {
 public:
  LoggingDeepLinks(FakeShell& shell, Log& log) : shell_(shell), log_(log) {}
  orv::Result<std::vector<std::string>> current() override {
    log_.push_back("deep links");
    // Snapshot at call time: true only if both the shortcut status and the inbox were stored
    // before the startup link was asked for.
    states_present_ = shell_.state().get<orv::ShortcutStatusState>() && shell_.state().get<DeepLinkInbox>();
    listeners_before_ = shell_.listener_count("deep-link://new-url");
    return answer;
  }
  void handle_second_launch(const std::vector<std::string>&) override {}

  // Empty by default, meaning no startup link; tests replace it with links or an error.
  orv::Result<std::vector<std::string>> answer = std::vector<std::string>{};
  bool states_present_ = false;
  // Starts at 99, so a current() that is never called can't pass for a count of zero.
  size_t listeners_before_ = 99;

 private:
  FakeShell& shell_;
  Log& log_;
};

class FakeAutostart : public orv::platform::AutostartService {
 public:
  FakeAutostart(FakeShell& shell, Log& log) : shell_(shell), log_(log) {}
  std::expected<void, AutostartError> enable(const AutostartEntry& entry) override {
    return record("enable " + entry.name, entry);
  }
  std::expected<void, AutostartError> disable(const AutostartEntry& entry) override {
    return record("disable " + entry.name, entry);
  }
  // Always reports disabled; only the enable and disable calls matter here.
  std::expected<bool, AutostartError> is_enabled(const AutostartEntry&) override { return false; }

  std::map<std::string, AutostartError> failures;  // by entry name
  std::vector<AutostartEntry> entries;
  std::vector<size_t> threads_at_call;

 private:
  // Logs the line and stores the entry and the spawned-thread count before looking up a failure,
  // so a failing call is still recorded in all three.
  std::expected<void, AutostartError> record(std::string line, const AutostartEntry& entry) {
    log_.push_back(std::move(line));
    entries.push_back(entry);
    threads_at_call.push_back(shell_.spawned_thread_count());
    auto it = failures.find(entry.name);
    if (it != failures.end()) return std::unexpected(it->second);
    return {};
  }
  FakeShell& shell_;
  Log& log_;
};

orv::platform::AppContext context_for(const std::string& product) {
  orv::platform::AppContext context;
  // Version, identifier and scheme are fixed; only the product name changes between fixtures, and
  // it decides which autostart entry names are used.
  context.identity = {product, "1.1.0", "com.quillfen.mirvane"};
  context.deep_link_schemes = {"mirvane"};
  return context;
}

class Setup : public ::testing::Test {
 protected:
  // Members start in declaration order, and log and shell are declared before the three fakes that
  // hold references to them.
  explicit Setup(const std::string& product = "Orvesta")
      : shell(context_for(product)), shortcuts(shell, log), deep_links(shell, log), autostart(shell, log) {}

  void SetUp() override {
    // The random seed, test name and fixture address keep runs from sharing a directory;
    // remove_all clears anything left from an earlier run.
    config = fs::temp_directory_path() /
             ("orv-setup-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
              std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::remove_all(config);
    fs::create_directories(config);
    shell.set_config_dir(config);
    shell.services().global_shortcut = &shortcuts;
    shell.services().deep_links = &deep_links;
    shell.services().autostart = &autostart;
    shell.add_window("main");

    hooks.build_tray = [this](Shell&) -> orv::Status {
      log.push_back("tray");
      // A failing tray lets tests check that only the theme watcher is skipped.
      if (tray_fails) return orv::fail("no tray host");
      return {};
    };
    hooks.system_theme_watch = [this](Shell&) { log.push_back("theme watcher"); };
    // Thread hooks take their names and order from default_background_threads, and each one logs
    // its name only when the fake runs it.
    for (auto thread : orv::default_background_threads()) {
      std::string name(thread.name);
      hooks.background_threads.push_back({thread.name, [this, name](Shell&) { log.push_back(name); }});
    }
    hooks.show_main_after_start = [this](Shell&) { log.push_back("show main"); };
    // Throwing instead of exiting unwinds out of setup_app and back to the test.
    hooks.fatal = [](std::string_view message) { throw FatalCalled(std::string(message)); };
  }
  void TearDown() override { fs::remove_all(config); }

  // Runs setup and gives what it wrote to standard error.
  std::string run_setup() {
    ::testing::internal::CaptureStderr();
    orv::setup_app(shell, hooks);
    return ::testing::internal::GetCapturedStderr();
  }

  std::pair<bool, Json> invoke(const std::string& command) {
    // The "unanswered" value remains only if the command never responds.
    std::pair<bool, Json> answer{false, Json("unanswered")};
    orv::platform::InvokeRequest request{command, Json::object(), "main",
                                         orv::platform::Responder([&](bool ok, const Json& v) { answer = {ok, v}; })};
    EXPECT_TRUE(orv::invoke_handler(shell, request));
    return answer;
  }

  Log log;
  FakeShell shell;
  LoggingShortcuts shortcuts;
  LoggingDeepLinks deep_links;
  FakeAutostart autostart;
  orv::SetupHooks hooks;
  fs::path config;
  bool tray_fails = false;
};

// The order in which the six thread hooks are expected to run.
const Log kThreadsInOrder{"notification_poll_loop", "pomodoro_sync_loop", "timer_sync_loop",
                          "presence_heartbeat_loop", "resume_watch_loop", "volume_watch_loop"};

// Joins the parts in order, e.g. {{"a"}, {"b", "c"}} gives {"a", "b", "c"}.
Log concat(std::initializer_list<Log> parts) {
  Log all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(Setup, PlainLaunchRunsEveryStepInOrder) {
  EXPECT_EQ(run_setup(), "");
  // Tray, shortcut, startup link, removal of the older entry, then the current entry, which is
  // disabled because no settings file exists.
  EXPECT_EQ(log, (Log{"tray", "register CmdOrCtrl+Shift+A", "deep links", "disable Quillfen.", "disable Orvesta"}));
  // Both states are in the store before the start-up link is asked for; no listener yet.
  EXPECT_TRUE(deep_links.states_present_);
  EXPECT_EQ(deep_links.listeners_before_, 0u);
  // Theme watcher plus six threads before the older entry is removed; show-main last.
  EXPECT_EQ(autostart.threads_at_call, (std::vector<size_t>{7, 7}));
  // The eighth, show-main, is spawned after the autostart steps.
  ASSERT_EQ(shell.spawned_thread_count(), 8u);

  log.clear();
  shell.run_spawned_threads();
  // Running the queued threads shows that they were spawned in this order.
  EXPECT_EQ(log, concat({{"theme watcher"}, kThreadsInOrder, {"show main"}}));

  auto* inbox = shell.state().get<DeepLinkInbox>();
  ASSERT_NE(inbox, nullptr);
  EXPECT_EQ(inbox->pending, std::nullopt);
  EXPECT_FALSE(inbox->frontend_ready);
  EXPECT_EQ(invoke("global_shortcut_status").second,
            Json::parse(R"({"accelerator":"CmdOrCtrl+Shift+A","state":"active"})"));
  // Setup itself emits nothing.
  EXPECT_TRUE(shell.emits().empty());
}

TEST_F(Setup, RegistersTheSixListeners) {
  run_setup();
  for (const char* event : {"deep-link://new-url", "update-tray-badge", "theme-changed", "timer-state",
                            "office-pomodoro-state", "open-in-main-window"})
    EXPECT_EQ(shell.listener_count(event), 1u) << event;
}

TEST_F(Setup, ListenersAreLiveAfterSetup) {
  run_setup();
  // The payload is an array of URLs; the link becomes the inbox's pending value.
  shell.fire("deep-link://new-url", Json::array({"mirvane://open/dashboard"}));
  EXPECT_EQ(shell.state().get<DeepLinkInbox>()->pending, "mirvane://open/dashboard");
  shell.fire("open-in-main-window", Json::object({{"url", "/dashboard"}}));
  EXPECT_EQ(shell.emits_named("navigate").size(), 1u);
  // The tray listeners take well-formed and malformed payloads without effect.
  shell.fire("update-tray-badge", Json::object({{"count", 3}}));
  // No assertion follows: the test passes as long as neither payload throws.
  shell.fire("timer-state", Json("garbage"));
}

TEST_F(Setup, StartupDeepLinkBecomesPendingWithoutNavigate) {
  // Only the first link becomes pending, and no navigate is emitted during setup.
  deep_links.answer = std::vector<std::string>{"mirvane://open/dashboard/tasks/42", "mirvane://ignored"};
  run_setup();
  EXPECT_EQ(shell.state().get<DeepLinkInbox>()->pending, "mirvane://open/dashboard/tasks/42");
  EXPECT_TRUE(shell.emits_named("navigate").empty());
}

TEST_F(Setup, DeepLinkServiceErrorMeansNoStartupLink) {
  // An error from current() counts as no startup link; nothing is printed and all 8 threads still
  // spawn.
  deep_links.answer = std::unexpected(std::string("broken"));
  EXPECT_EQ(run_setup(), "");
  EXPECT_EQ(shell.state().get<DeepLinkInbox>()->pending, std::nullopt);
  EXPECT_EQ(shell.spawned_thread_count(), 8u);
}

TEST_F(Setup, TrayFailureStartsNoThemeWatcherButEverythingElse) {
  tray_fails = true;
  run_setup();
  EXPECT_TRUE(shortcuts.is_registered("CmdOrCtrl+Shift+A"));
  // 7 = six background threads plus show-main; the theme watcher is skipped, and the shortcut and
  // both autostart calls still happen.
  EXPECT_EQ(shell.spawned_thread_count(), 7u);
  log.clear();
  shell.run_spawned_threads();
  EXPECT_EQ(log, concat({kThreadsInOrder, {"show main"}}));
  EXPECT_EQ(autostart.entries.size(), 2u);
}

TEST_F(Setup, ShortcutHeldElsewherePrintsOneLineAndReportsUnavailable) {
  shortcuts.set_registration_error("the key combination is held by another program");
  // One stderr line carries the service's text; the status becomes unavailable, but all 8 threads
  // still spawn.
  EXPECT_EQ(run_setup(), "Failed to register global shortcut: the key combination is held by another program\n");
  EXPECT_EQ(shell.state().get<orv::ShortcutStatusState>()->state, orv::ShortcutState::Unavailable);
  EXPECT_EQ(invoke("global_shortcut_status").second.dump(),
            R"({"accelerator":"CmdOrCtrl+Shift+A","state":"unavailable"})");
  EXPECT_EQ(shell.spawned_thread_count(), 8u);
}

TEST_F(Setup, ThreadThatCannotStartIsFatal) {
  // Every spawn fails, so the first background spawn calls fatal with this message.
  shell.set_thread_spawn_fails(true);
  ::testing::internal::CaptureStderr();
  try {
    orv::setup_app(shell, hooks);
    ADD_FAILURE() << "setup carried on without its threads";
  } catch (const FatalCalled& fatal) {
    EXPECT_STREQ(fatal.what(), "failed to spawn thread");
  }
  ::testing::internal::GetCapturedStderr();
  // It stopped at the first thread: nothing after it ran.
  EXPECT_TRUE(autostart.entries.empty());
}

TEST(SetupFatal, FatalErrorStopsTheProcessWithItsMessage) {
  // Runs the real fatal_error in a death test; the process must die and print the message.
  EXPECT_DEATH(orv::fatal_error("failed to spawn thread"), "failed to spawn thread");
}

TEST_F(Setup, OlderEntryRemovalFailureIsPrintedAndSetupGoesOn) {
  // Errors other than NotFound are printed with the entry name and text.
  autostart.failures["Quillfen."] = {AutostartErrorKind::Other, "Access is denied. (os error 5)"};
  EXPECT_EQ(run_setup(), "Failed to delete the autostart entry named Quillfen.: Access is denied. (os error 5)\n");
  // The current entry is still handled after the printed failure.
  EXPECT_EQ(log.back(), "disable Orvesta");
}

TEST_F(Setup, OlderEntryNotFoundIsSilent) {
  // NotFound means there was no older entry, so nothing is printed.
  autostart.failures["Quillfen."] = {AutostartErrorKind::NotFound, "not found"};
  EXPECT_EQ(run_setup(), "");
}

TEST_F(Setup, OlderEntryIsRemovedForTheRunningExecutable) {
  run_setup();
  ASSERT_FALSE(autostart.entries.empty());
  EXPECT_EQ(autostart.entries[0].name, "Quillfen.");
  // The older entry's executable is an absolute path that exists, as the running program's own
  // path would.
  EXPECT_TRUE(autostart.entries[0].executable.is_absolute());
  EXPECT_TRUE(fs::exists(autostart.entries[0].executable));
}

TEST_F(Setup, AutoStartChoiceOfTheSettingsFileIsApplied) {
  // auto_start true in the config directory's settings file turns the last step into enable.
  std::ofstream(config / "settings.json") << R"({"auto_start": true})";
  run_setup();
  EXPECT_EQ(log.back(), "enable Orvesta");
}

class SetupDevBuild : public Setup {
 protected:
  SetupDevBuild() : Setup("Orvesta Dev") {}
};

TEST_F(SetupDevBuild, OnlyTheDevOlderEntryIsLookedFor) {
  run_setup();
  // The Dev product name adds " Dev" to the older entry name.
  EXPECT_EQ(log, (Log{"tray", "register CmdOrCtrl+Shift+A", "deep links", "disable Quillfen. Dev",
                      "disable Orvesta Dev"}));
}

class SetupOtherProduct : public Setup {
 protected:
  SetupOtherProduct() : Setup("orvesta") {}  // compared byte for byte
};

// A product name that isn't listed gets no older-entry removal, so there is a single disable call.
TEST_F(SetupOtherProduct, NoOlderEntryForAnUnlistedProductName) {
  run_setup();
  EXPECT_EQ(log.back(), "disable orvesta");
  EXPECT_EQ(autostart.entries.size(), 1u);
}

// No stored status makes the command answer unavailable with the fixed accelerator.
TEST(GlobalShortcutStatus, UnregisteredStateAnswersUnavailable) {
  FakeShell shell;
  std::pair<bool, Json> answer;
  orv::platform::InvokeRequest request{"global_shortcut_status", Json::object(), "main",
                                       orv::platform::Responder([&](bool ok, const Json& v) { answer = {ok, v}; })};
  ASSERT_TRUE(orv::invoke_handler(shell, request));
  EXPECT_TRUE(answer.first);
  EXPECT_EQ(answer.second.dump(), R"({"accelerator":"CmdOrCtrl+Shift+A","state":"unavailable"})");
}

TEST(GlobalShortcutStatus, EachStoredValueHasItsName) {
  const std::pair<orv::ShortcutState, const char*> cases[] = {
      {orv::ShortcutState::Active, "active"},
      {orv::ShortcutState::Unsupported, "unsupported"},
      {orv::ShortcutState::Unavailable, "unavailable"},
      {static_cast<orv::ShortcutState>(7), "unavailable"},
  };
  for (const auto& [state, name] : cases) {
    // A fresh shell for each case keeps stored states from leaking between them.
    FakeShell shell;
    shell.state().put(orv::ShortcutStatusState{state});
    std::pair<bool, Json> answer;
    orv::platform::InvokeRequest request{"global_shortcut_status", Json::object(), "main",
                                         orv::platform::Responder([&](bool ok, const Json& v) { answer = {ok, v}; })};
    ASSERT_TRUE(orv::invoke_handler(shell, request));
    EXPECT_EQ(answer.second["state"], name);
    EXPECT_EQ(answer.second["accelerator"], "CmdOrCtrl+Shift+A");
  }
}

}  // namespace
