// Fakes of the tray, the launcher badge, the idle time and the system theme:
// each records what it was told and answers what the test set.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.hpp"

namespace orv::platform {

class FakeTray : public TrayService {
 public:
  Status create(const TrayDefinition& definition) override;
  Status set_icon(const std::string& id, const RgbaImage& icon) override;
  Status set_tooltip(const std::string& id, const std::string& tooltip) override;
  bool exists(const std::string& id) override;
  void withdraw() override;

  bool withdrawn() const;
  // The definition the tray was created with, the icons and tooltips applied since.
  std::optional<TrayDefinition> definition() const;
  std::vector<RgbaImage> icons() const;
  std::vector<std::string> tooltips() const;
  std::optional<RgbaImage> current_icon() const;
  std::optional<std::string> current_tooltip() const;
  // Makes create fail with this message.
  void fail_create(std::string message) { create_failure_ = std::move(message); }

 private:
  mutable std::mutex mutex_;
  std::optional<TrayDefinition> definition_;
  std::vector<RgbaImage> icons_;
  std::vector<std::string> tooltips_;
  std::optional<std::string> create_failure_;
  bool withdrawn_ = false;
};

class FakeLauncherBadge : public LauncherBadge {
 public:
  Status set_count(uint64_t count) override;
  std::vector<uint64_t> counts() const;

 private:
  mutable std::mutex mutex_;
  std::vector<uint64_t> counts_;
};

class FakeIdleTime : public IdleTimeSource {
 public:
  Result<InputTicks> last_input() override;
  std::optional<InputTicks> ticks;  // none: the query fails
};

// Answers the themes of `readings` one per pass; wait_for_change succeeds while
// readings remain and then reports that watching failed.
class FakeSystemTheme : public SystemThemeSource {
 public:
  explicit FakeSystemTheme(std::deque<std::optional<Theme>> readings) : readings_(std::move(readings)) {}
  std::optional<Theme> current() override;
  bool wait_for_change() override;

 private:
  std::mutex mutex_;
  std::deque<std::optional<Theme>> readings_;
};

}  // namespace orv::platform
