// A tray that can move from one host to another while the program runs: a
// desktop may start its StatusNotifierWatcher after the program (an autostarted
// program often comes up before the panel), so the tray begins on what is
// there (the X11 system tray, or nothing) and moves once the better host
// appears. The picture and tooltip set last go along with it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.hpp"

namespace orv::platform {

class TrayHostSwitch : public TrayService {
 public:
  explicit TrayHostSwitch(std::unique_ptr<TrayService> first);

  Status create(const TrayDefinition& definition) override;
  Status set_icon(const std::string& id, const RgbaImage& icon) override;
  Status set_tooltip(const std::string& id, const std::string& tooltip) override;
  bool exists(const std::string& id) override;

  // UI thread. Creates the tray on `next` with the current picture and
  // tooltip and withdraws it from the host it was on; before `create` it only
  // replaces the host the tray will be created on. On failure the tray stays
  // where it was.
  Status move_to(std::unique_ptr<TrayService> next);

 private:
  std::mutex mutex_;
  std::unique_ptr<TrayService> current_;
  // Hosts the tray left; kept alive (see TrayService::withdraw).
  std::vector<std::unique_ptr<TrayService>> retired_;
  std::optional<TrayDefinition> definition_;  // with the latest picture and tooltip
};

}  // namespace orv::platform
