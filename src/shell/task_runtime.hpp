// The asynchronous task runtime and its blocking pool: two thread pools.
// A task is a closure that answers its own one-shot reply; blocking work is
// handed to the second pool and awaited by the task that needs it.
#pragma once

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
  TaskRuntime(unsigned task_threads, unsigned blocking_threads);
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Safe from any thread; never blocks. A closure that throws ends there and
  // is released (a reply it holds answers as unanswered); the pool goes on.
  void spawn(std::function<void()> task);
  void spawn_blocking(std::function<void()> work);

  // Waits until every queued task and blocking closure has run (tests, shutdown).
  void drain();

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
