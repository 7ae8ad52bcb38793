// The shell core both backends share, on a backend of its own: a queue for
// the UI thread's loop, windows that record the scripts their pages get.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/fake_shell.hpp"
#include "shell/shell_base.hpp"

namespace orv::platform {
namespace {

using namespace std::chrono_literals;

// How long any wait of these cases may take before it counts as a hang.
constexpr auto kBound = 10s;

// What happened, in order, across threads.
class Log {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

class TestWindow : public FakeWindow, public std::enable_shared_from_this<TestWindow> {
 public:
  TestWindow(std::string label, Log& log) : FakeWindow(std::move(label)), log_(log) {}
  const std::string& frame_key() const { return frame_key_; }
  void evaluate(std::string script) { log_.add("page " + label() + ": " + script); }

 private:
  std::string frame_key_ = "key-of-the-top-frame";
  Log& log_;
};

// The hooks: the UI thread is the one that made the shell; posted work waits
// in a queue that the loop (or a test, with drain) runs.
class TestShell final : public ShellBase<TestWindow> {
 public:
  TestShell(AppContext context, DesktopShellParts parts, Log& log)
      : ShellBase(std::move(context), std::move(parts), DesktopShellOptions{}), log_(log) {}

  std::string fail_step;  // the start-up step that fails, if any

  // Runs posted work on this (the UI) thread until `done` holds or the bound passes.
  bool drain_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    std::unique_lock lock(mutex_);
    while (!done()) {
      if (!posted_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) return done();
      auto work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
      lock.lock();
    }
    return true;
  }
  bool loop_timed_out = false;
  using ShellBase::route_page_message;

 protected:
  bool is_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }
  void post_to_ui_thread(std::function<void()> work) override {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    }
    posted_.notify_all();
  }
  Result<std::shared_ptr<TestWindow>> make_window(const WindowDefinition& definition) override {
    log_.add("make window " + definition.label);
    if (fail_step == "window") return fail("the window " + definition.label + " could not be made");
    auto window = std::make_shared<TestWindow>(definition.label, log_);
    add_window(window);
    return window;
  }
  void run_loop() override {
    log_.add("loop");
    loop_timed_out = !drain_until([this] { return quit_; });
  }
  void quit_loop(int code) override {
    log_.add("quit " + std::to_string(code));
    quit_ = true;
  }
  Status prepare_toolkit() override {
    log_.add("prepare toolkit");
    if (fail_step == "toolkit") return fail("no display");
    return {};
  }
  Status prepare_web_views() override {
    log_.add("prepare web views");
    if (fail_step == "web views") return fail("no web view runtime");
    return {};
  }
  void before_immediate_exit() override { std::fputs("before the immediate exit\n", stderr); }

 private:
  Log& log_;
  std::thread::id ui_thread_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;  // UI thread only
};

class ExitObserver : public WindowObserver {
 public:
  explicit ExitObserver(Log& log) : log_(log) {}
  void on_window_created(Window& window) override { log_.add("created " + window.label()); }
  void on_exit(const std::vector<std::shared_ptr<Window>>& windows) override {
    std::string labels;
    for (const auto& window : windows) labels += " " + window->label();
    log_.add("exit told:" + labels);
  }

 private:
  Log& log_;
};

WindowDefinition definition(std::string label, bool at_startup = true) {
  WindowDefinition d;
  d.label = std::move(label);
  d.create_at_startup = at_startup;
  d.visible = false;
  return d;
}

struct ShellBaseTest : testing::Test {
  Log log;
  AppContext context;
  DesktopShellParts parts;

  ShellBaseTest() {
    context.windows = {definition("main"), definition("notifications"), definition("later", false)};
    parts.setup.services = {{"tray", [this](Shell&) -> Status {
                               log.add("service tray");
                               return {};
                             }}};
    parts.setup.setup = [this](Shell&) { log.add("setup"); };
  }
};

TEST_F(ShellBaseTest, PagesHearAnEventBeforeNativeListeners) {
  TestShell shell(context, std::move(parts), log);
  ASSERT_TRUE(shell.create_window(definition("main")).has_value());
  shell.listen("orvesta://navigate", [this](Shell&, const std::string& payload) { log.add("listener: " + payload); });
  shell.emit("orvesta://navigate", Json("/media"));

  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], "make window main");
  EXPECT_TRUE(entries[1].starts_with("page main: ")) << entries[1];
  EXPECT_NE(entries[1].find("orvesta://navigate"), std::string::npos) << entries[1];
  EXPECT_EQ(entries[2], "listener: \"/media\"");

  // To one page only: no listener hears it.
  auto main = std::dynamic_pointer_cast<TestWindow>(shell.window("main"));
  ASSERT_NE(main, nullptr);
  shell.emit_to_page(*main, "orvesta://focus-changed", Json(true));
  EXPECT_EQ(log.entries().size(), 4u);
  EXPECT_TRUE(log.entries().back().starts_with("page main: ")) << log.entries().back();
}

TEST_F(ShellBaseTest, ADuplicateLabelIsRefusedAndAForgottenOneIsFreeAgain) {
  TestShell shell(context, std::move(parts), log);
  auto observer = std::make_shared<ExitObserver>(log);
  shell.add_window_observer(observer);
  ASSERT_TRUE(shell.create_window(definition("main")).has_value());
  auto again = shell.create_window(definition("main"));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "a window labelled main already exists");
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"make window main", "created main"}));

  shell.forget_window("main");
  EXPECT_EQ(shell.window("main"), nullptr);
  EXPECT_TRUE(shell.create_window(definition("main")).has_value());
}

TEST_F(ShellBaseTest, WorkRunsInlineOnTheUiThreadAndIsPostedFromOthers) {
  TestShell shell(context, std::move(parts), log);
  const auto ui = std::this_thread::get_id();

  bool inline_ran = false;
  shell.run_on_ui_thread([&] { inline_ran = true; });
  EXPECT_TRUE(inline_ran) << "on the UI thread the work runs before the call returns";

  std::atomic<bool> posted_ran{false};
  std::thread::id ran_on;
  std::promise<bool> ran_before_return;
  std::thread other([&] {
    shell.run_on_ui_thread([&] {
      ran_on = std::this_thread::get_id();
      posted_ran = true;
    });
    ran_before_return.set_value(posted_ran.load());
  });
  auto returned = ran_before_return.get_future();
  ASSERT_EQ(returned.wait_for(kBound), std::future_status::ready);
  EXPECT_FALSE(returned.get()) << "from another thread the work waits for the UI thread";
  EXPECT_TRUE(shell.drain_until([&] { return posted_ran.load(); }));
  other.join();
  EXPECT_EQ(ran_on, ui);

  // A call that gives an answer waits for the UI thread to give it.
  std::atomic<bool> answered{false};
  auto answer = std::async(std::launch::async, [&] {
    return shell.on_ui([&] {
      answered = true;
      return std::this_thread::get_id() == ui ? 42 : -1;
    });
  });
  EXPECT_TRUE(shell.drain_until([&] { return answered.load(); }));
  ASSERT_EQ(answer.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(answer.get(), 42);
}

TEST_F(ShellBaseTest, ExitTellsTheObserversThenQuitsWithTheCode) {
  // Asked for from a thread of its own once the loop runs, as a tray menu's quit does.
  std::thread quitter;
  parts.setup.setup = [&](Shell& shell) {
    log.add("setup");
    quitter = std::thread([&shell] { shell.request_exit(7); });
  };
  TestShell shell(context, std::move(parts), log);
  shell.add_window_observer(std::make_shared<ExitObserver>(log));
  auto code = shell.run();
  if (quitter.joinable()) quitter.join();
  ASSERT_FALSE(shell.loop_timed_out) << "the loop did not quit";
  ASSERT_TRUE(code.has_value()) << code.error();
  EXPECT_EQ(*code, 7);

  const auto entries = log.entries();
  const std::vector<std::string> start{"prepare toolkit",     "service tray",           "prepare web views",
                                       "make window main",    "created main",           "make window notifications",
                                       "created notifications", "loop"};
  ASSERT_GE(entries.size(), start.size() + 2);
  EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + long(start.size())), start);
  // The observers heard of the exit before the loop quit.
  const auto told = std::find(entries.begin(), entries.end(), "exit told: main notifications");
  const auto quit = std::find(entries.begin(), entries.end(), "quit 7");
  ASSERT_NE(told, entries.end());
  ASSERT_NE(quit, entries.end());
  EXPECT_LT(told, quit);
  EXPECT_EQ(entries[start.size()], "setup") << "the setup is the loop's first work";
}

// Before the loop runs there is no loop to leave: the process ends with the
// code, once the backend has done what must not outlive it.
TEST_F(ShellBaseTest, AnExitBeforeTheLoopEndsTheProcessAfterTheBackendsHook) {
#if !GTEST_HAS_DEATH_TEST || defined(_WIN32)
  GTEST_SKIP() << "death tests run on Linux only";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TestShell shell(context, DesktopShellParts{}, log);
        shell.request_exit(3);
      },
      testing::ExitedWithCode(3), "before the immediate exit");
#endif
}

TEST_F(ShellBaseTest, AFailedStepStopsRunWithItsText) {
  const struct {
    const char* step;
    const char* error;
    const char* last_entry;
  } cases[] = {
      {"toolkit", "no display", "prepare toolkit"},
      {"service", "setting up the tray service failed: no tray host", "service tray"},
      {"web views", "no web view runtime", "prepare web views"},
      {"window", "the window main could not be made", "make window main"},
  };
  for (const auto& c : cases) {
    Log run_log;
    DesktopShellParts run_parts;
    run_parts.setup.services = {{"tray", [&](Shell&) -> Status {
                                   run_log.add("service tray");
                                   if (std::string(c.step) == "service") return fail("no tray host");
                                   return {};
                                 }}};
    run_parts.setup.setup = [&](Shell&) { run_log.add("setup"); };
    TestShell shell(context, std::move(run_parts), run_log);
    shell.fail_step = c.step;
    auto result = shell.run();
    ASSERT_FALSE(result.has_value()) << c.step;
    EXPECT_EQ(result.error(), c.error) << c.step;
    ASSERT_FALSE(run_log.entries().empty());
    EXPECT_EQ(run_log.entries().back(), c.last_entry) << c.step << ": the steps after the failed one ran";
  }
}

TEST_F(ShellBaseTest, APageMessageIsAnsweredInItsOwnPage) {
  parts.setup.invoke_handler = [](Shell&, InvokeRequest& request) {
    if (request.command != "echo") return false;
    request.responder.resolve(Json(request.window_label));
    return true;
  };
  TestShell shell(context, std::move(parts), log);
  ASSERT_TRUE(shell.create_window(definition("main")).has_value());
  ASSERT_TRUE(shell.create_window(definition("notifications")).has_value());
  auto notifications = std::dynamic_pointer_cast<TestWindow>(shell.window("notifications"));
  ASSERT_NE(notifications, nullptr);
  shell.route_page_message(
      *notifications, R"({"key":")" + notifications->frame_key() + R"(","id":5,"cmd":"echo","args":{}})");
  EXPECT_TRUE(shell.drain_until([&] {
    const auto entries = log.entries();
    return std::any_of(entries.begin(), entries.end(), [](const std::string& e) { return e.starts_with("page "); });
  }));
  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2], "page notifications: " + bridge_reply_script(5, true, Json("notifications")));
}

}  // namespace
}  // namespace orv::platform
