// What a destination filesystem cannot hold: files above its largest size and
// names with the characters it refuses. Known for FAT and exFAT, where a
// camera's file or a name from another system fails only deep in the copy
// and with a misleading error ("Operation not permitted" after 4 GiB written,
// "No such file or directory" for a colon).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::file_ops {

struct DestinationLimits {
  std::string filesystem;  // as the messages name it: "FAT", "exFAT"
  std::optional<uint64_t> max_file_size;
  bool refuses_windows_characters = false;  // "*/:<>?\| and control characters
};

// Nothing for a filesystem type (FileIo::filesystem_type) with no known limits.
std::optional<DestinationLimits> destination_limits(std::string_view filesystem_type);

// The message of a file that the destination cannot hold, or nothing.
std::optional<std::string> destination_refusal(const DestinationLimits& limits, const std::string& name,
                                               uint64_t size);

}  // namespace orv::file_ops
