/*
 * Builds the progress records of a copy and sends them to the interface as `copy-progress` events,
 * without ever letting a failed send reach the copy.
 */
#include "file_ops/copy_progress.hpp"

namespace orv::file_ops {

CopyProgress make_progress(uint64_t assignment_index, uint64_t file_index, uint64_t total_files,
                           const std::string& file_name, uint64_t bytes_copied, uint64_t total_bytes) {
  CopyProgress progress;
  progress.assignment_index = assignment_index;
  progress.file_index = file_index;
  progress.total_files = total_files;
  progress.file_name = file_name;
  progress.bytes_copied = bytes_copied;
  progress.total_bytes = total_bytes;
  // With no bytes to copy a file counts as complete. For example, 1 of 4 bytes gives 25.0.
  progress.percent = total_bytes == 0 ? 100.0
                                      : static_cast<double>(bytes_copied) / static_cast<double>(total_bytes) * 100.0;
  progress.done = false;
  return progress;
}

CopyProgress final_progress(uint64_t assignment_index, uint64_t total_files, uint64_t bytes_copied,
                            uint64_t total_bytes) {
  // The final record points at the last file, or at index 0 when there were no files.
  CopyProgress progress = make_progress(assignment_index, total_files == 0 ? 0 : total_files - 1, total_files,
                                        "Tamamlandı", bytes_copied, total_bytes);
  progress.percent = 100.0;
  progress.done = true;
  return progress;
}

void emit_copy_progress(platform::Shell& shell, const CopyProgress& progress) {
  try {
    shell.emit("copy-progress", Json(progress));
  } catch (...) {
    // A failed send must not disturb the copy.
  }
}

}  // namespace orv::file_ops
