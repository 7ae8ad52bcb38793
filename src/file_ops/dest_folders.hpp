// Where an assignment lands: <base>/<customer>/<date> <title> - <card> for
// video and audio, the same name with " - Photo" for photos; the free texts
// are made safe as folder names (Windows' rules on every platform).
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "file_ops/media_types.hpp"

namespace orv::file_ops {

std::string sanitize_name_part(std::string_view text);
std::string main_folder_path(const CopyAssignment& assignment);
std::string photo_folder_path(const std::string& main_folder);

struct AssignmentFolders {
  std::string main_folder;
  std::string photo_folder;
  std::vector<bool> is_photo;  // per file of the range
  std::string dest_path;
};

// Creates the folders the range needs; a failure gives the assignment's
// whole (failed) result.
std::variant<AssignmentFolders, CopyResult> prepare_assignment_folders(const CopyAssignment& assignment,
                                                                       const std::vector<MediaFile>& range);

}  // namespace orv::file_ops
