#include "file_ops/volume_watch.hpp"

#include <chrono>
#include <thread>

#include "file_ops/volumes.hpp"

namespace orv::file_ops {

void volume_watch_loop(platform::Shell& shell) {
  constexpr auto period = std::chrono::seconds(2);
  platform::VolumeApi* api = shell.services().volumes;
  if (!api) {
    // Nothing to watch; the thread still lives as long as the process.
    for (;;) std::this_thread::sleep_for(period);
  }
  VolumeWatchState state = start_volume_watch(*api);
  for (;;) {
    std::this_thread::sleep_for(period);
    volume_watch_tick(*api, state, [&](const char* event, const VolumeEventPayload& payload) {
      shell.emit(event, Json(payload));
    });
  }
}

}  // namespace orv::file_ops
