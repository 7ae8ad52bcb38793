// A filesystem image attached to a loop device and mounted, as a camera card
// or a destination disk is: ext4 through the kernel, exFAT and FAT32 through
// their FUSE daemons (exfat-fuse mounts a fuseblk on the device; fusefat a
// plain FUSE filesystem that names no device). Needs root, loop devices and the tools; `refused` says why a mount
// could not be made, for the test to skip with.
#pragma once

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace orv::test {

enum class ImageKind { Ext4, ExfatFuse, Fat32Fuse };

inline const char* kind_name(ImageKind kind) {
  switch (kind) {
    case ImageKind::Ext4:
      return "ext4";
    case ImageKind::ExfatFuse:
      return "exfat_fuse";
    case ImageKind::Fat32Fuse:
      return "fat32_fuse";
  }
  return "";
}

inline int run_quiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

inline std::string run_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
  ::pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

class MountedImage {
 public:
  // `label`, when not empty, is written into the filesystem as its volume label.
  MountedImage(ImageKind kind, const std::filesystem::path& work, uint64_t mib = 64, const std::string& label = "")
      : kind_(kind) {
    image_ = work / fmt::format("{}.img", kind_name(kind));
    mount_point_ = work / fmt::format("{}-mnt", kind_name(kind));
    if (::geteuid() != 0) {
      refused_ = "mounting an image needs root";
      return;
    }
    std::filesystem::create_directories(mount_point_);
    if (run_quiet(fmt::format("truncate -s {}M '{}'", mib, image_.string())) != 0) {
      refused_ = "cannot create the image file";
      return;
    }
    if (kind == ImageKind::Fat32Fuse && run_quiet("command -v fusefat") != 0) {
      refused_ = "fusefat is not installed";
      return;
    }
    const std::string label_option = label.empty() ? "" : fmt::format(" {} '{}'", kind == ImageKind::Fat32Fuse ? "-n" : "-L", label);
    std::string format = kind == ImageKind::Ext4 ? fmt::format("mkfs.ext4 -q -F -m 0{} '{}'", label_option, image_.string())
                         : kind == ImageKind::ExfatFuse ? fmt::format("mkfs.exfat{} '{}'", label_option, image_.string())
                                                        : fmt::format("mkfs.fat -F 32{} '{}'", label_option, image_.string());
    if (run_quiet(format) != 0) {
      refused_ = fmt::format("formatting failed: {}", format);
      return;
    }
    device_ = run_output(fmt::format("losetup -f --show '{}'", image_.string()));
    if (device_.empty()) {
      refused_ = "no loop device could be attached (losetup refused)";
      return;
    }
    std::string mount = kind == ImageKind::Ext4 ? fmt::format("mount -t ext4 '{}' '{}'", device_, mount_point_.string())
                        : kind == ImageKind::ExfatFuse
                            ? fmt::format("mount.exfat-fuse '{}' '{}'", device_, mount_point_.string())
                            : fmt::format("fusefat -o rw+ '{}' '{}'", device_, mount_point_.string());
    if (run_quiet(mount) != 0) {
      refused_ = fmt::format("mount refused: {}", mount);
      return;
    }
    mounted_ = true;
  }

  ~MountedImage() {
    if (mounted_) {
      for (int attempt = 0; attempt < 50 && run_quiet(fmt::format("umount '{}'", mount_point_.string())) != 0;
           ++attempt)
        ::usleep(100 * 1000);
    }
    if (!device_.empty()) run_quiet(fmt::format("losetup -d '{}'", device_));
    std::error_code error;
    std::filesystem::remove(image_, error);
  }

  MountedImage(const MountedImage&) = delete;
  MountedImage& operator=(const MountedImage&) = delete;

  bool ok() const { return mounted_; }
  const std::string& refused() const { return refused_; }
  const std::filesystem::path& root() const { return mount_point_; }
  const std::string& device() const { return device_; }
  ImageKind kind() const { return kind_; }
  // Whether a verification read on this filesystem can be made to reach the
  // medium: not through a FUSE daemon whose device cannot be named.
  bool reads_can_reach_medium() const { return kind_ != ImageKind::Fat32Fuse; }

  // The process serving a FUSE mount: the one whose arguments name both
  // the device and the mount point; 0 when there is none.
  pid_t daemon_pid() const {
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error); !error && it != std::filesystem::directory_iterator();
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(it->path() / "cmdline", std::ios::binary);
      std::string arguments((std::istreambuf_iterator<char>(in)), {});
      for (char& c : arguments)
        if (c == '\0') c = ' ';
      if (arguments.find("fuse") != std::string::npos && arguments.find(device_) != std::string::npos &&
          arguments.find(mount_point_.string()) != std::string::npos)
        return static_cast<pid_t>(std::stol(name));
    }
    return 0;
  }

  uint64_t free_bytes() const {
    struct statvfs info {};
    if (::statvfs(mount_point_.c_str(), &info) != 0) return 0;
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  }

  // Changes every copy of `block` the medium holds, the way a failing disk
  // would, behind the back of the filesystem and its caches; the number of
  // copies changed.
  int corrupt_on_medium(const std::string& block) const {
    int fd = ::open(image_.c_str(), O_RDWR);
    if (fd < 0) return 0;
    std::vector<char> buffer(block.size());
    int changed = 0;
    for (off_t offset = 0;; offset += 512) {
      ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
      if (got < static_cast<ssize_t>(buffer.size())) break;
      if (std::memcmp(buffer.data(), block.data(), block.size()) != 0) continue;
      buffer[100] = static_cast<char>(buffer[100] ^ 0x5A);
      if (::pwrite(fd, buffer.data(), buffer.size(), offset) == static_cast<ssize_t>(buffer.size())) ++changed;
    }
    ::fsync(fd);
    ::close(fd);
    return changed;
  }

 private:
  ImageKind kind_;
  std::filesystem::path image_;
  std::filesystem::path mount_point_;
  std::string device_;
  std::string refused_;
  bool mounted_ = false;
};

}  // namespace orv::test
