// The transfer's two process-wide flags. COPY_IN_PROGRESS is taken by a
// test-and-set so that of two calls arriving together exactly one proceeds;
// COPY_CANCELLED is set by cancel_copy and polled by the worker.
#pragma once

#include <atomic>

namespace orv::file_ops {

inline std::atomic<bool> COPY_IN_PROGRESS{false};
inline std::atomic<bool> COPY_CANCELLED{false};

// Owns COPY_IN_PROGRESS from a successful take until destruction.
class TransferGuard {
 public:
  // False when another transfer holds the flag; the flag is then left alone.
  bool take() {
    owned_ = !COPY_IN_PROGRESS.exchange(true);
    return owned_;
  }
  ~TransferGuard() {
    if (owned_) COPY_IN_PROGRESS.store(false);
  }
  TransferGuard() = default;
  TransferGuard(const TransferGuard&) = delete;
  TransferGuard& operator=(const TransferGuard&) = delete;

 private:
  bool owned_ = false;
};

inline bool copy_cancelled() { return COPY_CANCELLED.load(); }

}  // namespace orv::file_ops
