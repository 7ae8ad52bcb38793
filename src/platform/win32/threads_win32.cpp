#include <windows.h>

#include <process.h>

#include <limits>

#include "platform/threads.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform {

Result<void> run_on_thread_with_stack(size_t stack_bytes, std::function<void()> body) {
  auto entry = [](void* data) -> unsigned {
    (*static_cast<std::function<void()>*>(data))();
    return 0;
  };
  // _beginthreadex takes the size as an unsigned int: a larger one would be
  // cut down to a different size instead of being refused.
  if (stack_bytes > std::numeric_limits<unsigned>::max()) return fail(win32::os_error_text(ERROR_NOT_ENOUGH_MEMORY));
  // The size is the stack's reservation, not only its first commit.
  uintptr_t raw = ::_beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), entry, &body,
                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (raw == 0) return fail(win32::last_error_text());
  win32::Handle thread(reinterpret_cast<HANDLE>(raw));
  ::WaitForSingleObject(thread.get(), INFINITE);
  return {};
}

}  // namespace orv::platform
