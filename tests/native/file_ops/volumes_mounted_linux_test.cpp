// The Linux volume backend against cards really mounted here: labels read
// from the filesystem where udev made no /dev/disk/by-label link, names of
// cards without a label, and a FUSE card whose daemon died.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "file_ops/volumes.hpp"
#include "file_ops_support.hpp"
#include "mounted_image.hpp"
#include "platform/volumes.hpp"

namespace {

using namespace orv::file_ops;
using namespace orv::test;

std::optional<VolumeInfo> listed(orv::platform::VolumeApi& api, const fs::path& root) {
  for (VolumeInfo& volume : list_volumes(api))
    if (volume.path == root.string()) return volume;
  return std::nullopt;
}

bool udev_links_label(const std::string& label) {
  std::error_code error;
  return fs::exists(fs::path("/dev/disk/by-label") / label, error);
}

struct LabelCase {
  ImageKind kind;
  const char* label;
};

class MountedCardName : public ::testing::TestWithParam<LabelCase> {};

// The label comes from the filesystem itself; a card without one is named
// after the last part of its mount point, never after the whole path.
TEST_P(MountedCardName, LabelFromTheFilesystemOrTheMountPointsLastPart) {
  const LabelCase& c = GetParam();
  TempDir tmp;
  MountedImage image(c.kind, tmp.path(), 64, c.label);
  if (!image.ok()) GTEST_SKIP() << image.refused();
  if (*c.label && udev_links_label(c.label)) GTEST_SKIP() << "udev links this label; the filesystem is not read";
  auto api = orv::platform::make_volume_api();
  ::unsetenv("SystemDrive");

  auto volume = listed(*api, image.root());
  ASSERT_TRUE(volume) << image.root() << " is not listed";
  const std::string expected = *c.label ? c.label : image.root().filename().string();
  EXPECT_EQ(volume->label, expected);
  EXPECT_EQ(volume->name.find('/'), std::string::npos) << volume->name;
  EXPECT_THAT(volume->name, ::testing::HasSubstr(expected));
  EXPECT_EQ(watched_display_name(*api, image.root().string()), volume->name);
  if (*c.label) {
    EXPECT_EQ(api->read_volume_label(image.root().string()).label, c.label);
  }
}

INSTANTIATE_TEST_SUITE_P(Cards, MountedCardName,
                         ::testing::Values(LabelCase{ImageKind::ExfatFuse, "EOS_DIGITAL"},
                                           LabelCase{ImageKind::Ext4, "KART 2"}, LabelCase{ImageKind::ExfatFuse, ""},
                                           LabelCase{ImageKind::Ext4, ""}),
                         [](const auto& case_info) {
                           return std::string(kind_name(case_info.param.kind)) +
                                  (*case_info.param.label ? "_labelled" : "_unlabelled");
                         });

// The process of the FUSE daemon that serves a mount point.
pid_t fuse_daemon_of(const fs::path& mount_point) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (!std::all_of(pid.begin(), pid.end(), ::isdigit)) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), {});
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    if (cmdline.starts_with("mount.exfat-fuse") && cmdline.find(mount_point.string()) != std::string::npos)
      return static_cast<pid_t>(std::stol(pid));
  }
  return 0;
}

// A pulled USB reader kills exfat-fuse: the mount stays in the table but
// answers "Transport endpoint is not connected". It is a card that is gone.
TEST(MountedCardGone, DeadFuseCardIsUnmountedForTheWatcher) {
  TempDir tmp;
  MountedImage image(ImageKind::ExfatFuse, tmp.path(), 64, "DEADCARD");
  if (!image.ok()) GTEST_SKIP() << image.refused();
  auto api = orv::platform::make_volume_api();
  ::unsetenv("SystemDrive");
  const std::string root = image.root().string();
  VolumeWatchState state = start_volume_watch(*api);
  ASSERT_TRUE(state.previous.contains(root));
  const std::string name_at_start = state.names[root];

  const pid_t daemon = fuse_daemon_of(image.root());
  ASSERT_GT(daemon, 0) << "no exfat-fuse process serves " << root;
  ASSERT_EQ(::kill(daemon, SIGKILL), 0);
  // The mount answers ENOTCONN once the daemon's end of the connection closed
  // (ECONNABORTED for a request caught while the kernel tears it down).
  struct stat info {};
  while (::stat(root.c_str(), &info) == 0) ::sched_yield();
  ASSERT_THAT(errno, ::testing::AnyOf(ENOTCONN, ECONNABORTED));

  // Only this card's events: other tests and programs on the machine mount
  // and unmount their own cards meanwhile, and the watcher sees those too.
  std::vector<std::pair<std::string, VolumeEventPayload>> events;
  volume_watch_tick(*api, state, [&](const char* event, const VolumeEventPayload& payload) {
    if (payload.path == root) events.emplace_back(event, payload);
  });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "volume-unmounted");
  EXPECT_EQ(events[0].second.path, root);
  EXPECT_EQ(events[0].second.name, name_at_start);
  EXPECT_FALSE(listed(*api, image.root()));
  EXPECT_EQ(api->drive_type(root), orv::platform::DriveType::NoRootDir);
}

}  // namespace
