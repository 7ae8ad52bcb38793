// The drive scan, list_volumes, the watcher's diffing and the safe ejection,
// on top of the platform's VolumeApi.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "file_ops/media_types.hpp"
#include "platform/volumes.hpp"

namespace orv::file_ops {

struct ScannedDrive {
  std::string root;
  std::optional<std::string> label;
  platform::DriveType drive_type = platform::DriveType::Unknown;
};

inline constexpr const char* OPEN_FILES_MESSAGE =
    "üzerinde açık dosya var — dosyaları ya da klasörleri açan pencereleri kapatıp yeniden deneyin";
inline constexpr int LOCK_ATTEMPTS = 20;
inline constexpr int EJECT_ATTEMPTS = 3;
inline constexpr std::chrono::milliseconds EJECT_RETRY_WAIT{500};

// The `SystemDrive` variable, or the platform's system drive when it is unset
// or not valid text; upper-cased.
std::string system_drive_value(platform::VolumeApi& api);
bool is_system_drive(const std::string& root, const std::string& system_drive);

// Removable drives with a readable medium and fixed drives other than the
// system drive, in root order.
std::vector<ScannedDrive> scan_drives(platform::VolumeApi& api);
std::string volume_display_name(const std::string& root, const std::string& label);
std::vector<VolumeInfo> list_volumes(platform::VolumeApi& api);

// The name the watcher shows for a root: the label read, or the drive.
std::string watched_display_name(platform::VolumeApi& api, const std::string& root);

struct VolumeWatchState {
  std::set<std::string> previous;
  std::map<std::string, std::string> names;
};
VolumeWatchState start_volume_watch(platform::VolumeApi& api);
// One tick: mount events for new roots, then unmount events for vanished ones.
void volume_watch_tick(platform::VolumeApi& api, VolumeWatchState& state,
                       const std::function<void(const char* event, const VolumeEventPayload&)>& emit);

using Sleeper = std::function<void(std::chrono::milliseconds)>;
Status eject_volume(platform::VolumeApi& api, const std::string& volume_path, const Sleeper& sleep);

}  // namespace orv::file_ops
