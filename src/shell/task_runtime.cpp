#include "shell/task_runtime.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace orv::platform {

namespace {

// An exception that leaves a closure on an asio pool thread ends the program
// (the pool calls std::terminate). A task answers its own reply, and one that
// throws drops it, which answers it as unanswered; the pool goes on.
std::function<void()> contained(std::function<void()> closure) {
  return [closure = std::move(closure)]() mutable {
    try {
      closure();
    } catch (...) {
    }
    closure = nullptr;  // releases what it holds (its reply) now, on this thread
  };
}

}  // namespace

struct TaskRuntime::Pools {
  Pools(unsigned tasks, unsigned blocking)
      : task_threads(tasks), blocking_threads(blocking), task_pool(tasks), blocking_pool(blocking) {}
  unsigned task_threads;
  unsigned blocking_threads;
  asio::thread_pool task_pool;
  asio::thread_pool blocking_pool;
};

TaskRuntime::TaskRuntime(unsigned task_threads, unsigned blocking_threads)
    : pools_(std::make_unique<Pools>(task_threads, blocking_threads)) {}

TaskRuntime::~TaskRuntime() {
  pools_->task_pool.join();
  pools_->blocking_pool.join();
}

void TaskRuntime::spawn(std::function<void()> task) {
  asio::post(pools_->task_pool, contained(std::move(task)));
}

void TaskRuntime::spawn_blocking(std::function<void()> work) {
  asio::post(pools_->blocking_pool, contained(std::move(work)));
}

void TaskRuntime::drain() {
  // An asio pool cannot be waited on without stopping it, so join both (tasks
  // first: they may still wait on blocking work) and start fresh pools.
  const unsigned tasks = pools_->task_threads;
  const unsigned blocking = pools_->blocking_threads;
  pools_->task_pool.join();
  pools_->blocking_pool.join();
  pools_ = std::make_unique<Pools>(tasks, blocking);
}

}  // namespace orv::platform
