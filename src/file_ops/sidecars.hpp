// Companion files (metadata, thumbnails, proxies, subtitles) that travel with
// the media file they belong to, found once per assignment.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "file_ops/media_types.hpp"
#include "platform/file_io.hpp"

namespace orv::file_ops {

inline constexpr std::array<std::string_view, 9> SIDECAR_EXTENSIONS{"xml", "xmp", "thm", "lrf", "cpi",
                                                                    "srt", "smi", "ppn", "bim"};

// folder text → lower-cased stem → sidecar paths in listing order.
using SidecarIndex = std::map<std::string, std::map<std::string, std::vector<std::filesystem::path>>>;

SidecarIndex build_sidecar_index(const std::vector<MediaFile>& range, platform::FileIo& io);

// Whether a sidecar stem belongs to a media stem (both lower-cased).
bool sidecar_stem_matches(std::string_view media_stem, std::string_view sidecar_stem);

// What the sidecar step adds to an assignment's result.
struct SidecarOutcomes {
  std::vector<std::string>& errors;
  std::vector<std::string>& source_retained_files;
  std::vector<std::string>& sidecar_failed;
};

void transfer_sidecars(platform::FileIo& io, const std::filesystem::path& media_source,
                       const std::filesystem::path& dest_folder, bool keep_sidecar_sources,
                       const SidecarIndex& index, std::set<std::string>& handled_sidecars,
                       SidecarOutcomes outcomes);

}  // namespace orv::file_ops
