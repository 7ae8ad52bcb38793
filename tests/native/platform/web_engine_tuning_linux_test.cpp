// The web engine's settings carried in the environment of the web processes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/linux/web_engine_tuning_linux.hpp"
#include "scoped_env.hpp"

namespace {

constexpr const char* kMarkers = "JSC_numberOfGCMarkers";

std::string markers_now() {
  const char* value = std::getenv(kMarkers);
  return value ? value : "(unset)";
}

// The web processes mark their heap with one helper thread, unless the
// person running the program asked for another number.
TEST(WebEngineTuning, WebProcessesMarkTheHeapOnOneThreadUnlessTheUserChoseOtherwise) {
  struct Case {
    const char* what;
    const char* before;
    std::string after;
  };
  for (const Case& each : {Case{"nothing set", nullptr, "1"}, Case{"the user's own number", "4", "4"}}) {
    orv::test::ScopedEnv env(kMarkers, each.before);
    orv::platform::use_one_heap_marker_in_web_processes();
    EXPECT_EQ(markers_now(), each.after) << each.what;
  }
}

}  // namespace
