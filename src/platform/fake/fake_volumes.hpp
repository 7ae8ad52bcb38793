// An in-memory VolumeApi: drives are plain records the test edits; ejection
// answers follow scripted refusals and every call is recorded.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/volumes.hpp"

namespace orv::platform {

struct FakeDrive {
  std::string root;
  DriveType type = DriveType::Removable;
  bool readable = true;  // false: a reader without a medium
  std::optional<std::string> label;
  bool expects_removal = false;
  // Ejection
  std::optional<std::string> open_error;
  int busy_locks = 0;  // lock attempts refused as busy before one succeeds
  std::optional<std::string> lock_error;  // a refusal that is not busy
  std::optional<std::string> dismount_error;
  std::optional<std::string> allow_removal_error;
  std::optional<std::string> eject_error;
  bool has_disk = true;
  bool parent_removable = false;
  bool disk_removable = false;
  int refused_ejects = 0;  // device ejects refused before one succeeds
  bool ejects_busy = true;  // whether those refusals are for open files
  bool not_allowed = false;  // lock_error and the device refusals come from the system's policy
};

class FakeVolumeApi : public VolumeApi {
 public:
  std::vector<DriveRoot> drive_roots() override;
  DriveType drive_type(const std::string& root) override;
  LabelRead read_volume_label(const std::string& root) override;
  bool volume_readable(const std::string& root) override;
  std::string default_system_drive() override { return system_drive; }
  bool disk_expects_removal(const std::string& root) override;
  Result<std::unique_ptr<RemovableVolume>> open_volume(const std::string& root) override;
  std::unique_ptr<DiskDevice> find_disk(const std::string& root) override;

  void set_drives(std::vector<FakeDrive> drives);
  FakeDrive* drive(const std::string& root);
  // "open E:", "lock E:", "dismount E:", "allow E:", "eject E:", "find E:",
  // "device-eject parent E:", ...
  std::vector<std::string> calls() const;
  void record(std::string call);
  // How many labels were read, so tests can tell a scan that needs them from
  // one that does not.
  int label_reads() const;

  std::string system_drive = "C:";

 private:
  mutable std::mutex mutex_;
  std::vector<FakeDrive> drives_;
  std::vector<std::string> calls_;
  int label_reads_ = 0;
};

}  // namespace orv::platform
