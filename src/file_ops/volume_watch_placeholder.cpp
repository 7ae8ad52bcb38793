#include <chrono>
#include <thread>

#include "file_ops/volume_watch.hpp"

namespace orv::file_ops {

// Replaced by the volume module; keeps the thread and its period real.
void volume_watch_loop(platform::Shell&) {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(2));
}

}  // namespace orv::file_ops
