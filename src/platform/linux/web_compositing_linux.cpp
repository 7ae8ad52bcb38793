/*
 * Chooses whether web views composite with GL by probing /dev: choose_web_compositing returns
 * WebKitDefault on the first /dev/dri render node it may read and write, else when the NVIDIA
 * control device opens, else Off. SystemGraphicsProbe supplies the real directory listing and
 * access checks behind system_graphics_probe.
 */
#include "platform/linux/web_compositing_linux.hpp"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace orv::platform {

namespace {

constexpr const char* kDriFolder = "/dev/dri";
constexpr const char* kRenderNodePrefix = "renderD";
constexpr const char* kNvidiaControl = "/dev/nvidiactl";

class SystemGraphicsProbe : public GraphicsProbe {
 public:
  std::vector<std::string> entries(const std::string& folder) const override {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads never throw; a missing or unreadable folder, or any later read
    // error, ends the loop and keeps the names gathered so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
      names.push_back(it->path().filename().string());
    return names;
  }

  bool can_open(const std::string& path) const override { return ::access(path.c_str(), R_OK | W_OK) == 0; }
};

}  // namespace

WebCompositing choose_web_compositing(const GraphicsProbe& probe) {
  for (const auto& name : probe.entries(kDriFolder))
    if (name.starts_with(kRenderNodePrefix) && probe.can_open(std::string(kDriFolder) + "/" + name))
      return WebCompositing::WebKitDefault;
  if (probe.can_open(kNvidiaControl)) return WebCompositing::WebKitDefault;
  return WebCompositing::Off;
}

const GraphicsProbe& system_graphics_probe() {
  static const SystemGraphicsProbe probe;
  return probe;
}

}  // namespace orv::platform
