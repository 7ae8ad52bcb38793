// Camera card layouts, the media extensions, the media walk and the two
// listings built on it (media roots of a volume, media files under a root).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file_ops/media_types.hpp"
#include "platform/file_io.hpp"

namespace orv::file_ops {

struct CameraLayout {
  std::initializer_list<const char*> components;
  const char* camera_type;
};

inline constexpr std::array<CameraLayout, 7> CAMERA_LAYOUTS{{
    {{"M4ROOT", "CLIP"}, "Sony Video (M4ROOT)"},
    {{"PRIVATE", "M4ROOT", "CLIP"}, "Sony Video (PRIVATE/M4ROOT)"},
    {{"M4ROOT", "SUB"}, "Sony Video Sub (M4ROOT/SUB)"},
    {{"BPAV", "CLPR"}, "Sony XDCAM (BPAV)"},
    {{"PRIVATE", "BPAV", "CLPR"}, "Sony XDCAM (PRIVATE/BPAV)"},
    {{"CONTENTS", "CLIPS"}, "Canon Cinema"},
    {{"Blackmagic"}, "Blackmagic"},
}};

inline constexpr std::array<std::string_view, 25> PHOTO_EXTENSIONS{
    "arw", "cr3", "cr2", "nef", "dng", "raf", "rw2", "orf", "raw", "pef", "3fr", "srw", "x3f",
    "iiq", "rwl", "gpr", "insp", "jpg", "jpeg", "png", "tiff", "tif", "heic", "heif", "hif"};
inline constexpr std::array<std::string_view, 7> VIDEO_EXTENSIONS{"mp4", "mov", "mxf", "avi",
                                                                  "mkv", "m4v", "insv"};
inline constexpr std::array<std::string_view, 3> AUDIO_EXTENSIONS{"wav", "mp3", "aac"};

bool is_media_file(const std::filesystem::path& path);
// The same test of a file name alone.
bool is_media_name(std::string_view name);

// The file name of an entry a folder listing gave, as filename() would give
// it, without building a path of it where paths are UTF-8 text.
std::string listed_name(const std::filesystem::directory_entry& entry);
// "photo", "audio" or "video" by the text after the name's last '.'.
std::string media_kind(std::string_view name);

// Depth first, links not entered, dot names and hidden or system entries
// (with everything under them) left out, errors passed over. Calls `visit`
// for every counted media file, with its file name.
void media_walk(const std::filesystem::path& start, platform::FileIo& io,
                const std::function<void(const std::filesystem::directory_entry&, const std::string& name)>& visit);

struct MediaCount {
  uint64_t count = 0;
  uint64_t total_size = 0;
};
MediaCount count_media_files(const std::filesystem::path& folder, platform::FileIo& io);

std::vector<MediaRoot> detect_media_roots(const std::string& volume_path, platform::FileIo& io);
std::vector<MediaFile> list_media_files(const std::string& root_path, platform::FileIo& io);

// The listing order: time, then the UTF-8 bytes of the name; stable.
void sort_media_files(std::vector<MediaFile>& files);

}  // namespace orv::file_ops
