// A global-shortcut service for tests: records registrations, can be told to
// refuse them, and fires presses and releases on demand.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/services.hpp"

namespace orv::platform {

class FakeGlobalShortcutService : public GlobalShortcutService {
 public:
  FakeGlobalShortcutService(Shell& shell, ShortcutHandler handler) : shell_(shell), handler_(std::move(handler)) {}

  Status register_accelerator(const std::string& accelerator) override;
  Status unregister_accelerator(const std::string& accelerator) override;
  bool is_registered(const std::string& accelerator) override;

  // The next registrations fail with this message (none: they succeed).
  void set_registration_error(std::optional<std::string> error);
  // Every accelerator passed to register_accelerator, in call order.
  std::vector<std::string> registration_attempts() const;
  // Calls the handler as the desktop would; false when not registered.
  bool press(const std::string& accelerator);
  bool release(const std::string& accelerator);

 private:
  bool fire(const std::string& accelerator, ShortcutEventState state);
  Shell& shell_;
  ShortcutHandler handler_;
  mutable std::mutex mutex_;
  std::set<std::string> registered_;
  std::vector<std::string> attempts_;
  std::optional<std::string> error_;
};

}  // namespace orv::platform
