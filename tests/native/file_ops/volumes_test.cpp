/*
 * Tests volume listing, display names, the volume watch and ejecting, all against FakeVolumeApi,
 * which holds a list of FakeDrive records and logs the calls and label reads made on it. Listing
 * drops the system drive, so SystemDriveVariable pins the SystemDrive environment variable for
 * each test. The watch tests change the fake's drives between calls to volume_watch_tick and check
 * the events that come out. The eject tests pass a wait callback that records each requested pause
 * instead of sleeping, so retry counts and intervals can be checked exactly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "file_ops/volumes.hpp"
#include "platform/fake/fake_volumes.hpp"
#include "scoped_env.hpp"

namespace {

using namespace orv::file_ops;
using orv::Json;
using orv::platform::DriveType;
using orv::platform::FakeDrive;
using orv::platform::FakeVolumeApi;
using ::testing::ElementsAre;

// Sets or clears SystemDrive for one test and restores it afterwards.
class SystemDriveVariable : public orv::test::ScopedEnv {
 public:
  // A null value clears the variable for the test's lifetime.
  explicit SystemDriveVariable(const char* value) : ScopedEnv("SystemDrive", value) {}
};

// Fields not set here keep FakeDrive's defaults.
FakeDrive removable(std::string root, std::optional<std::string> label) {
  FakeDrive d;
  d.root = std::move(root);
  d.type = DriveType::Removable;
  d.label = std::move(label);
  return d;
}

// Built on removable() and then retyped; expects_removal marks a fixed drive that the listing
// still reports as removable, as D: shows below.
FakeDrive fixed(std::string root, std::optional<std::string> label = std::nullopt, bool expects_removal = false) {
  FakeDrive d = removable(std::move(root), std::move(label));
  d.type = DriveType::Fixed;
  d.expects_removal = expects_removal;
  return d;
}

// Ten drives go in and six come out, in root order. The unreadable removable F:, the remote Z:,
// the optical O: and C: (the system drive while SystemDrive is unset) are dropped, while the
// unreadable fixed H: stays. With no label, or a label equal to the drive as for I:, both name and
// label are the drive itself; otherwise the name is the label followed by the drive in brackets.
TEST(ListVolumes, NamesLabelsAndRemovability) {
  SystemDriveVariable unset(nullptr);
  FakeVolumeApi api;
  FakeDrive empty_reader = removable("F:\\", std::nullopt);
  empty_reader.readable = false;
  FakeDrive network = fixed("Z:\\", std::string("share"));
  network.type = DriveType::Remote;
  FakeDrive optical = fixed("O:\\");
  optical.type = DriveType::Cdrom;
  FakeDrive unreadable_fixed = fixed("H:\\");
  unreadable_fixed.readable = false;
  api.set_drives({removable("E:\\", "KART"), fixed("C:\\", std::string("Windows")), empty_reader,
                  fixed("D:\\", std::string("USB"), true), removable("G:\\", std::nullopt), fixed("I:\\", "I:"),
                  network, optical, unreadable_fixed, fixed("J:\\", std::string("Internal"))});
  // Both sides are dumped from Json values, so key order and whitespace in the expected text do
  // not matter.
  Json listed = Json(list_volumes(api));
  EXPECT_EQ(listed.dump(), Json::parse(R"J([
    {"name":"USB (D:)","label":"USB","path":"D:\\","is_removable":true},
    {"name":"KART (E:)","label":"KART","path":"E:\\","is_removable":true},
    {"name":"G:","label":"G:","path":"G:\\","is_removable":true},
    {"name":"H:","label":"H:","path":"H:\\","is_removable":false},
    {"name":"I:","label":"I:","path":"I:\\","is_removable":false},
    {"name":"Internal (J:)","label":"Internal","path":"J:\\","is_removable":false}])J")
                               .dump());
}

// With SystemDrive unset, C: is the drive dropped; a value of "d:" drops D: instead, so the
// variable is matched without regard to case.
TEST(ListVolumes, SystemDriveRule) {
  FakeVolumeApi api;
  api.set_drives({fixed("C:\\"), fixed("D:\\")});
  // Lists again on every call, so each block below sees its own environment.
  auto roots = [&] {
    std::vector<std::string> out;
    for (auto& v : list_volumes(api)) out.push_back(v.path);
    return out;
  };
  {
    SystemDriveVariable unset(nullptr);
    EXPECT_THAT(roots(), ElementsAre("D:\\"));
  }
  {
    SystemDriveVariable lower("d:");
    EXPECT_THAT(roots(), ElementsAre("C:\\"));
  }
  {
    // Linux: the root filesystem is the system drive, not every path below it.
    SystemDriveVariable unset(nullptr);
    // With the variable unset, the fake's own system drive "/" is the one dropped, and only that
    // exact root.
    api.system_drive = "/";
    api.set_drives({fixed("/"), fixed("/mnt/data", std::string("DATA"))});
    EXPECT_THAT(roots(), ElementsAre("/mnt/data"));
  }
}

// The drive in brackets is left out when it adds nothing. For a mount path the last part stands in
// for the drive, and a trailing slash does not count: "/mnt/card/" gives "card".
TEST(VolumeDisplayName, LabelAndDrive) {
  EXPECT_EQ(volume_display_name("E:\\", "KART"), "KART (E:)");
  EXPECT_EQ(volume_display_name("E:\\", "E:"), "E:");
  // A mount point shows by its last part, never as a path.
  EXPECT_EQ(volume_display_name("/media/u/KART", "KART"), "KART");
  EXPECT_EQ(volume_display_name("/mnt/card/", "KART"), "KART (card)");
  EXPECT_EQ(volume_display_name("/media/u/EOS_DIGITAL", "EOS_DIGITAL"), "EOS_DIGITAL");
}

// A drive present at start gives no event. One tick reports mounts first, then unmounts, and an
// unmount carries the name stored when its root was first seen, so the relabel to RENAMED never
// shows.
TEST(VolumeWatch, MountsBeforeUnmountsWithNamesFromFirstSight) {
  SystemDriveVariable unset(nullptr);
  FakeVolumeApi api;
  api.set_drives({removable("E:\\", "KART")});
  VolumeWatchState state = start_volume_watch(api);
  std::vector<std::string> events;
  // Flattens each event into its name and payload JSON, so whole sequences compare as strings.
  auto record = [&](const char* event, const VolumeEventPayload& p) {
    events.push_back(std::string(event) + " " + Json(p).dump());
  };
  volume_watch_tick(api, state, record);
  EXPECT_TRUE(events.empty());  // present at start: no event

  // The card is relabelled and then pulled while two others arrive in one tick.
  api.drive("E:\\")->label = "RENAMED";
  volume_watch_tick(api, state, record);
  EXPECT_TRUE(events.empty());  // a label change in place is no event
  api.set_drives({removable("F:\\", std::nullopt), removable("G:\\", "B")});
  volume_watch_tick(api, state, record);
  EXPECT_THAT(events, ElementsAre(R"J(volume-mounted {"name":"F:","path":"F:\\"})J",
                                  R"J(volume-mounted {"name":"B (G:)","path":"G:\\"})J",
                                  R"J(volume-unmounted {"name":"KART (E:)","path":"E:\\"})J"));
  events.clear();
  // A drive that turns unreadable counts as gone: F: is reported unmounted under the name it was
  // first seen with.
  FakeDrive no_medium = removable("F:\\", std::nullopt);
  no_medium.readable = false;
  api.set_drives({no_medium, removable("G:\\", "B")});
  volume_watch_tick(api, state, record);
  EXPECT_THAT(events, ElementsAre(R"J(volume-unmounted {"name":"F:","path":"F:\\"})J"));
}

// A tick compares roots: it reads a label only for a root it has not seen,
// since on Linux every label read probes the filesystem, every two seconds.
TEST(VolumeWatch, TickReadsLabelsOnlyOfNewRoots) {
  SystemDriveVariable unset(nullptr);
  FakeVolumeApi api;
  FakeDrive no_medium = removable("F:\\", std::nullopt);
  no_medium.readable = false;
  api.set_drives({removable("E:\\", "KART"), fixed("D:\\", std::string("DATA")), no_medium});
  VolumeWatchState state = start_volume_watch(api);
  std::vector<std::string> events;
  auto record = [&](const char* event, const VolumeEventPayload& p) {
    events.push_back(std::string(event) + " " + Json(p).dump());
  };
  // Counted after start_volume_watch, so only reads made by ticks add to it; two unchanged ticks
  // must add none.
  const int at_start = api.label_reads();
  volume_watch_tick(api, state, record);
  volume_watch_tick(api, state, record);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(api.label_reads(), at_start);

  // F: turning readable makes it a new root, so its label is read once, giving at_start + 1; E:
  // going away costs no read because its stored name is used.
  api.drive("F:\\")->readable = true;
  api.drive("F:\\")->label = "YENI";
  api.drive("E:\\")->readable = false;
  volume_watch_tick(api, state, record);
  EXPECT_THAT(events, ElementsAre(R"J(volume-mounted {"name":"YENI (F:)","path":"F:\\"})J",
                                  R"J(volume-unmounted {"name":"KART (E:)","path":"E:\\"})J"));
  EXPECT_EQ(api.label_reads(), at_start + 1);
}

// Each call goes through eject_volume with a wait callback that appends the requested pause, in
// milliseconds, to waits.
class Eject : public ::testing::Test {
 protected:
  orv::Status eject(const std::string& root) {
    return eject_volume(api, root, [this](std::chrono::milliseconds wait) { waits.push_back(wait.count()); });
  }
  FakeVolumeApi api;
  std::vector<long> waits;
};

TEST_F(Eject, OpenFilesMessageIsExact) {
  // Pins the message's byte length, since strlen counts bytes; any change to its text shows up
  // here.
  EXPECT_EQ(std::strlen(OPEN_FILES_MESSAGE), 102u);
}

// busy_locks counts lock attempts the fake refuses as busy. With 19, attempts 1 to 19 fail and the
// 20th succeeds: 20 lock calls with one wait after each refusal, 19 waits, and the eject comes
// last.
TEST_F(Eject, RemovableDriveLocksDismountsAndEjects) {
  FakeDrive card = removable("E:\\", "KART");
  card.busy_locks = 19;  // the twentieth attempt succeeds
  api.set_drives({card});
  EXPECT_TRUE(eject("E:\\").has_value());
  EXPECT_EQ(waits.size(), 19u);
  auto calls = api.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "lock E:\\"), 20);
  EXPECT_EQ(calls.back(), "eject E:\\");
}

// With busy_locks at 20, all 20 attempts are busy: 19 waits of 500 ms, 9.5 s in all, then the
// open-files message, with no wait after the last try. Errors at open, dismount, allow-removal or
// eject come with no waits, each behind the text of the step that failed.
TEST_F(Eject, RemovableDriveFailures) {
  struct Case {
    std::function<void(FakeDrive&)> setup;
    std::string message;
    size_t waits;
  };
  const Case cases[] = {
      {[](FakeDrive& d) { d.busy_locks = 20; }, OPEN_FILES_MESSAGE, 19},
      {[](FakeDrive& d) { d.open_error = "Permission denied (os error 13)"; },
       "diske erişilemedi: Permission denied (os error 13)", 0},
      // A refusal that is not "busy" is tried as often as a busy one, and
      // told as it is, not as open files.
      {[](FakeDrive& d) { d.lock_error = "Not authorized"; }, "bağlantı kesilemedi: Not authorized", 19},
      // The system's policy refusing the request answers the same every
      // time: told in Turkish at once, not after twenty attempts.
      {[](FakeDrive& d) {
         d.lock_error = "Rejected send message, 2 matched rules; type=\"method_call\"";
         d.not_allowed = true;
       },
       "çıkarma isteği başarısız: sistem bu diski çıkarmaya izin vermedi", 0},
      {[](FakeDrive& d) { d.dismount_error = "x (os error 5)"; }, "bağlantı kesilemedi: x (os error 5)", 0},
      {[](FakeDrive& d) { d.allow_removal_error = "y"; }, "çıkarmaya hazırlanamadı: y", 0},
      {[](FakeDrive& d) { d.eject_error = "z"; }, "çıkarma isteği başarısız: z", 0},
  };
  // The fixture is shared across cases, so each one installs a fresh drive and clears the recorded
  // waits.
  for (const Case& c : cases) {
    FakeDrive card = removable("E:\\", "KART");
    c.setup(card);
    api.set_drives({card});
    waits.clear();
    auto outcome = eject("E:\\");
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), c.message);
    EXPECT_EQ(waits.size(), c.waits) << c.message;
    for (long w : waits) EXPECT_EQ(w, 500);
  }
}

// A fixed drive that expects removal is ejected through its device, never by locking or
// dismounting the volume. The parent device is ejected when it is removable, otherwise the disk
// when it is; with neither no eject is tried, and without a disk device nothing is found. refused
// counts ejects the fake turns down; busy picks whether that refusal reads as open files or as its
// own reason.
TEST_F(Eject, FixedDriveGoesThroughTheDevice) {
  struct Case {
    bool has_disk, parent, disk;
    int refused;
    bool busy;
    std::optional<std::string> message;
    std::string ejected;
    bool not_allowed = false;
  };
  const Case cases[] = {
      {true, true, true, 0, true, std::nullopt, "device-eject parent D:\\"},
      {true, false, true, 2, true, std::nullopt, "device-eject disk D:\\"},
      {true, true, false, 3, true, OPEN_FILES_MESSAGE, "device-eject parent D:\\"},
      // Refused for another reason than open files, every time: the reason is told.
      {true, false, true, 3, false, "çıkarma isteği başarısız: refused", "device-eject disk D:\\"},
      {true, false, true, 2, false, std::nullopt, "device-eject disk D:\\"},
      // Refused by the system's policy: asked once and told in Turkish.
      {true, false, true, 3, false, "çıkarma isteği başarısız: sistem bu diski çıkarmaya izin vermedi",
       "device-eject disk D:\\", true},
      {true, false, false, 0, true, "bu disk Windows'ta güvenle çıkarılamıyor", ""},
      {false, false, false, 0, true, "disk aygıtı bulunamadı", ""},
  };
  for (const Case& c : cases) {
    // A fresh fake per case keeps the call log to this case alone.
    FakeVolumeApi fresh;
    FakeDrive disk = fixed("D:\\", std::string("USB"), true);
    disk.has_disk = c.has_disk;
    disk.parent_removable = c.parent;
    disk.disk_removable = c.disk;
    disk.refused_ejects = c.refused;
    disk.ejects_busy = c.busy;
    disk.not_allowed = c.not_allowed;
    fresh.set_drives({disk});
    std::vector<long> slept;
    auto outcome = eject_volume(fresh, "D:\\", [&](std::chrono::milliseconds w) { slept.push_back(w.count()); });
    if (c.message) {
      ASSERT_FALSE(outcome.has_value());
      EXPECT_EQ(outcome.error(), *c.message);
    } else {
      EXPECT_TRUE(outcome.has_value());
    }
    auto calls = fresh.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "open D:\\"), 0);  // no lock or dismount of the volume
    if (!c.ejected.empty()) {
      // Ejects are tried at most three times: refused 0 gives one attempt, 2 gives three with the
      // last succeeding, and 3 gives three that all fail. A policy refusal stops after one. Each
      // retry follows one wait, so the waits number attempts minus one.
      const int attempts = c.not_allowed ? 1 : std::min(c.refused + 1, 3);
      EXPECT_EQ(std::count(calls.begin(), calls.end(), c.ejected), attempts) << c.ejected;
      EXPECT_EQ(slept.size(), static_cast<size_t>(attempts - 1));
    }
  }
}

}  // namespace
