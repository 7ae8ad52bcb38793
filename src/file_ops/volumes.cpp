#include "file_ops/volumes.hpp"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "file_ops/text.hpp"
#include "base/ascii.hpp"

namespace orv::file_ops {

using platform::DriveType;

namespace {

std::string strip_trailing_separators(std::string text) {
  while (text.size() > 1 && (text.back() == '\\' || text.back() == '/')) text.pop_back();
  return text;
}

// The drive as the display name shows it: the root without its trailing
// separators (E:\ gives E:). A mount point stands for itself by its last
// part, as file managers show it (/media/ayse/EOS_DIGITAL gives EOS_DIGITAL):
// the name becomes the card's name and a folder's name, where a path has no
// place.
std::string drive_text(const std::string& root) {
  std::string text = root;
  while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
  if (text.empty()) return root;
  if (root.starts_with('/')) return text.substr(text.rfind('/') + 1);
  return text;
}

}  // namespace

std::string system_drive_value(platform::VolumeApi& api) {
  const char* value = std::getenv("SystemDrive");
  if (!value || !is_valid_utf8(value)) return upper_ascii(api.default_system_drive());
  return upper_ascii(value);
}

bool is_system_drive(const std::string& root, const std::string& system_drive) {
  // The drive itself, not every path below it: on Linux the system drive "/"
  // is a prefix of every other mount point.
  if (system_drive.empty()) return true;
  return upper_ascii(strip_trailing_separators(root)) == upper_ascii(strip_trailing_separators(system_drive));
}

namespace {

enum class Labels { Read, Skip };

// The drives a scan lists. Without labels a removable drive is only checked
// for a medium and a fixed one is taken as it is.
std::vector<ScannedDrive> scan(platform::VolumeApi& api, Labels labels) {
  const std::string system_drive = system_drive_value(api);
  std::vector<ScannedDrive> drives;
  for (const platform::DriveRoot& candidate : api.drive_roots()) {
    if (candidate.type == DriveType::Removable) {
      if (labels == Labels::Skip) {
        if (api.volume_readable(candidate.root)) drives.push_back({candidate.root, std::nullopt, candidate.type});
        continue;
      }
      platform::LabelRead label = api.read_volume_label(candidate.root);
      if (!label.ok) continue;  // a reader without a medium
      drives.push_back({candidate.root, label.label, candidate.type});
    } else if (candidate.type == DriveType::Fixed) {
      if (is_system_drive(candidate.root, system_drive)) continue;
      std::optional<std::string> label;
      if (labels == Labels::Read) label = api.read_volume_label(candidate.root).label;
      drives.push_back({candidate.root, std::move(label), candidate.type});
    }
  }
  for (ScannedDrive& drive : drives)
    if (drive.label && drive.label->empty()) drive.label.reset();
  std::stable_sort(drives.begin(), drives.end(),
                   [](const ScannedDrive& a, const ScannedDrive& b) { return a.root < b.root; });
  return drives;
}

}  // namespace

std::vector<ScannedDrive> scan_drives(platform::VolumeApi& api) { return scan(api, Labels::Read); }

std::string volume_display_name(const std::string& root, const std::string& label) {
  std::string drive = drive_text(root);
  if (label == drive) return drive;
  return fmt::format("{} ({})", label, drive);
}

std::vector<VolumeInfo> list_volumes(platform::VolumeApi& api) {
  std::vector<VolumeInfo> volumes;
  for (const ScannedDrive& drive : scan_drives(api)) {
    VolumeInfo info;
    info.label = drive.label ? *drive.label : drive_text(drive.root);
    info.name = volume_display_name(drive.root, info.label);
    info.path = drive.root;
    info.is_removable = drive.drive_type == DriveType::Removable ||
                        (drive.drive_type == DriveType::Fixed && api.disk_expects_removal(drive.root));
    volumes.push_back(std::move(info));
  }
  return volumes;
}

std::string watched_display_name(platform::VolumeApi& api, const std::string& root) {
  auto label = api.read_volume_label(root).label;
  return volume_display_name(root, label && !label->empty() ? *label : drive_text(root));
}

namespace {

// The watcher compares roots alone; it reads a label only for a root it has
// not seen (a label read probes the filesystem on Linux, every two seconds).
std::set<std::string> scanned_roots(platform::VolumeApi& api) {
  std::set<std::string> roots;
  for (const ScannedDrive& drive : scan(api, Labels::Skip)) roots.insert(drive.root);
  return roots;
}

}  // namespace

VolumeWatchState start_volume_watch(platform::VolumeApi& api) {
  VolumeWatchState state;
  state.previous = scanned_roots(api);
  for (const std::string& root : state.previous) state.names[root] = watched_display_name(api, root);
  return state;
}

void volume_watch_tick(platform::VolumeApi& api, VolumeWatchState& state,
                       const std::function<void(const char* event, const VolumeEventPayload&)>& emit) {
  std::set<std::string> current = scanned_roots(api);
  for (const std::string& root : current) {
    if (state.previous.contains(root)) continue;
    std::string name = watched_display_name(api, root);
    state.names[root] = name;
    emit("volume-mounted", {name, root});
  }
  for (const std::string& root : state.previous) {
    if (current.contains(root)) continue;
    auto it = state.names.find(root);
    std::string name;
    if (it != state.names.end()) {
      name = std::move(it->second);
      state.names.erase(it);
    } else {
      name = watched_display_name(api, root);
    }
    emit("volume-unmounted", {name, root});
  }
  state.previous = std::move(current);
}

namespace {

Status eject_removable(platform::VolumeApi& api, const std::string& root, const Sleeper& sleep) {
  auto volume = api.open_volume(root);
  if (!volume) return fail(fmt::format("diske erişilemedi: {}", volume.error()));
  for (int attempt = 1;; ++attempt) {
    // Every refusal is tried again: one that looks final (a mount held by
    // another namespace, a daemon still settling) often clears in a moment.
    auto locked = (*volume)->lock();
    if (locked) break;
    // The system's policy answers the same every time.
    if (locked.error().not_allowed) return fail(fmt::format("çıkarma isteği başarısız: {}", platform::EJECT_NOT_ALLOWED_TEXT));
    if (attempt == LOCK_ATTEMPTS) {
      // Windows refuses a lock only for open files; a refusal for another
      // reason (Linux: udisks not allowed to unmount) is told as it is.
      if (locked.error().busy) return fail(OPEN_FILES_MESSAGE);
      return fail(fmt::format("bağlantı kesilemedi: {}", locked.error().text));
    }
    sleep(EJECT_RETRY_WAIT);
  }
  if (auto done = (*volume)->dismount(); !done) return fail(fmt::format("bağlantı kesilemedi: {}", done.error()));
  if (auto done = (*volume)->allow_removal(); !done)
    return fail(fmt::format("çıkarmaya hazırlanamadı: {}", done.error()));
  if (auto done = (*volume)->eject(); !done) return fail(fmt::format("çıkarma isteği başarısız: {}", done.error()));
  return {};
}

Status eject_device(platform::VolumeApi& api, const std::string& root, const Sleeper& sleep) {
  auto disk = api.find_disk(root);
  if (!disk) return fail("disk aygıtı bulunamadı");
  platform::EjectNode node;
  if (disk->parent_removable())
    node = platform::EjectNode::Parent;
  else if (disk->disk_removable())
    node = platform::EjectNode::Disk;
  else
    return fail("bu disk Windows'ta güvenle çıkarılamıyor");
  for (int attempt = 1;; ++attempt) {
    auto done = disk->request_eject(node);
    if (done) return {};
    if (done.error().not_allowed) return fail(fmt::format("çıkarma isteği başarısız: {}", platform::EJECT_NOT_ALLOWED_TEXT));
    if (attempt == EJECT_ATTEMPTS) {
      // Open files are what a user can act on; any other refusal (Linux:
      // udisks refusing the unmount for another reason) is told as it is.
      if (done.error().busy) return fail(OPEN_FILES_MESSAGE);
      return fail(fmt::format("çıkarma isteği başarısız: {}", done.error().text));
    }
    sleep(EJECT_RETRY_WAIT);
  }
}

}  // namespace

Status eject_volume(platform::VolumeApi& api, const std::string& volume_path, const Sleeper& sleep) {
  if (api.drive_type(volume_path) == DriveType::Removable) return eject_removable(api, volume_path, sleep);
  return eject_device(api, volume_path, sleep);
}

}  // namespace orv::file_ops
