// The asynchronous task runtime and its blocking pool: two thread pools.
// A task is a closure that answers its own one-shot reply; blocking work is
// handed to the second pool and awaited by the task that needs it. Each pool
// starts threads as work arrives, up to its limit, and a thread that has had
// no work for the keep-alive period ends: an idle program holds none.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

#include "base/core_types.hpp"

namespace orv::platform {

class TaskRuntime {
 public:
  static constexpr std::chrono::milliseconds kDefaultKeepAlive{10'000};

  TaskRuntime(unsigned task_threads, unsigned blocking_threads,
              std::chrono::milliseconds keep_alive = kDefaultKeepAlive);
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Safe from any thread; never blocks. A closure that throws ends there and
  // is released (a reply it holds answers as unanswered); the pool goes on.
  void spawn(std::function<void()> task);
  void spawn_blocking(std::function<void()> work);

  // Waits until every queued task and blocking closure has run (tests, shutdown).
  void drain();

  // Threads alive in each pool now, busy or waiting for work.
  struct ThreadCounts {
    unsigned tasks = 0;
    unsigned blocking = 0;
    bool operator==(const ThreadCounts&) const = default;
  };
  ThreadCounts live_threads() const;

 private:
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

// Runs `work` on the blocking pool and waits for its value. A closure that
// ends without a value (it threw) gives the pool's failure text.
template <class F>
auto run_blocking(TaskRuntime& runtime, F work) -> Result<std::invoke_result_t<F>> {
  using T = std::invoke_result_t<F>;
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  runtime.spawn_blocking([promise, work = std::move(work)]() mutable {
    try {
      if constexpr (std::is_void_v<T>) {
        work();
        promise->set_value();
      } else {
        promise->set_value(work());
      }
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  try {
    if constexpr (std::is_void_v<T>) {
      future.get();
      return {};
    } else {
      return future.get();
    }
  } catch (const std::exception& error) {
    return fail(std::string("task panicked: ") + error.what());
  } catch (...) {
    return fail("task panicked");
  }
}

}  // namespace orv::platform
