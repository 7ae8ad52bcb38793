/*
 * Runs a function on a new thread with a chosen stack size and blocks until it ends, so to the
 * caller it is an ordinary call.
 */
#include <pthread.h>

#include <cstring>

#include "platform/threads.hpp"

namespace orv::platform {

Result<void> run_on_thread_with_stack(size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) return fail(std::strerror(error));
  struct AttrGuard {
    pthread_attr_t* attr;
    ~AttrGuard() { pthread_attr_destroy(attr); }
  } guard{&attributes};
  if (int error = pthread_attr_setstacksize(&attributes, stack_bytes); error != 0) return fail(std::strerror(error));
  pthread_t thread;
  auto entry = [](void* data) -> void* {
    (*static_cast<std::function<void()>*>(data))();
    return nullptr;
  };
  // The thread receives the address of body, which lives in this frame; the join below keeps it
  // alive until the thread has finished with it.
  if (int error = pthread_create(&thread, &attributes, entry, &body); error != 0) return fail(std::strerror(error));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace orv::platform
