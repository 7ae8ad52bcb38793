// Sleeping as a value, so loops that wait can be stepped in tests.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace orv {

using SleepFn = std::function<void(std::chrono::milliseconds)>;

inline void real_sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace orv
