#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <vector>
#include <string>

#include "base/ascii.hpp"
#include "platform/file_io.hpp"
#include "platform/linux/mounts_linux.hpp"

namespace orv::platform {

namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

FileIdentity identity_of(const struct stat& info) {
  auto ns = [](const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                      static_cast<uint64_t>(info.st_size), ns(info.st_mtim), ns(info.st_ctim)};
}

class LinuxInputFile : public InputFile {
 public:
  LinuxInputFile(int fd, bool from_medium) : fd_(fd), from_medium_(from_medium) {}

  IoResult<size_t> read(std::span<std::byte> buffer) override {
    ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
    if (n < 0) return std::unexpected(last_error());
    return static_cast<size_t>(n);
  }

  // One call, leaving the position alone; the skip test asks it of every
  // file it compares. Only regular files report their length this way.
  IoResult<uint64_t> length() override {
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) return std::unexpected(last_error());
    if (S_ISREG(info.st_mode)) return static_cast<uint64_t>(info.st_size);
    off_t end = ::lseek(fd_.get(), 0, SEEK_END);
    if (end < 0) return std::unexpected(last_error());
    if (::lseek(fd_.get(), 0, SEEK_SET) < 0) return std::unexpected(last_error());
    return static_cast<uint64_t>(end);
  }

  std::error_code seek(uint64_t offset) override {
    if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return last_error();
    return {};
  }

  IoResult<FileIdentity> identity() override {
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) return std::unexpected(last_error());
    return identity_of(info);
  }

  bool reads_from_medium() const override { return from_medium_; }

 private:
  Fd fd_;
  bool from_medium_;
};

class LinuxOutputFile : public OutputFile {
 public:
  explicit LinuxOutputFile(int fd) : fd_(fd) {}

  std::error_code write_all(std::span<const std::byte> data) override {
    while (!data.empty()) {
      ssize_t n = ::write(fd_.get(), data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return last_error();
      }
      data = data.subspan(static_cast<size_t>(n));
    }
    return {};
  }

  void start_writeback() override { ::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE); }

  std::error_code sync() override {
    if (::fsync(fd_.get()) != 0) return last_error();
    return {};
  }

 private:
  Fd fd_;
};

// Filesystems whose reads may be answered by a cache on another machine.
bool is_network_filesystem(__fsword_t type) {
  switch (static_cast<unsigned long>(type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case 0xFF534D42UL:  // cifs
    case 0xFE534D42UL:  // smb2
    case CODA_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case 0x6B414653UL:  // kafs
    case V9FS_MAGIC:
    case 0x00C36400UL:  // ceph
    case 0x47504653UL:  // gpfs
    case 0x0BD00BD0UL:  // lustre
      return true;
    default:
      return false;
  }
}

// The block device under a FUSE filesystem (fuseblk), named from sysfs.
std::string block_device_of(dev_t device) {
  std::ifstream uevent("/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)) +
                       "/uevent");
  std::string line;
  while (std::getline(uevent, line))
    if (line.starts_with("DEVNAME=")) return "/dev/" + line.substr(8);
  return {};
}

// A FUSE daemon reads its block device through the device's own page cache,
// which dropping the file's pages leaves alone: whatever the daemon left
// there is written out and the clean pages are dropped too. False when the
// filesystem has no block device or the process may not open it.
bool drop_block_device_cache(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  std::string device = block_device_of(info.st_dev);
  if (device.empty()) return false;
  Fd block(::open(device.c_str(), O_RDONLY | O_CLOEXEC));
  if (block.get() < 0) return false;
  if (::fsync(block.get()) != 0) return false;
  return ::posix_fadvise(block.get(), 0, 0, POSIX_FADV_DONTNEED) == 0;
}

// Drops what the system caches of an open file so its next reads come from
// the medium; false when that cannot be made sure.
bool drop_cached_pages(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  if (is_network_filesystem(fs.f_type)) return false;
  // Memory is the medium of these.
  if (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC) return true;
  if (::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) return false;
  if (fs.f_type == FUSE_SUPER_MAGIC) return drop_block_device_cache(fd);
  return true;
}

class LinuxFileIo : public FileIo {
 public:
  IoResult<std::unique_ptr<InputFile>> open_read(const std::filesystem::path& path, ReadCache cache,
                                                 ReadPattern pattern = ReadPattern::Sequential) override {
    if (path_holds_nul(path)) return std::unexpected(nul_in_path_error());
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error());
    bool from_medium = cache == ReadCache::Normal || drop_cached_pages(fd);
    // Edges are read in one or two short reads: the kernel's default
    // read-ahead serves them, and the advice would cost a call per file.
    if (pattern == ReadPattern::Sequential) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::make_unique<LinuxInputFile>(fd, from_medium);
  }

  IoResult<std::unique_ptr<InputFile>> open_regular_read(const std::filesystem::path& path) override {
    if (path_holds_nul(path)) return std::unexpected(nul_in_path_error());
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return std::unexpected(last_error());
    auto file = std::make_unique<LinuxInputFile>(fd, true);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::unexpected(last_error());
    if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    if (!S_ISREG(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    // Reads of a regular file do not heed the flag; cleared all the same, so
    // the handle behaves as any other.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(last_error());
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
  }

  IoResult<FileFacts> file_facts(const std::filesystem::path& path) override {
    if (path_holds_nul(path)) return std::unexpected(nul_in_path_error());
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(last_error());
    // tv_nsec is never negative, so tv_sec is the time rounded down.
    return FileFacts{S_ISREG(info.st_mode), static_cast<uint64_t>(info.st_size),
                     static_cast<int64_t>(info.st_mtim.tv_sec)};
  }

  IoResult<FileIdentity> file_identity(const std::filesystem::path& path) override {
    if (path_holds_nul(path)) return std::unexpected(nul_in_path_error());
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(last_error());
    return identity_of(info);
  }

  IoResult<std::unique_ptr<OutputFile>> create(const std::filesystem::path& path) override {
    if (path_holds_nul(path)) return std::unexpected(nul_in_path_error());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(last_error());
    return std::make_unique<LinuxOutputFile>(fd);
  }

  std::error_code remove_file(const std::filesystem::path& path) override {
    if (path_holds_nul(path)) return nul_in_path_error();
    if (::unlink(path.c_str()) != 0) return last_error();
    return {};
  }

  std::error_code rename_no_replace(const std::filesystem::path& from,
                                    const std::filesystem::path& to) override {
    if (path_holds_nul(from) || path_holds_nul(to)) return nul_in_path_error();
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL) return last_error();
    // Filesystems without the flag (FUSE daemons that lack rename2): the
    // kernel has already refused a taken name on its own entry cache; ask the
    // filesystem itself too, then rename. The copy is the only writer of its
    // folders, so nothing comes between the two.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) return std::make_error_code(std::errc::file_exists);
    if (errno != ENOENT) return last_error();
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
    return {};
  }

  std::error_code sync_folder(const std::filesystem::path& folder) override {
    if (path_holds_nul(folder)) return nul_in_path_error();
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return last_error();
    if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP && errno != ENOSYS) return last_error();
    // A FUSE daemon writes the entry to its device; make that reach the disk.
    struct statfs fs {};
    if (::fstatfs(fd.get(), &fs) == 0 && fs.f_type == FUSE_SUPER_MAGIC) {
      struct stat info {};
      std::string device = ::fstat(fd.get(), &info) == 0 ? block_device_of(info.st_dev) : std::string();
      if (!device.empty()) {
        Fd block(::open(device.c_str(), O_RDONLY | O_CLOEXEC));
        if (block.get() >= 0 && ::fsync(block.get()) != 0) return last_error();
      }
    }
    return {};
  }

  bool same_volume(const std::filesystem::path& a, const std::filesystem::path& b) override {
    struct stat first {}, second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev;
  }

  bool hidden_or_system(const std::filesystem::directory_entry&) override { return false; }

  // The deepest mount of the folder's device that holds the folder. A FUSE
  // filesystem names its type as a subtype (fuse.fusefat) or, on a block
  // device (fuseblk), not at all: the device's superblock tells it then.
  std::string filesystem_type(const std::filesystem::path& folder) override {
    struct stat info {};
    std::error_code error;
    std::filesystem::path real = std::filesystem::canonical(folder, error);
    if (error || ::stat(real.c_str(), &info) != 0) return {};
    const Mount* holder = nullptr;
    std::vector<Mount> mounts = read_mounts();
    for (const Mount& mount : mounts) {
      if (mount.major != major(info.st_dev) || mount.minor != minor(info.st_dev)) continue;
      const std::string& point = mount.mount_point;
      const std::string path = real.string();
      bool holds = point == "/" || path == point || path.starts_with(point + "/");
      if (holds && (!holder || point.size() > holder->mount_point.size())) holder = &mount;
    }
    if (!holder) return {};
    std::string type = holder->fstype;
    if (type == "fuseblk") {
      if (!holder->source.starts_with("/dev/")) return {};
      type = probe_superblock(holder->source, "TYPE").value_or("");
    } else if (type.starts_with("fuse.")) {
      type = type.substr(5);
      if (type == "fusefat") type = "vfat";
    }
    return lower_ascii(type);
  }
};

}  // namespace

std::filesystem::path system_path(const std::filesystem::path& path) { return path; }

FileIo& native_file_io() {
  static LinuxFileIo io;
  return io;
}

}  // namespace orv::platform
