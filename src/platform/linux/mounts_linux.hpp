// The mount table (/proc/self/mountinfo) and what a filesystem's superblock
// says about itself (libblkid), for the volume listing and the file layer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv::platform {

struct Mount {
  unsigned major = 0;
  unsigned minor = 0;
  std::string root;  // the folder of the filesystem mounted here ("/" for a whole one)
  std::string mount_point;
  std::string fstype;
  std::string source;
};

std::vector<Mount> read_mounts();

// A value of the superblock of the filesystem on `device` ("LABEL", "TYPE");
// nothing when the device cannot be read (no permission) or has no such value.
std::optional<std::string> probe_superblock(const std::filesystem::path& device, const char* name);

}  // namespace orv::platform
