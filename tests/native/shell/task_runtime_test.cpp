// The task runtime: tasks and blocking work on their own pools, a blocking
// value awaited by the task that needs it, and closures that throw.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/shell.hpp"
#include "shell/task_runtime.hpp"

namespace orv::platform {
namespace {

using namespace std::chrono_literals;

// How long any wait of these cases may take before it counts as a hang.
constexpr auto kTaskBound = 10s;

TEST(TaskRuntime, RunBlockingGivesTheValueOrTheFailureOfWhatThrew) {
  TaskRuntime runtime(1, 1);

  auto value = run_blocking(runtime, [] { return std::string("answer"); });
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(*value, "answer");

  int touched = 0;
  auto nothing = run_blocking(runtime, [&] { touched = 7; });
  EXPECT_TRUE(nothing);
  EXPECT_EQ(touched, 7);

  struct Case {
    const char* what;
    std::function<int()> work;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a standard exception", [] () -> int { throw std::runtime_error("disk gone"); }, "task panicked: disk gone"},
      {"anything else", [] () -> int { throw 42; }, "task panicked"},
  };
  for (const auto& each : cases) {
    auto failed = run_blocking(runtime, each.work);
    ASSERT_FALSE(failed) << each.what;
    EXPECT_EQ(failed.error(), each.error) << each.what;
  }
  // The pool that ran the throwing closures still works.
  auto after = run_blocking(runtime, [] { return 5; });
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, 5);
}

// A task waits on blocking work without holding up the other tasks: with one
// task thread, the blocking pool must be a pool of its own.
TEST(TaskRuntime, ATaskAwaitsBlockingWorkOnTheOtherPool) {
  TaskRuntime runtime(1, 2);
  std::promise<std::string> answer;
  auto answered = answer.get_future();
  runtime.spawn([&] {
    auto value = run_blocking(runtime, [] { return std::string("from the blocking pool"); });
    answer.set_value(value ? *value : value.error());
  });
  ASSERT_EQ(answered.wait_for(kTaskBound), std::future_status::ready);
  EXPECT_EQ(answered.get(), "from the blocking pool");
}

// A task that throws takes its reply with it: the reply still answers (as
// unanswered), and the runtime goes on with the next task instead of ending
// the program.
TEST(TaskRuntime, ATaskThatThrowsStillAnswersAndTheNextTaskRuns) {
  TaskRuntime runtime(1, 1);
  std::promise<std::pair<bool, std::string>> reply;
  auto replied = reply.get_future();
  auto responder = std::make_shared<Responder>([&](bool ok, const Json& value) {
    reply.set_value({ok, value.is_string() ? value.get<std::string>() : value.dump()});
  });
  runtime.spawn([responder = std::move(responder)] { throw std::runtime_error("the task failed"); });
  ASSERT_EQ(replied.wait_for(kTaskBound), std::future_status::ready);
  EXPECT_EQ(replied.get(), std::make_pair(false, std::string("the command ended without an answer")));

  std::promise<void> next;
  auto ran = next.get_future();
  runtime.spawn([] { throw 1; });
  runtime.spawn([&] { next.set_value(); });
  EXPECT_EQ(ran.wait_for(kTaskBound), std::future_status::ready);
}

TEST(TaskRuntime, DrainWaitsForEveryTaskAndTheRuntimeWorksAfterIt) {
  TaskRuntime runtime(2, 2);
  std::atomic<int> done{0};
  for (int i = 0; i < 20; ++i) {
    runtime.spawn([&] { done.fetch_add(1); });
    runtime.spawn_blocking([&] { done.fetch_add(1); });
  }
  runtime.drain();
  EXPECT_EQ(done.load(), 40);

  std::promise<void> later;
  auto ran = later.get_future();
  runtime.spawn([&] { later.set_value(); });
  EXPECT_EQ(ran.wait_for(kTaskBound), std::future_status::ready);
}

// Destroying the runtime runs what was queued: no task is silently dropped
// with its reply unanswered.
TEST(TaskRuntime, DestroyingTheRuntimeRunsTheQueuedTasks) {
  std::atomic<int> done{0};
  {
    TaskRuntime runtime(1, 1);
    for (int i = 0; i < 10; ++i) runtime.spawn([&] { done.fetch_add(1); });
  }
  EXPECT_EQ(done.load(), 10);
}

}  // namespace
}  // namespace orv::platform
