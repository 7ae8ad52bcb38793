#include "shell/task_runtime.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace orv::platform {

namespace {

// An exception that leaves a closure would end the program (std::thread calls
// std::terminate). A task answers its own reply, and one that throws drops it,
// which answers it as unanswered; the pool goes on.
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

// A pool that starts its threads when work arrives, up to a limit, and lets a
// thread go once it has waited a keep-alive period without work. An idle
// program therefore keeps no pool threads: none of them wakes, and none holds
// a stack or an allocator arena.
class ElasticPool {
 public:
  ElasticPool(unsigned max_threads, std::chrono::milliseconds keep_alive)
      : state_(std::make_shared<State>()) {
    state_->max_threads = std::max(1u, max_threads);
    state_->keep_alive = keep_alive;
  }

  // Runs what is queued, then waits for every thread to leave.
  ~ElasticPool() {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->work_ready.notify_all();
    state_->changed.wait(lock, [&] { return state_->live == 0; });
  }

  ElasticPool(const ElasticPool&) = delete;
  ElasticPool& operator=(const ElasticPool&) = delete;

  void post(std::function<void()> job) {
    std::unique_lock lock(state_->mutex);
    state_->queue.push_back(std::move(job));
    if (state_->idle > 0) state_->work_ready.notify_one();
    // More queued work than threads waiting for it: one more thread, within the limit.
    if (state_->queue.size() > state_->idle && state_->live < state_->max_threads) {
      ++state_->live;
      try {
        std::thread(work_loop, state_).detach();
      } catch (const std::system_error&) {
        // The threads already running take the work; with none, the next post tries again.
        --state_->live;
      }
    }
  }

  // Nothing queued and nothing running.
  bool settled() {
    std::lock_guard lock(state_->mutex);
    return state_->queue.empty() && state_->busy == 0;
  }
  void wait_settled() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->queue.empty() && state_->busy == 0; });
  }

  unsigned live_threads() {
    std::lock_guard lock(state_->mutex);
    return state_->live;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable changed;  // busy, queue or live went down
    std::deque<std::function<void()>> queue;
    unsigned max_threads = 1;
    std::chrono::milliseconds keep_alive{0};
    unsigned live = 0;
    unsigned idle = 0;
    unsigned busy = 0;
    bool stopping = false;
  };

  // The state is shared with the detached threads, so the last of them may
  // still release it after the pool is gone.
  static void work_loop(std::shared_ptr<State> state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
      if (!state->queue.empty()) {
        std::function<void()> job = std::move(state->queue.front());
        state->queue.pop_front();
        ++state->busy;
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
        --state->busy;
        if (state->busy == 0 && state->queue.empty()) state->changed.notify_all();
        continue;
      }
      if (state->stopping) break;
      ++state->idle;
      const bool woken = state->work_ready.wait_for(lock, state->keep_alive,
                                                    [&] { return !state->queue.empty() || state->stopping; });
      --state->idle;
      if (!woken) break;
    }
    --state->live;
    state->changed.notify_all();
  }

  std::shared_ptr<State> state_;
};

// Destroyed tasks first (members go in reverse order): they may still wait on
// blocking work.
struct TaskRuntime::Pools {
  Pools(unsigned tasks, unsigned blocking, std::chrono::milliseconds keep_alive)
      : blocking_pool(blocking, keep_alive), task_pool(tasks, keep_alive) {}
  ElasticPool blocking_pool;
  ElasticPool task_pool;
};

TaskRuntime::TaskRuntime(unsigned task_threads, unsigned blocking_threads, std::chrono::milliseconds keep_alive)
    : pools_(std::make_unique<Pools>(task_threads, blocking_threads, keep_alive)) {}

TaskRuntime::~TaskRuntime() = default;

void TaskRuntime::spawn(std::function<void()> task) { pools_->task_pool.post(contained(std::move(task))); }

void TaskRuntime::spawn_blocking(std::function<void()> work) {
  pools_->blocking_pool.post(contained(std::move(work)));
}

void TaskRuntime::drain() {
  // Blocking work may spawn tasks and tasks blocking work: wait until both are
  // quiet at once.
  do {
    pools_->task_pool.wait_settled();
    pools_->blocking_pool.wait_settled();
  } while (!pools_->task_pool.settled() || !pools_->blocking_pool.settled());
}

TaskRuntime::ThreadCounts TaskRuntime::live_threads() const {
  return {pools_->task_pool.live_threads(), pools_->blocking_pool.live_threads()};
}

}  // namespace orv::platform
