// The copy-progress event of the copy worker.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "file_ops/media_types.hpp"
#include "shell/shell.hpp"

namespace orv::file_ops {

inline constexpr std::chrono::milliseconds PROGRESS_THROTTLE{150};

CopyProgress make_progress(uint64_t assignment_index, uint64_t file_index, uint64_t total_files,
                           const std::string& file_name, uint64_t bytes_copied, uint64_t total_bytes);
// The last event of an assignment: "Tamamlandı", percent 100, done.
CopyProgress final_progress(uint64_t assignment_index, uint64_t total_files, uint64_t bytes_copied,
                            uint64_t total_bytes);
void emit_copy_progress(platform::Shell& shell, const CopyProgress& progress);

}  // namespace orv::file_ops
