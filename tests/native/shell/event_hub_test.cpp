// The native listeners of the shell: by event name, in the order they were
// added, and safe against handlers that listen or unlisten while an event is
// being dispatched (on the same thread or another).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/fake_shell.hpp"
#include "shell/event_hub.hpp"

namespace orv::platform {
namespace {

struct EventHubCases : ::testing::Test {
  FakeShell shell;
  EventHub hub;
  std::vector<std::string> calls;

  EventHandler recorder(std::string name) {
    return [this, name](Shell&, const std::string& payload) { calls.push_back(name + " " + payload); };
  }
};

TEST_F(EventHubCases, OnlyTheListenersOfTheEventRunInTheOrderTheyWereAdded) {
  hub.add("focus", recorder("first"));
  hub.add("blur", recorder("other"));
  hub.add("focus", recorder("second"));
  hub.add("focus-changed", recorder("longer name"));

  hub.dispatch(shell, "focus", R"({"label":"main"})");
  EXPECT_EQ(calls, (std::vector<std::string>{R"(first {"label":"main"})", R"(second {"label":"main"})"}));
  EXPECT_EQ(hub.count("focus"), 2u);
  EXPECT_EQ(hub.count("blur"), 1u);
  EXPECT_EQ(hub.count("nothing"), 0u);

  calls.clear();
  hub.dispatch(shell, "nothing", "null");
  EXPECT_TRUE(calls.empty());
}

TEST_F(EventHubCases, RemovingStopsOneListenerAndAnUnknownIdIsIgnored) {
  const ListenerId first = hub.add("focus", recorder("first"));
  const ListenerId second = hub.add("focus", recorder("second"));
  EXPECT_NE(first, second);

  hub.remove(first);
  hub.remove(first);           // twice
  hub.remove(second + 1000);   // never given
  hub.dispatch(shell, "focus", "null");
  EXPECT_EQ(calls, (std::vector<std::string>{"second null"}));
  EXPECT_EQ(hub.count("focus"), 1u);

  // Ids are never given twice, so an old id cannot remove a newer listener.
  const ListenerId third = hub.add("focus", recorder("third"));
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
}

TEST_F(EventHubCases, AListenerThatRemovesItselfRunsOnce) {
  ListenerId once = 0;
  once = hub.add("tick", [&](Shell&, const std::string&) {
    calls.push_back("once");
    hub.remove(once);
  });
  hub.dispatch(shell, "tick", "null");
  hub.dispatch(shell, "tick", "null");
  EXPECT_EQ(calls, (std::vector<std::string>{"once"}));
  EXPECT_EQ(hub.count("tick"), 0u);
}

// A listener removed by an earlier handler of the same dispatch (a window that
// closes and takes its listeners with it) is not called after its removal: what
// it captured may be gone.
TEST_F(EventHubCases, AListenerRemovedDuringADispatchIsNotCalledByIt) {
  ListenerId later = 0;
  hub.add("close", [&](Shell&, const std::string&) {
    calls.push_back("remover");
    hub.remove(later);
  });
  later = hub.add("close", recorder("removed"));
  hub.add("close", recorder("kept"));

  hub.dispatch(shell, "close", "null");
  EXPECT_EQ(calls, (std::vector<std::string>{"remover", "kept null"}));
}

// A listener added during a dispatch hears the next event, not the current one.
TEST_F(EventHubCases, AListenerAddedDuringADispatchHearsTheNextEvent) {
  bool added = false;
  hub.add("open", [&](Shell&, const std::string& payload) {
    calls.push_back("adder " + payload);
    if (!added) {
      added = true;
      hub.add("open", recorder("added"));
    }
  });
  hub.dispatch(shell, "open", "1");
  EXPECT_EQ(calls, (std::vector<std::string>{"adder 1"}));
  hub.dispatch(shell, "open", "2");
  EXPECT_EQ(calls, (std::vector<std::string>{"adder 1", "adder 2", "added 2"}));
}

// Threads that listen, dispatch and unlisten at once: every dispatch reaches
// the listener that stays, and nothing is left registered by the others.
TEST_F(EventHubCases, ListenDispatchAndUnlistenFromManyThreads) {
  std::atomic<int> heard{0};
  hub.add("tick", [&](Shell&, const std::string&) { heard.fetch_add(1); });
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        const ListenerId id = hub.add("tick", [](Shell&, const std::string&) {});
        hub.dispatch(shell, "tick", "null");
        hub.remove(id);
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(heard.load(), kThreads * kRounds);
  EXPECT_EQ(hub.count("tick"), 1u);
}

}  // namespace
}  // namespace orv::platform
