// The blocking body of copy_assignments: every file of every assignment is
// copied (or moved) into its folder, verified, and reported per file; a card's
// file is deleted only after an identical copy was written, flushed and read
// back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "file_ops/media_types.hpp"
#include "platform/file_io.hpp"
#include "shell/shell.hpp"

namespace orv::file_ops {

// Nothing, or the first failed rule with `prefix` in front.
std::optional<std::string> validate_assignment(const CopyAssignment& assignment, size_t file_count,
                                               const std::string& prefix);

// Adds the files from `first` to the end to the failed count, each with
// "İptal edildi: {}".
void cancel_remaining(const std::vector<MediaFile>& range, size_t first, uint64_t& failed_count,
                      std::vector<std::string>& errors);

std::vector<CopyResult> copy_worker(const std::vector<MediaFile>& all_files,
                                    const std::vector<CopyAssignment>& assignments, bool keep_source,
                                    bool verify_source, platform::Shell& shell,
                                    platform::FileIo& io = platform::native_file_io());

}  // namespace orv::file_ops
