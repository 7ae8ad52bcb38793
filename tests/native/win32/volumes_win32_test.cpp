#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "file_ops/volumes.hpp"
#include "platform/volumes.hpp"
#include "scoped_env.hpp"

namespace {

// The test session maps a folder as R:, typed as a removable drive and
// labelled KART (see cmake/wine-session).
constexpr const char* kCard = "R:\\";

class SystemDriveVariable : public orv::test::ScopedEnv {
 public:
  explicit SystemDriveVariable(const char* value) : ScopedEnv("SystemDrive", value) {}
};

const orv::file_ops::VolumeInfo* find(const std::vector<orv::file_ops::VolumeInfo>& volumes, const std::string& path) {
  auto it = std::find_if(volumes.begin(), volumes.end(), [&](const auto& volume) { return volume.path == path; });
  return it == volumes.end() ? nullptr : &*it;
}

TEST(DriveLetters, MappedCardIsListedWithItsLabelAndFreeSpace) {
  auto api = orv::platform::make_volume_api();
  EXPECT_EQ(api->drive_type(kCard), orv::platform::DriveType::Removable);
  auto label = api->read_volume_label(kCard);
  EXPECT_TRUE(label.ok);
  EXPECT_EQ(label.label, "KART");

  auto volumes = orv::file_ops::list_volumes(*api);
  const auto* card = find(volumes, kCard);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->name, "KART (R:)");
  EXPECT_EQ(card->label, "KART");
  EXPECT_TRUE(card->is_removable);

  std::error_code error;
  auto space = std::filesystem::space(kCard, error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_GT(space.available, 0u);
}

// C: is Wine's fixed system drive: skipped unless the variable names another.
TEST(DriveLetters, SystemDriveRuleFollowsTheVariable) {
  struct Case {
    const char* system_drive;
    bool c_listed;
  };
  const Case cases[] = {{nullptr, false}, {"C:", false}, {"c:", false}, {"D:", true}};
  auto api = orv::platform::make_volume_api();
  ASSERT_EQ(api->drive_type("C:\\"), orv::platform::DriveType::Fixed);
  for (const auto& c : cases) {
    SystemDriveVariable variable(c.system_drive);
    auto volumes = orv::file_ops::list_volumes(*api);
    const auto* system = find(volumes, "C:\\");
    EXPECT_EQ(system != nullptr, c.c_listed) << (c.system_drive ? c.system_drive : "(unset)");
    // Wine has no device nodes, so a fixed drive never counts as removable.
    if (system) {
      EXPECT_FALSE(system->is_removable);
    }
    EXPECT_NE(find(volumes, kCard), nullptr);
  }
}

TEST(DriveLetters, MissingDriveHasNoRootAndNoLabel) {
  auto api = orv::platform::make_volume_api();
  const DWORD mask = ::GetLogicalDrives();
  std::string free_letter;
  for (char letter = 'Y'; letter > 'D'; --letter)
    if (!(mask & (1u << (letter - 'A')))) {
      free_letter = std::string(1, letter) + ":\\";
      break;
    }
  ASSERT_FALSE(free_letter.empty());
  EXPECT_EQ(api->drive_type(free_letter), orv::platform::DriveType::NoRootDir);
  EXPECT_FALSE(api->read_volume_label(free_letter).ok);
  for (const auto& root : api->drive_roots()) EXPECT_NE(root.root, free_letter);
}

// Wine cannot eject: it opens and locks the card's volume but refuses the
// dismount, so the removable path stops there with its message and the
// system's text; the fixed drive finds no device node. The whole ejection
// sequence with its retries is tested against the fake volume API.
TEST(Ejection, UnderWineEachPathStopsWithItsMessage) {
  auto api = orv::platform::make_volume_api();
  int waits = 0;
  auto count_waits = [&](std::chrono::milliseconds) { ++waits; };
  auto card = orv::file_ops::eject_volume(*api, kCard, count_waits);
  ASSERT_FALSE(card);
  EXPECT_EQ(card.error().rfind("bağlantı kesilemedi: ", 0), 0u) << card.error();
  EXPECT_NE(card.error().find("(os error "), std::string::npos) << card.error();
  EXPECT_EQ(waits, 0) << "the lock was taken at the first attempt";

  auto fixed = orv::file_ops::eject_volume(*api, "C:\\", count_waits);
  ASSERT_FALSE(fixed);
  EXPECT_EQ(fixed.error(), "disk aygıtı bulunamadı");
}

}  // namespace
