// Is a file already at its destination (length and the 64 KiB at each end),
// and which free name can a new copy take ("C0001_2.MP4", ...). Both only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.hpp"

namespace orv::file_ops {

inline constexpr size_t EDGE_SIZE = 64 * 1024;


// (stem, extension part): "archive.tar.gz" → ("archive.tar", ".gz"),
// ".hidden" → (".hidden", ""), "CLIP." → ("CLIP", ".").
std::pair<std::string, std::string> split_name(std::string_view name);

// The first and the last EDGE_SIZE bytes of a file, read through one open;
// `end` is empty for a file no longer than one edge, whose start is all of it.
struct FileEdges {
  uint64_t length = 0;
  std::vector<std::byte> start;
  std::vector<std::byte> end;
};
std::optional<FileEdges> read_edges(platform::FileIo& io, const std::filesystem::path& path);

// True when `folder` holds `name`, or one of its numbered forms, with the
// expected length and the same edges as `source`.
bool already_copied(platform::FileIo& io, const std::filesystem::path& folder, const std::string& name,
                    uint64_t expected_length, const std::filesystem::path& source);
std::filesystem::path unique_destination(const std::filesystem::path& folder, const std::string& name);

}  // namespace orv::file_ops
