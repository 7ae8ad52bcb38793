// The arrange steps both single-instance suites share (the Linux socket and
// the Win32 message window): identifiers no other test or parallel run uses,
// and a recorder of the hand-overs the running instance's handler receives.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/single_instance.hpp"

namespace orv::test {

// Unique per process as well as per call: parallel runs of the same suite
// (another build folder, the sanitizer build) must not meet.
inline std::string unique_instance_identifier(const char* what) {
  static const std::string run = std::to_string(std::random_device{}());
  static std::atomic<int> counter{0};
  return "test.orvesta." + run + "." + what + "." + std::to_string(counter++);
}

struct ReceivedLaunches {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<platform::SecondLaunch> launches;

  platform::SecondLaunchHandler handler() {
    return [this](platform::Shell&, const std::vector<std::string>& arguments, const std::string& folder) {
      std::lock_guard lock(mutex);
      launches.push_back({folder, arguments});
      changed.notify_all();
    };
  }
  // Waits (generously) for `count` hand-overs; the content is what the tests check.
  std::vector<platform::SecondLaunch> wait_for(size_t count) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(20), [&] { return launches.size() >= count; });
    return launches;
  }
};

}  // namespace orv::test
