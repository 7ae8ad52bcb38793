// An in-memory start-at-sign-in service for tests: it keeps the enabled
// entry and can be told to fail.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.hpp"

namespace orv::platform {

class FakeAutostart final : public AutostartService {
 public:
  std::expected<void, AutostartError> enable(const AutostartEntry& entry) override;
  std::expected<void, AutostartError> disable(const AutostartEntry& entry) override;
  std::expected<bool, AutostartError> is_enabled(const AutostartEntry& entry) override;

  // ---- test controls ----
  void set_failing(bool failing);
  std::optional<AutostartEntry> entry() const;
  // "enable" / "disable" in call order, failed calls included.
  std::vector<std::string> calls() const;

 private:
  mutable std::mutex mutex_;
  std::optional<AutostartEntry> entry_;
  std::vector<std::string> calls_;
  bool failing_ = false;
};

}  // namespace orv::platform
