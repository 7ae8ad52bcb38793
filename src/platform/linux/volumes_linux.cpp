// Drives on Linux: whole block-device filesystems mounted somewhere, read from
// /proc/self/mountinfo; removability and labels from sysfs and /dev/disk;
// unmount, eject and power-off through udisks on the system bus. Labels come
// from udev's /dev/disk/by-label links, or from the filesystem itself (libblkid)
// where udev made none (containers, minimal systems).
#include <gio/gio.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <variant>

#include "base/ascii.hpp"
#include "platform/linux/mounts_linux.hpp"
#include "platform/volumes.hpp"

namespace orv::platform {

namespace fs = std::filesystem;

namespace {

std::string read_first_line(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The sysfs folder of the whole disk that holds a block device.
fs::path sysfs_disk(const Mount& mount) {
  std::error_code error;
  fs::path device = fs::canonical(fs::path("/sys/dev/block") / (std::to_string(mount.major) + ":" +
                                                                 std::to_string(mount.minor)),
                                  error);
  if (error) return {};
  if (fs::exists(device / "partition", error)) return device.parent_path();
  return device;
}

std::string kernel_name(const Mount& mount) {
  std::error_code error;
  fs::path device = fs::canonical(fs::path("/sys/dev/block") / (std::to_string(mount.major) + ":" +
                                                                 std::to_string(mount.minor)),
                                  error);
  return error ? std::string() : device.filename().string();
}

bool is_network_fs(const std::string& type) {
  static const std::set<std::string> types{"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "9p", "ceph",
                                           "glusterfs", "afs", "davfs", "fuse.sshfs", "sshfs", "fuse.rclone"};
  return types.contains(type);
}

DriveType classify(const Mount& mount) {
  if (is_network_fs(mount.fstype)) return DriveType::Remote;
  // Only a whole filesystem of a block device is a drive: pseudo filesystems
  // have no device, and bind mounts of a subfolder are not volumes.
  if (!mount.source.starts_with("/dev/") || mount.root != "/") return DriveType::Unknown;
  std::string name = kernel_name(mount);
  if (mount.fstype == "iso9660" || mount.fstype == "udf" || name.starts_with("sr")) return DriveType::Cdrom;
  if (name.starts_with("zram") || name.starts_with("ram")) return DriveType::Ramdisk;
  // Read-only images (snaps and the like) and boot partitions, which Windows
  // gives no drive letter, are not places to copy from or to.
  if (mount.fstype == "squashfs" || mount.fstype == "erofs") return DriveType::Unknown;
  for (const char* boot : {"/boot", "/efi"})
    if (mount.mount_point == boot || mount.mount_point.starts_with(std::string(boot) + "/")) return DriveType::Unknown;
  fs::path disk = sysfs_disk(mount);
  if (disk.empty()) return DriveType::Unknown;
  if (read_first_line(disk / "removable") == "1" || disk.filename().string().starts_with("mmcblk"))
    return DriveType::Removable;
  return DriveType::Fixed;
}

// A FUSE mount whose daemon died (a pulled USB reader ends exfat-fuse) stays
// in the mount table but answers ENOTCONN to everything: the card is gone.
// A request caught while the kernel tears the connection down gets
// ECONNABORTED instead.
bool is_dead_mount(const std::string& mount_point) {
  struct stat info {};
  return ::stat(mount_point.c_str(), &info) != 0 && (errno == ENOTCONN || errno == ECONNABORTED);
}

// The first mount of each device, mount points as roots.
std::vector<Mount> drive_mounts() {
  std::vector<Mount> drives;
  std::set<std::pair<unsigned, unsigned>> seen;
  for (Mount& mount : read_mounts()) {
    if (!mount.source.starts_with("/dev/") || mount.root != "/") continue;
    if (is_dead_mount(mount.mount_point)) continue;
    if (!seen.insert({mount.major, mount.minor}).second) continue;
    drives.push_back(std::move(mount));
  }
  return drives;
}

std::optional<Mount> mount_at(const std::string& root) {
  for (Mount& mount : drive_mounts())
    if (mount.mount_point == root) return mount;
  return std::nullopt;
}

// /dev/disk/by-label names escape bytes as \xHH.
std::string unescape_udev(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\\x") == 0 && i + 3 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<std::string> label_of(const Mount& mount) {
  std::error_code error;
  fs::path device = fs::canonical(mount.source, error);
  if (error) return std::nullopt;
  fs::directory_iterator it("/dev/disk/by-label", error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code link_error;
    if (fs::canonical(it->path(), link_error) == device && !link_error)
      return unescape_udev(it->path().filename().string());
  }
  return probe_superblock(device, "LABEL");
}

// ---- udisks over D-Bus ----

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

constexpr const char* UDISKS = "org.freedesktop.UDisks2";

struct CallFailure {
  bool busy = false;
  std::string text;
  bool not_allowed = false;
};

// The bus's policy or udisks' authorisation refused the call.
bool refused_by_policy(GError* error, const char* remote) {
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED)) return true;
  if (!remote) return false;
  const std::string name(remote);
  return name == "org.freedesktop.DBus.Error.AccessDenied" || name.starts_with("org.freedesktop.UDisks2.Error.NotAuthorized");
}

std::string error_text(GError* error) {
  if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
  return error->message;
}

class Udisks {
 public:
  static std::expected<Udisks, std::string> connect() {
    GError* raw = nullptr;
    Connection bus(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw));
    if (!bus) {
      ErrorPtr error(raw);
      return std::unexpected(error_text(error.get()));
    }
    return Udisks(std::move(bus));
  }

  std::expected<Variant, CallFailure> call(const std::string& object, const char* interface, const char* method,
                                           GVariant* parameters) {
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_.get(), UDISKS, object.c_str(), interface, method, parameters,
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 120000, nullptr, &raw);
    if (!reply) {
      ErrorPtr error(raw);
      gchar* remote = g_dbus_error_get_remote_error(error.get());
      bool busy = remote && std::string(remote) == "org.freedesktop.UDisks2.Error.DeviceBusy";
      bool not_allowed = refused_by_policy(error.get(), remote);
      g_free(remote);
      return std::unexpected(CallFailure{busy, error_text(error.get()), not_allowed});
    }
    return Variant(reply);
  }

  std::expected<Variant, CallFailure> property(const std::string& object, const char* interface, const char* name) {
    auto reply = call(object, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name));
    if (!reply) return reply;
    GVariant* value = nullptr;
    g_variant_get(reply->get(), "(v)", &value);
    return Variant(value);
  }

  bool flag(const std::string& object, const char* interface, const char* name) {
    auto value = property(object, interface, name);
    return value && g_variant_is_of_type(value->get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value->get());
  }

  std::expected<void, CallFailure> no_option_call(const std::string& object, const char* interface,
                                                  const char* method) {
    auto reply = call(object, interface, method, g_variant_new("(a{sv})", nullptr));
    if (!reply) return std::unexpected(reply.error());
    return {};
  }

 private:
  explicit Udisks(Connection bus) : bus_(std::move(bus)) {}
  Connection bus_;
};

EjectRefusal refusal(const CallFailure& failure) {
  return EjectRefusal{failure.busy, failure.text, failure.not_allowed};
}

std::string block_object(const std::string& kernel) {
  // udisks names objects after the kernel name, escaping anything but letters and digits.
  std::string path = "/org/freedesktop/UDisks2/block_devices/";
  for (char c : kernel) {
    if (is_ascii_letter(c) || is_ascii_digit(c))
      path += c;
    else
    {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "_%02x", static_cast<unsigned char>(c));
      path += escaped;
    }
  }
  return path;
}

std::optional<std::string> drive_object(Udisks& udisks, const std::string& block) {
  auto value = udisks.property(block, "org.freedesktop.UDisks2.Block", "Drive");
  if (!value || !g_variant_is_of_type(value->get(), G_VARIANT_TYPE_OBJECT_PATH)) return std::nullopt;
  std::string path = g_variant_get_string(value->get(), nullptr);
  if (path == "/") return std::nullopt;
  return path;
}

class LinuxRemovableVolume : public RemovableVolume {
 public:
  LinuxRemovableVolume(Udisks udisks, std::string block, std::optional<std::string> drive)
      : udisks_(std::move(udisks)), block_(std::move(block)), drive_(std::move(drive)) {}

  std::expected<void, EjectRefusal> lock() override {
    auto done = udisks_.no_option_call(block_, "org.freedesktop.UDisks2.Filesystem", "Unmount");
    if (!done) return std::unexpected(refusal(done.error()));
    return {};
  }
  // Unmounting in lock() has already disconnected the filesystem, and udisks
  // unlocks the medium as part of the eject.
  Status dismount() override { return {}; }
  Status allow_removal() override { return {}; }
  Status eject() override {
    if (!drive_) return fail("no drive object for the device");
    auto done = udisks_.no_option_call(*drive_, "org.freedesktop.UDisks2.Drive", "Eject");
    if (done) return {};
    if (done.error().not_allowed) return fail(EJECT_NOT_ALLOWED_TEXT);
    if (udisks_.flag(*drive_, "org.freedesktop.UDisks2.Drive", "CanPowerOff") &&
        udisks_.no_option_call(*drive_, "org.freedesktop.UDisks2.Drive", "PowerOff"))
      return {};
    return fail(done.error().text);
  }

 private:
  Udisks udisks_;
  std::string block_;
  std::optional<std::string> drive_;
};

// A disk behind a udisks drive object, or a loop device (a disk image
// attached as a disk), which has no drive: ejecting it detaches the image, as
// file managers do.
class LinuxDiskDevice : public DiskDevice {
 public:
  struct Loop {
    std::string block;
  };
  LinuxDiskDevice(Udisks udisks, std::variant<std::string, Loop> drive, fs::path disk)
      : udisks_(std::move(udisks)), drive_(std::move(drive)), disk_(std::move(disk)) {}

  bool parent_removable() override {
    const auto* drive = std::get_if<std::string>(&drive_);
    return drive && udisks_.flag(*drive, "org.freedesktop.UDisks2.Drive", "CanPowerOff");
  }
  bool disk_removable() override {
    const auto* drive = std::get_if<std::string>(&drive_);
    if (!drive) return true;
    return udisks_.flag(*drive, "org.freedesktop.UDisks2.Drive", "Ejectable") ||
           udisks_.flag(*drive, "org.freedesktop.UDisks2.Drive", "Removable");
  }
  std::expected<void, EjectRefusal> request_eject(EjectNode node) override {
    // Every mounted filesystem of the disk goes first, as Windows' eject does.
    for (const Mount& mount : drive_mounts()) {
      if (sysfs_disk(mount) != disk_) continue;
      auto done =
          udisks_.no_option_call(block_object(kernel_name(mount)), "org.freedesktop.UDisks2.Filesystem", "Unmount");
      if (!done) return std::unexpected(refusal(done.error()));
    }
    std::expected<void, CallFailure> done;
    if (const auto* loop = std::get_if<Loop>(&drive_))
      done = udisks_.no_option_call(loop->block, "org.freedesktop.UDisks2.Loop", "Delete");
    else
      done = udisks_.no_option_call(std::get<std::string>(drive_), "org.freedesktop.UDisks2.Drive",
                                    node == EjectNode::Parent ? "PowerOff" : "Eject");
    if (!done) return std::unexpected(refusal(done.error()));
    return {};
  }

 private:
  Udisks udisks_;
  std::variant<std::string, Loop> drive_;
  fs::path disk_;
};

class LinuxVolumeApi : public VolumeApi {
 public:
  std::vector<DriveRoot> drive_roots() override {
    std::vector<DriveRoot> roots;
    for (const Mount& mount : drive_mounts()) roots.push_back({mount.mount_point, classify(mount)});
    return roots;
  }

  DriveType drive_type(const std::string& root) override {
    auto mount = mount_at(root);
    return mount ? classify(*mount) : DriveType::NoRootDir;
  }

  LabelRead read_volume_label(const std::string& root) override {
    auto mount = mount_at(root);
    struct stat info {};
    if (!mount || ::stat(root.c_str(), &info) != 0) return {};
    return {true, label_of(*mount)};
  }

  // The label read's answer without the label (a /dev/disk walk and a
  // superblock probe).
  bool volume_readable(const std::string& root) override {
    struct stat info {};
    return mount_at(root) && ::stat(root.c_str(), &info) == 0;
  }

  std::string default_system_drive() override { return "/"; }

  bool disk_expects_removal(const std::string& root) override {
    auto mount = mount_at(root);
    if (!mount) return false;
    return sysfs_disk(*mount).string().find("/usb") != std::string::npos;
  }

  Result<std::unique_ptr<RemovableVolume>> open_volume(const std::string& root) override {
    auto mount = mount_at(root);
    if (!mount) return fail("No such device (os error 19)");
    auto udisks = Udisks::connect();
    if (!udisks) return fail(udisks.error());
    std::string block = block_object(kernel_name(*mount));
    auto drive = drive_object(*udisks, block);
    return std::make_unique<LinuxRemovableVolume>(std::move(*udisks), block, drive);
  }

  std::unique_ptr<DiskDevice> find_disk(const std::string& root) override {
    auto mount = mount_at(root);
    if (!mount) return nullptr;
    auto udisks = Udisks::connect();
    if (!udisks) return nullptr;
    fs::path disk = sysfs_disk(*mount);
    if (auto drive = drive_object(*udisks, block_object(kernel_name(*mount))))
      return std::make_unique<LinuxDiskDevice>(std::move(*udisks), *drive, disk);
    // A loop device: udisks offers its Loop interface on the whole disk.
    std::string whole = block_object(disk.filename().string());
    if (!udisks->property(whole, "org.freedesktop.UDisks2.Loop", "BackingFile")) return nullptr;
    return std::make_unique<LinuxDiskDevice>(std::move(*udisks), LinuxDiskDevice::Loop{whole}, disk);
  }
};

}  // namespace

std::unique_ptr<VolumeApi> make_volume_api() { return std::make_unique<LinuxVolumeApi>(); }

}  // namespace orv::platform
