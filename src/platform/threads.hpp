// Threads with a chosen stack size, which std::thread cannot give.
#pragma once

#include <cstddef>
#include <functional>

#include "base/core_types.hpp"

namespace orv::platform {

// Runs `body` on a new thread with `stack_bytes` of stack and waits for it.
// Fails (without running the body) when the thread cannot be created.
Result<void> run_on_thread_with_stack(size_t stack_bytes, std::function<void()> body);

}  // namespace orv::platform
