/*
 * Tests the deep-link inbox, which stores at most one pending link until the page says it is
 * ready, and the two event handlers that feed it or go around it. The unit tests call
 * offer_deep_link and take_pending directly. The fixture tests register on_deep_link_new_url and
 * on_open_in_main_window on a FakeShell, put a DeepLinkInbox into its state, fire events, and
 * check the navigate payloads and the main window's recorded operations. take_pending returns the
 * stored link and marks the frontend ready. After that, offers are handed back for immediate
 * delivery instead of being stored.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "deep_link_inbox/deep_link_inbox.hpp"
#include "app/command_bodies.hpp"
#include "app/dispatcher.hpp"
#include "platform/fake/fake_shell.hpp"

namespace {

using orv::Json;
using orv::deep_link_inbox::DeepLinkInbox;
using orv::deep_link_inbox::offer_deep_link;
using orv::deep_link_inbox::on_deep_link_new_url;
using orv::deep_link_inbox::on_open_in_main_window;
using orv::deep_link_inbox::take_pending;
using orv::platform::FakeShell;
using orv::platform::InvokeRequest;
using orv::platform::Responder;

// Sends one command through the dispatcher and gives (ok, value).
std::pair<bool, Json> invoke(FakeShell& shell, const std::string& command) {
  // The answer is read as soon as invoke_handler returns, so this helper relies on the command
  // answering synchronously; otherwise the "unanswered" sentinel comes back.
  std::pair<bool, Json> answer{false, Json("unanswered")};
  InvokeRequest request{command, Json::object(), "main",
                        Responder([&](bool ok, const Json& value) { answer = {ok, value}; })};
  // This is expected true even when the answer is a rejection, as in the test without an inbox, so
  // this bool and the responder's ok are separate results.
  EXPECT_TRUE(orv::invoke_handler(shell, request));
  return answer;
}

class InboxFixture : public ::testing::Test {
 protected:
  // The inbox must be in state before any event fires, since the handlers and the command look it
  // up there.
  void SetUp() override {
    shell.state().put(DeepLinkInbox{});
    shell.listen("deep-link://new-url", on_deep_link_new_url);
    shell.listen("open-in-main-window", on_open_in_main_window);
    main = shell.add_window("main");
    // Starting minimized makes the show, unminimize, set_focus sequence visible in operations().
    main->minimized = true;
  }
  // Dereferenced without a check; SetUp always puts the inbox first.
  DeepLinkInbox& inbox() { return *shell.state().get<DeepLinkInbox>(); }
  std::vector<Json> navigations() {
    std::vector<Json> payloads;
    for (const auto& e : shell.emits_named("navigate")) payloads.push_back(e.payload);
    return payloads;
  }

  FakeShell shell;
  std::shared_ptr<orv::platform::FakeWindow> main;
};

TEST(DeepLinkInbox, NotReadyKeepsOnlyTheLatestLinkAndReadyDeliversAtOnce) {
  DeepLinkInbox inbox;
  // Before readiness each offer returns nullopt and replaces the stored link, so offering a then b
  // leaves b.
  EXPECT_EQ(offer_deep_link(inbox, "mirvane://open/a"), std::nullopt);
  EXPECT_EQ(offer_deep_link(inbox, "mirvane://open/b"), std::nullopt);
  // The first take returns the pending link and sets frontend_ready; the second finds nothing
  // stored.
  EXPECT_EQ(take_pending(inbox), "mirvane://open/b");
  EXPECT_TRUE(inbox.frontend_ready);
  EXPECT_EQ(take_pending(inbox), std::nullopt);
  // Once ready, the offer returns the link itself for the caller to deliver, and nothing is
  // stored.
  EXPECT_EQ(offer_deep_link(inbox, "mirvane://open/c"), "mirvane://open/c");
  EXPECT_EQ(inbox.pending, std::nullopt);
}

TEST(DeepLinkInbox, ConcurrentOffersNeverLeaveALinkBehindOnceReady) {
  // Whatever interleaving: after the take, nothing may be stored as pending, and
  // every link is either delivered, the one taken, or replaced before the take.
  for (int round = 0; round < 50; ++round) {
    DeepLinkInbox inbox;
    std::atomic<int> delivered{0};
    std::vector<std::thread> offerers;
    for (int t = 0; t < 4; ++t)
      offerers.emplace_back([&, t] {
        for (int i = 0; i < 50; ++i)
          if (offer_deep_link(inbox, "mirvane://x/" + std::to_string(t * 100 + i))) ++delivered;
      });
    // The take runs on the test thread while four offerers race it, so offers land both before and
    // after readiness.
    auto taken = take_pending(inbox);
    for (auto& offerer : offerers) offerer.join();
    // A second empty take shows that no offer made after readiness was stored.
    EXPECT_EQ(take_pending(inbox), std::nullopt);
    // 200 is 4 threads times 50 offers; delivered links plus the taken one can never exceed the
    // offers made.
    EXPECT_LE(delivered.load() + (taken ? 1 : 0), 200);
  }
}

TEST_F(InboxFixture, TakePendingCommandAnswersTheLinkThenNull) {
  offer_deep_link(inbox(), "mirvane://open/dashboard");
  auto first = invoke(shell, "take_pending_deep_link");
  EXPECT_TRUE(first.first);
  EXPECT_EQ(first.second, Json("mirvane://open/dashboard"));
  auto second = invoke(shell, "take_pending_deep_link");
  EXPECT_TRUE(second.first);
  EXPECT_TRUE(second.second.is_null());
}

TEST(TakePendingDeepLink, WithoutInboxIsRejectedNamingStateAndCommand) {
  FakeShell bare;
  // A shell with no DeepLinkInbox in its state; the rejection text must name both the missing
  // inbox and the command.
  auto answer = invoke(bare, "take_pending_deep_link");
  EXPECT_FALSE(answer.first);
  const auto text = answer.second.get<std::string>();
  EXPECT_NE(text.find("inbox"), std::string::npos);
  EXPECT_NE(text.find("take_pending_deep_link"), std::string::npos);
}

TEST_F(InboxFixture, NewUrlBeforeReadyIsStoredInStandardFormAndNotEmitted) {
  // The stored link is the first element with its scheme lower-cased, MIRVANE becoming mirvane.
  shell.fire("deep-link://new-url", Json::array({"MIRVANE://open/dashboard/tasks/42", "mirvane://other"}));
  EXPECT_TRUE(navigations().empty());
  EXPECT_EQ(inbox().pending, "mirvane://open/dashboard/tasks/42");
  // The window is brought forward even before readiness, though nothing is navigated.
  EXPECT_EQ(main->operations(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
}

TEST_F(InboxFixture, TwoLinksBeforeStartLeaveOnlyTheSecond) {
  shell.fire("deep-link://new-url", Json::array({"mirvane://open/first"}));
  shell.fire("deep-link://new-url", Json::array({"mirvane://open/second"}));
  EXPECT_EQ(invoke(shell, "take_pending_deep_link").second, Json("mirvane://open/second"));
}

TEST_F(InboxFixture, NewUrlAfterReadyIsNavigatedAtOnceAfterTheWindowComesForward) {
  // Marks the page ready, so the next link is emitted rather than stored.
  take_pending(inbox());
  // This listener runs during the emit, so three recorded operations prove the window came forward
  // before navigate.
  shell.listen("navigate", [&](orv::platform::Shell&, const std::string&) {
    // The window is already forward when the page routes the link.
    EXPECT_EQ(main->operations().size(), 3u);
  });
  shell.fire("deep-link://new-url", Json::array({"mirvane://open/dashboard"}));
  EXPECT_EQ(navigations(), (std::vector<Json>{Json("mirvane://open/dashboard")}));
  EXPECT_FALSE(main->minimized);
  EXPECT_TRUE(main->focused);
}

TEST_F(InboxFixture, NavigateListenerMayUseTheInboxWhileTheLinkIsEmitted) {
  take_pending(inbox());
  bool lock_was_free = false;
  shell.listen("navigate", [&](orv::platform::Shell&, const std::string&) {
    // try_lock succeeding inside the listener shows the inbox mutex is not held while navigate is
    // emitted.
    lock_was_free = inbox().mutex.try_lock();
    if (lock_was_free) inbox().mutex.unlock();
  });
  shell.fire("deep-link://new-url", Json::array({"mirvane://open/x"}));
  EXPECT_TRUE(lock_was_free);
}

TEST_F(InboxFixture, MalformedNewUrlPayloadsChangeNothing) {
  const std::vector<Json> payloads = {
      Json::array(),                                           // empty
      Json::array({"not a url"}),                              // not absolute
      Json::array({"mirvane://open/ok", "::"}),                // one bad element spoils all
      Json::array({42}),                                       // not a string
      Json("mirvane://open/ok"),                               // not an array
      Json::object({{"url", "mirvane://open/ok"}}),            // not an array
      Json(nullptr),
  };
  // Each payload is first fired before readiness, where nothing may be stored, then again after
  // readiness, where nothing may be navigated and the window must not move.
  for (const auto& payload : payloads) {
    shell.fire("deep-link://new-url", payload);
    EXPECT_EQ(inbox().pending, std::nullopt) << payload.dump();
  }
  take_pending(inbox());
  for (const auto& payload : payloads) shell.fire("deep-link://new-url", payload);
  EXPECT_TRUE(navigations().empty());
  EXPECT_TRUE(main->operations().empty());
}

TEST(DeepLinkNewUrl, WithoutMainWindowStillReachesTheInbox) {
  FakeShell windowless;
  windowless.state().put(DeepLinkInbox{});
  windowless.listen("deep-link://new-url", on_deep_link_new_url);
  // No window was added, yet the link is still stored.
  windowless.fire("deep-link://new-url", Json::array({"mirvane://open/a"}));
  EXPECT_EQ(windowless.state().get<DeepLinkInbox>()->pending, "mirvane://open/a");
}

TEST_F(InboxFixture, OpenInMainWindowBringsMainForwardAndNavigatesWithoutTheInbox) {
  // The extra key is ignored; only url is navigated.
  shell.fire("open-in-main-window", Json::object({{"url", "https://example.test/x"}, {"extra", 1}}));
  EXPECT_EQ(main->operations(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  EXPECT_EQ(navigations(), (std::vector<Json>{Json("https://example.test/x")}));
  // This event leaves readiness and the pending link untouched.
  EXPECT_FALSE(inbox().frontend_ready);
  EXPECT_EQ(inbox().pending, std::nullopt);
}

TEST_F(InboxFixture, OpenInMainWindowAcceptsTheArrayFormAndIgnoresFailingWindowOperations) {
  // Window operations fail, yet navigation still happens.
  main->set_failing(true);
  shell.fire("open-in-main-window", Json::array({"/dashboard"}));
  EXPECT_EQ(navigations(), (std::vector<Json>{Json("/dashboard")}));
}

TEST_F(InboxFixture, OpenInMainWindowDropsUndecodablePayloads) {
  // Each of these is dropped before any window operation or emit.
  for (const auto& payload : {Json(nullptr), Json::object(), Json::object({{"url", 5}}), Json::array(),
                              Json::array({"a", "b"}), Json("text")})
    shell.fire("open-in-main-window", payload);
  EXPECT_TRUE(navigations().empty());
  EXPECT_TRUE(main->operations().empty());
}

TEST(OpenInMainWindow, EmitsNothingWithoutAMainWindow) {
  FakeShell shell;
  shell.listen("open-in-main-window", on_open_in_main_window);
  shell.fire("open-in-main-window", Json::object({{"url", "https://example.test/x"}}));
  EXPECT_TRUE(shell.emits_named("navigate").empty());
}

}  // namespace
