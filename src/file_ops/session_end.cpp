#include "file_ops/session_end.hpp"

#include <thread>

#include "file_ops/copy_flags.hpp"

namespace orv::file_ops {

std::optional<std::string> session_end_block_reason() {
  if (!COPY_IN_PROGRESS.load()) return std::nullopt;
  return std::string(kSessionEndBlockReason);
}

bool stop_transfer_for_session_end(std::chrono::milliseconds limit) {
  if (!COPY_IN_PROGRESS.load()) return true;
  COPY_CANCELLED = true;
  // The worker looks at the flag between blocks and files; the guard clears
  // COPY_IN_PROGRESS once it has answered.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (COPY_IN_PROGRESS.load()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace orv::file_ops
