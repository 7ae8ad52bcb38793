/*
 * Tests choose_web_compositing against fake device trees, and the system GraphicsProbe against a
 * real temporary folder. The chooser asks the probe for folder listings and for whether a path can
 * be opened, and returns WebKitDefault or Off. The fake answers both questions from maps given per
 * case, so no real /dev is touched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "platform/linux/web_compositing_linux.hpp"

namespace {

namespace fs = std::filesystem;
using orv::platform::WebCompositing;

// A /dev of the case's making: the names of each folder, and the devices this
// process may open.
class FakeGraphicsProbe : public orv::platform::GraphicsProbe {
 public:
  FakeGraphicsProbe(std::map<std::string, std::vector<std::string>> folders, std::set<std::string> openable)
      : folders_(std::move(folders)), openable_(std::move(openable)) {}

  // An unknown folder lists as empty, like a folder that does not exist.
  std::vector<std::string> entries(const std::string& folder) const override {
    auto it = folders_.find(folder);
    return it == folders_.end() ? std::vector<std::string>{} : it->second;
  }
  // Only paths in the set count as openable; listing a path does not make it openable.
  bool can_open(const std::string& path) const override { return openable_.contains(path); }

 private:
  std::map<std::string, std::vector<std::string>> folders_;
  std::set<std::string> openable_;
};

struct Machine {
  const char* what;
  std::map<std::string, std::vector<std::string>> folders;
  std::set<std::string> openable;
  WebCompositing expected;
};

// Off unless the probe may open a render node under /dev/dri, or /dev/nvidiactl. An openable card
// node alone gives Off. An unopenable renderD128 gives Off. An openable renderD129 gives
// WebKitDefault even when renderD128 is not openable.
TEST(WebCompositing, OffOnlyWhereNoGpuCanServeThisProcess) {
  const Machine machines[] = {
      {"no /dev/dri at all (a virtual machine or container without a GPU)", {}, {}, WebCompositing::Off},
      {"an empty /dev/dri", {{"/dev/dri", {}}}, {}, WebCompositing::Off},
      {"a display-only card node (simpledrm, vkms) without a render node",
       {{"/dev/dri", {"card0", "by-path"}}},
       {"/dev/dri/card0"},
       WebCompositing::Off},
      {"a GPU's render node", {{"/dev/dri", {"by-path", "card0", "renderD128"}}}, {"/dev/dri/card0", "/dev/dri/renderD128"},
       WebCompositing::WebKitDefault},
      {"a render node this user may not open (not in the render group)",
       {{"/dev/dri", {"card0", "renderD128"}}},
       {},
       WebCompositing::Off},
      {"the second GPU's render node is the one it may open",
       {{"/dev/dri", {"card0", "card1", "renderD128", "renderD129"}}},
       {"/dev/dri/renderD129"},
       WebCompositing::WebKitDefault},
      {"NVIDIA's driver without its DRM module", {}, {"/dev/nvidiactl"}, WebCompositing::WebKitDefault},
      {"NVIDIA's driver whose devices this user may not open", {{"/dev/dri", {}}}, {}, WebCompositing::Off},
  };
  for (const auto& machine : machines) {
    const FakeGraphicsProbe probe(machine.folders, machine.openable);
    EXPECT_EQ(orv::platform::choose_web_compositing(probe), machine.expected) << machine.what;
  }
}

TEST(WebCompositing, TheSystemProbeListsAFolderAndGivesNothingForAMissingOne) {
  std::random_device device;
  // Two random draws make a folder name unlikely to clash with another run.
  const fs::path root = fs::temp_directory_path() / ("orv-dri-" + std::to_string(device()) + std::to_string(device()));
  fs::create_directories(root / "by-path");
  // Writes one byte so the file exists and can be opened.
  std::ofstream(root / "renderD128").put('\0');
  const auto& probe = orv::platform::system_graphics_probe();

  auto names = probe.entries(root.string());
  // Sorted because directory listing order is not fixed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"by-path", "renderD128"}));
  EXPECT_TRUE(probe.can_open((root / "renderD128").string()));
  EXPECT_TRUE(probe.entries((root / "missing").string()).empty());
  EXPECT_FALSE(probe.can_open((root / "missing").string()));

  // The error_code overload keeps a cleanup failure from throwing at the end of the test.
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace
