// File-system calls that a stalled disk cannot hang: a FUSE daemon that
// stopped, a USB disk that stopped answering or a dead network share leaves
// the calling thread waiting in the kernel, unkillable by the program. Such
// a call runs on a thread of its own; the caller waits for it a bounded time
// and then answers without it. The thread is left to finish whenever the
// disk answers, holding only its own copies.
//
// Safe from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace orv::file_ops {

inline constexpr std::chrono::seconds DISK_CALL_BOUND{5};
// What a command says of a disk that did not answer within the bound.
inline constexpr const char* DISK_STALLED_TEXT = "disk 5 saniye içinde yanıt vermedi";
// Calls still waiting on a disk; past this many a new call answers at once,
// so that a stalled disk cannot gather threads without end.
inline constexpr size_t MAX_PENDING_DISK_CALLS = 16;

// Calls started and not yet finished, stuck ones included.
std::atomic<size_t>& pending_disk_calls();

// The answer of `work`, or nothing when it did not come within `bound` or
// when MAX_PENDING_DISK_CALLS calls are still pending. An exception of
// `work` is thrown here.
template <class T>
std::optional<T> bounded_disk_call(std::function<T()> work, std::chrono::milliseconds bound = DISK_CALL_BOUND) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<T> value;
    std::exception_ptr failure;
    bool finished = false;
  };
  std::atomic<size_t>& pending = pending_disk_calls();
  if (pending.fetch_add(1) >= MAX_PENDING_DISK_CALLS) {
    pending.fetch_sub(1);
    return std::nullopt;
  }
  auto shared = std::make_shared<Shared>();
  try {
    std::thread([shared, work = std::move(work), &pending] {
      std::optional<T> value;
      std::exception_ptr failure;
      try {
        value.emplace(work());
      } catch (...) {
        failure = std::current_exception();
      }
      {
        std::lock_guard lock(shared->mutex);
        shared->value = std::move(value);
        shared->failure = failure;
        shared->finished = true;
      }
      shared->done.notify_all();
      pending.fetch_sub(1);
    }).detach();
  } catch (const std::system_error&) {
    pending.fetch_sub(1);
    throw;
  }
  std::unique_lock lock(shared->mutex);
  if (!shared->done.wait_for(lock, bound, [&] { return shared->finished; })) return std::nullopt;
  if (shared->failure) std::rethrow_exception(shared->failure);
  return std::move(shared->value);
}

}  // namespace orv::file_ops
