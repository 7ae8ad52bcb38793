/*
 * Holds the one process-wide count of disk calls started and not yet finished.
 */
#include "file_ops/bounded_disk_call.hpp"

namespace orv::file_ops {

std::atomic<size_t>& pending_disk_calls() {
  static std::atomic<size_t> pending{0};
  return pending;
}

}  // namespace orv::file_ops
