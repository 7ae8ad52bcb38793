// Drives that can serve as a card or a destination disk, their labels, and the
// primitives of a safe ejection. The listing rules, the retry counts and the
// messages live in file_ops; a backend only answers these questions.
//
// Linux: mount points of block-device filesystems from /proc/self/mountinfo
// play the drives, the root filesystem the system drive; ejection goes through
// udisks over D-Bus. Every call is blocking and safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/core_types.hpp"

namespace orv::platform {

enum class DriveType : uint32_t {
  Unknown = 0,
  NoRootDir = 1,
  Removable = 2,
  Fixed = 3,
  Remote = 4,
  Cdrom = 5,
  Ramdisk = 6,
};

struct DriveRoot {
  std::string root;
  DriveType type = DriveType::Unknown;
};

struct LabelRead {
  bool ok = false;  // false: the volume cannot be read (no medium)
  std::optional<std::string> label;
};

// Why an unmount or a lock did not happen.
struct EjectRefusal {
  bool busy = false;  // files are open on the volume
  std::string text;   // the system's error text, for diagnostics
  // The system's policy forbids us the request: trying again cannot help.
  bool not_allowed = false;
};

// What a refusal by the system's policy tells the user (Linux: the bus or
// udisks refusing the call).
inline constexpr const char* EJECT_NOT_ALLOWED_TEXT = "sistem bu diski çıkarmaya izin vermedi";

// An opened removable volume; released when destroyed.
class RemovableVolume {
 public:
  virtual ~RemovableVolume() = default;
  // Takes the volume for ourselves (Linux: unmounts it).
  virtual std::expected<void, EjectRefusal> lock() = 0;
  virtual Status dismount() = 0;
  virtual Status allow_removal() = 0;
  virtual Status eject() = 0;
};

enum class EjectNode { Parent, Disk };

// The disk that holds a fixed drive.
class DiskDevice {
 public:
  virtual ~DiskDevice() = default;
  // Whether the device above the disk (Linux: the drive's power-off) or the
  // disk itself can be removed safely.
  virtual bool parent_removable() = 0;
  virtual bool disk_removable() = 0;
  // One attempt; the refusal says whether files are open (a veto on
  // Windows, a busy filesystem on Linux).
  virtual std::expected<void, EjectRefusal> request_eject(EjectNode node) = 0;
};

class VolumeApi {
 public:
  virtual ~VolumeApi() = default;
  // Every present drive with its type, in the platform's order.
  virtual std::vector<DriveRoot> drive_roots() = 0;
  virtual DriveType drive_type(const std::string& root) = 0;
  virtual LabelRead read_volume_label(const std::string& root) = 0;
  // Whether a medium can be read at root, without its label: the watcher asks
  // only this. Backends whose label read costs more than the check override it.
  virtual bool volume_readable(const std::string& root) { return read_volume_label(root).ok; }
  // The system drive when the environment does not name one ("C:" on
  // Windows, "/" on Linux).
  virtual std::string default_system_drive() = 0;
  // For a fixed drive: its disk expects to be unplugged (USB disks).
  virtual bool disk_expects_removal(const std::string& root) = 0;
  virtual Result<std::unique_ptr<RemovableVolume>> open_volume(const std::string& root) = 0;
  // Nothing when no disk device holds the drive.
  virtual std::unique_ptr<DiskDevice> find_disk(const std::string& root) = 0;
};

std::unique_ptr<VolumeApi> make_volume_api();

}  // namespace orv::platform
