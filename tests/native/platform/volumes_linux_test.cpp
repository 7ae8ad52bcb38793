// The Linux backend against this machine's real mount table.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "file_ops/volumes.hpp"
#include "platform/volumes.hpp"

namespace {

using orv::platform::DriveType;

// Roots from drive_roots must not include /proc, /sys or /dev/shm.
TEST(LinuxVolumes, RootFilesystemAndPseudoMountsAreNeverListed) {
  auto api = orv::platform::make_volume_api();
  for (const auto& root : api->drive_roots()) {
    EXPECT_NE(root.root, "/proc");
    EXPECT_NE(root.root, "/sys");
    EXPECT_NE(root.root, "/dev/shm");
  }
  // SystemDrive is removed from this process's environment before list_volumes runs, and "/" must
  // still not appear among the volumes.
  unsetenv("SystemDrive");
  for (const auto& volume : orv::file_ops::list_volumes(*api)) EXPECT_NE(volume.path, "/");
  // A pseudo filesystem and a path that is not mounted both report NoRootDir.
  EXPECT_EQ(api->drive_type("/proc"), DriveType::NoRootDir);
  EXPECT_EQ(api->drive_type("/definitely/not/mounted"), DriveType::NoRootDir);
}

TEST(LinuxVolumes, TheRootMountIsAFixedDriveWhenItIsABlockDevice) {
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  bool block_root = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mount_point;
    // In mountinfo the fourth and fifth fields are the root within the filesystem and the mount
    // point.
    fields >> id >> parent >> device >> root >> mount_point;
    // After " - " come the filesystem type and its source; a source under /dev/ marks a block
    // device.
    if (mount_point == "/" && root == "/" && line.find(" - ") != std::string::npos &&
        line.substr(line.find(" - ")).find(" /dev/") != std::string::npos)
      block_root = true;
  }
  if (!block_root) GTEST_SKIP() << "the root filesystem here is not a block device";
  auto api = orv::platform::make_volume_api();
  EXPECT_EQ(api->drive_type("/"), DriveType::Fixed);
  EXPECT_TRUE(api->read_volume_label("/").ok);
}

TEST(LinuxVolumes, EjectingWhatIsNotMountedFails) {
  auto api = orv::platform::make_volume_api();
  // The progress callback is ignored; only the outcome is checked.
  auto outcome = orv::file_ops::eject_volume(*api, "/definitely/not/mounted", [](auto) {});
  ASSERT_FALSE(outcome.has_value());
  // The exact text the eject path reports when it finds no device.
  EXPECT_EQ(outcome.error(), "disk aygıtı bulunamadı");
}

}  // namespace
