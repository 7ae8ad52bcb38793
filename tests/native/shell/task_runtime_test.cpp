// The task runtime: tasks and blocking work on their own pools, a blocking
// value awaited by the task that needs it, closures that throw, and pool
// threads that exist only while there is work.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/shell.hpp"
#include "shell/task_runtime.hpp"

namespace orv::platform {

void PrintTo(const TaskRuntime::ThreadCounts& counts, std::ostream* out) {
  *out << counts.tasks << " task and " << counts.blocking << " blocking threads";
}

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

// Counts the ends of the threads that touched the marker.
std::atomic<int> g_threads_ended{0};
struct ThreadEndMarker {
  ~ThreadEndMarker() { g_threads_ended.fetch_add(1); }
};
thread_local ThreadEndMarker t_end_marker;
void mark_this_thread() { (void)&t_end_marker; }

// Blocks its callers until `expected` of them have arrived, or the bound has passed.
class Gathering {
 public:
  explicit Gathering(int expected) : expected_(expected) {}
  bool arrive_and_wait() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    all_here_.notify_all();
    return all_here_.wait_for(lock, kTaskBound, [&] { return arrived_ >= expected_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_here_;
  int arrived_ = 0;
  const int expected_;
};

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kTaskBound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// An idle program keeps no pool threads (each would hold a stack and an
// allocator arena): they start when work comes, as many as the work needs up
// to the limit, and end once they have waited the keep-alive without work.
TEST(TaskRuntime, PoolThreadsStartWithWorkAndEndAfterTheKeepAlive) {
  TaskRuntime runtime(2, 3, 50ms);
  EXPECT_EQ(runtime.live_threads(), (TaskRuntime::ThreadCounts{0, 0}));
  const int ended_before = g_threads_ended.load();

  // Three blocking closures that each wait for the other two: they run at once.
  Gathering blocking(3);
  std::atomic<int> gathered{0};
  for (int i = 0; i < 3; ++i)
    runtime.spawn_blocking([&] {
      mark_this_thread();
      if (blocking.arrive_and_wait()) gathered.fetch_add(1);
    });
  Gathering tasks(2);
  for (int i = 0; i < 2; ++i)
    runtime.spawn([&] {
      mark_this_thread();
      if (tasks.arrive_and_wait()) gathered.fetch_add(1);
    });
  runtime.drain();
  EXPECT_EQ(gathered.load(), 5);

  EXPECT_TRUE(eventually([&] { return runtime.live_threads() == TaskRuntime::ThreadCounts{0, 0}; }))
      << testing::PrintToString(runtime.live_threads()) << " left";
  EXPECT_TRUE(eventually([&] { return g_threads_ended.load() - ended_before == 5; }))
      << g_threads_ended.load() - ended_before << " of 5 threads ended";

  // Work after that starts a thread again.
  auto again = run_blocking(runtime, [] { return 9; });
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, 9);
}

// Work beyond the limit waits for a thread instead of starting more.
TEST(TaskRuntime, APoolNeverRunsMoreThreadsThanItsLimit) {
  TaskRuntime runtime(1, 2, 50ms);
  std::mutex mutex;
  std::condition_variable joined;
  int running = 0, most = 0;
  bool paired = false;
  // The first jobs wait (bounded) for a second one to run beside them, so the
  // pool's second thread shows however late a loaded machine starts it.
  for (int i = 0; i < 12; ++i)
    runtime.spawn_blocking([&] {
      std::unique_lock lock(mutex);
      most = std::max(most, ++running);
      if (running >= 2) paired = true;
      joined.notify_all();
      joined.wait_for(lock, 10s, [&] { return paired; });
      lock.unlock();
      std::this_thread::sleep_for(2ms);
      lock.lock();
      --running;
    });
  runtime.drain();
  EXPECT_EQ(most, 2);
  EXPECT_LE(runtime.live_threads().blocking, 2u);
}

}  // namespace
}  // namespace orv::platform
