#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/file_io.hpp"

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

class LinuxInputFile : public InputFile {
 public:
  explicit LinuxInputFile(int fd) : fd_(fd) {}

  IoResult<size_t> read(std::span<std::byte> buffer) override {
    ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
    if (n < 0) return std::unexpected(last_error());
    return static_cast<size_t>(n);
  }

  IoResult<uint64_t> length() override {
    off_t end = ::lseek(fd_.get(), 0, SEEK_END);
    if (end < 0) return std::unexpected(last_error());
    if (::lseek(fd_.get(), 0, SEEK_SET) < 0) return std::unexpected(last_error());
    return static_cast<uint64_t>(end);
  }

  std::error_code seek(uint64_t offset) override {
    if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return last_error();
    return {};
  }

 private:
  Fd fd_;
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

  std::error_code sync() override {
    if (::fsync(fd_.get()) != 0) return last_error();
    return {};
  }

 private:
  Fd fd_;
};

class LinuxFileIo : public FileIo {
 public:
  IoResult<std::unique_ptr<InputFile>> open_read(const std::filesystem::path& path,
                                                 ReadCache cache) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error());
    // Clean cached pages (a flushed copy, an earlier read) are dropped so the
    // verification reads what the medium holds.
    if (cache == ReadCache::FromMedium) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::make_unique<LinuxInputFile>(fd);
  }

  IoResult<std::unique_ptr<OutputFile>> create(const std::filesystem::path& path) override {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(last_error());
    return std::make_unique<LinuxOutputFile>(fd);
  }

  std::error_code remove_file(const std::filesystem::path& path) override {
    if (::unlink(path.c_str()) != 0) return last_error();
    return {};
  }

  std::error_code rename_no_replace(const std::filesystem::path& from,
                                    const std::filesystem::path& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
      return last_error();
    return {};
  }

  bool hidden_or_system(const std::filesystem::directory_entry&) override { return false; }
};

}  // namespace

FileIo& native_file_io() {
  static LinuxFileIo io;
  return io;
}

}  // namespace orv::platform
