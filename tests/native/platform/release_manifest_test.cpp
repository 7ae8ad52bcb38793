// The release manifest that makes a folder an installed copy, read at every
// start: it is outside JSON like any other and read by the same rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/update_install.hpp"

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh, randomly named temporary folder and removes it afterwards with errors
// ignored. write_manifest replaces release.json in that folder. installed asks installed_copy_of
// whether the folder's executable counts as an installed copy for the given name.
class ReleaseManifestTest : public ::testing::Test {
 protected:
  ReleaseManifestTest() {
    std::random_device device;
    folder = fs::temp_directory_path() / ("orv-manifest-" + std::to_string(device()) + std::to_string(device()));
    fs::create_directories(folder);
  }
  ~ReleaseManifestTest() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  void write_manifest(const std::string& text) { std::ofstream(folder / "release.json", std::ios::binary) << text; }
  bool installed() { return bool(orv::platform::installed_copy_of(folder / "orvesta.exe", "mirvane-desktop")); }

  fs::path folder;
};

// Members shared by every case, spliced in after the name so only the name and any extra member
// vary.
const std::string kMembers = R"("version":"1.1.0","executable":"orvesta.exe")";

TEST_F(ReleaseManifestTest, OnlyAManifestReadByTheCommonRulesMakesAnInstalledCopy) {
  struct Case {
    const char* name;
    std::string text;
    bool installed;
  };
  // Each case breaks one rule. A name given twice fails even when the last value matches. A
  // repeated key inside an unused member also fails. One hundred nested arrays go past the depth
  // bound, and a string of 128 KiB makes the text larger than a manifest can be.
  const Case cases[] = {
      {"plain", R"({"name":"mirvane-desktop",)" + kMembers + "}", true},
      {"nameTwiceTheLastOurs", R"({"name":"another","name":"mirvane-desktop",)" + kMembers + "}", false},
      {"repeatInsideAnUnknownMember", R"({"name":"mirvane-desktop",)" + kMembers + R"(,"x":{"a":1,"a":2}})", false},
      {"nestedBeyondTheBound",
       R"({"name":"mirvane-desktop",)" + kMembers + R"(,"x":)" + std::string(100, '[') + std::string(100, ']') + "}",
       false},
      {"largerThanAManifestCanBe",
       R"({"name":"mirvane-desktop",)" + kMembers + R"(,"x":")" + std::string(128 * 1024, 'x') + "\"}", false},
  };
  for (const auto& c : cases) {
    write_manifest(c.text);
    EXPECT_EQ(installed(), c.installed) << c.name;
  }
}

TEST_F(ReleaseManifestTest, AFolderInThePlaceOfTheManifestIsNoInstalledCopy) {
  // A directory named release.json cannot be read as a file, so installed_copy_of must report no
  // installed copy.
  fs::create_directories(folder / "release.json");
  EXPECT_FALSE(installed());
}

}  // namespace
