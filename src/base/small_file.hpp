// Reading the small files the program keeps beside itself (the settings, the
// window state, the release manifest) whole, with a bound on their size.
//
// The size is checked before anything is read, so a file far beyond the bound
// costs one status query; a file as long as it was measured is read in one go.
// Only regular files are read: a folder, a pipe or a device in the file's place
// is a fault, never a wait. No fault throws.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace orv::platform {

enum class SmallFileFault {
  Missing,     // nothing under that name
  NotAFile,    // a folder or anything else that is not a regular file
  TooLarge,    // longer than the bound; not read at all
  ReadFailed,  // no access, or the read itself failed
};

struct SmallFileError {
  SmallFileFault fault;
  std::error_code error;  // the system's code where it gave one
};

std::expected<std::string, SmallFileError> read_small_file(const std::filesystem::path& path, uint64_t max_bytes);

}  // namespace orv::platform
