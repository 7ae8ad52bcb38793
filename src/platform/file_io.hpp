// Byte-level file access for the copy engine and the media walk: the calls
// whose failures must carry the operating system's error code, the cache
// control of the verification reads, and the attributes Windows keeps beside
// a name. A fault-injecting fake (platform/fake/fake_file_io.hpp) stands in
// for it in tests, since root ignores permission bits.
//
// Safe from any thread; one open file is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace orv::platform {

template <class T>
using IoResult = std::expected<T, std::error_code>;

// What tells one version of a file from another: the entry (volume and file
// number) and what any write changes (length, write and change times in
// nanoseconds). A file rewritten in place at the same length keeps its entry
// but not its times. Fields a filesystem does not keep are 0 on both sides.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file_number = 0;
  uint64_t length = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

class InputFile {
 public:
  virtual ~InputFile() = default;
  // Up to buffer.size() bytes; 0 at the end. An interrupted read is an error.
  virtual IoResult<size_t> read(std::span<std::byte> buffer) = 0;
  virtual IoResult<uint64_t> length() = 0;
  virtual std::error_code seek(uint64_t offset) = 0;
  // The identity of the open file itself, whatever its path now names.
  virtual IoResult<FileIdentity> identity() = 0;
  // For a file opened with ReadCache::FromMedium: true when every cache
  // between this file and its medium was dropped or bypassed, false where a
  // cache the process cannot reach may still answer (a network share, a
  // FUSE filesystem whose block device cannot be opened). True for Normal.
  virtual bool reads_from_medium() const = 0;
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes every byte or fails.
  virtual std::error_code write_all(std::span<const std::byte> data) = 0;
  // Starts writing the data written so far to the disk without waiting for
  // it; advisory, a failure shows at sync().
  virtual void start_writeback() = 0;
  // Data and metadata reach the disk.
  virtual std::error_code sync() = 0;
};

enum class ReadCache {
  Normal,
  // The bytes come from the medium, not from pages cached by an earlier write
  // or read: used for the verification reads.
  FromMedium,
};

// How the file will be read: from start to end (the system reads ahead), or
// a few blocks at its ends, where reading ahead fetches bytes never asked for.
enum class ReadPattern {
  Sequential,
  Edges,
};

// What one status query tells of a path, links followed.
struct FileFacts {
  bool regular = false;
  uint64_t length = 0;
  // Last write time in whole seconds since 1970-01-01T00:00:00Z, rounded
  // down (negative before it).
  int64_t modified_seconds = 0;
};

class FileIo {
 public:
  virtual ~FileIo() = default;
  virtual IoResult<std::unique_ptr<InputFile>> open_read(const std::filesystem::path& path, ReadCache cache,
                                                         ReadPattern pattern = ReadPattern::Sequential) = 0;
  // Opens `path` for reading only when it is a regular file (Windows: a disk
  // file), and never waits while opening: a pipe, a socket or a device there
  // gives invalid_argument, a folder is_a_directory (Windows: the system's
  // refusal). The kind is that of the opened handle, so nothing put in the
  // file's place after an earlier check is read. On Linux a link at `path`
  // itself is refused (the system's ELOOP): callers pass resolved paths.
  virtual IoResult<std::unique_ptr<InputFile>> open_regular_read(const std::filesystem::path& path) = 0;
  // Kind, length and time of what is at `path` in one query; the error when
  // nothing can be reported there.
  virtual IoResult<FileFacts> file_facts(const std::filesystem::path& path) = 0;
  // The identity of what `path` names now, links followed.
  virtual IoResult<FileIdentity> file_identity(const std::filesystem::path& path) = 0;
  // Creates or truncates.
  virtual IoResult<std::unique_ptr<OutputFile>> create(const std::filesystem::path& path) = 0;
  virtual std::error_code remove_file(const std::filesystem::path& path) = 0;
  // One file-system operation that never replaces an existing `to`
  // (file_exists when it is taken).
  virtual std::error_code rename_no_replace(const std::filesystem::path& from,
                                            const std::filesystem::path& to) = 0;
  // The entries of a folder (a file renamed into it) reach the disk.
  virtual std::error_code sync_folder(const std::filesystem::path& folder) = 0;
  // Both paths lie on one volume, so a rename moves without copying; false
  // when either cannot be examined.
  virtual bool same_volume(const std::filesystem::path& a, const std::filesystem::path& b) = 0;
  // The hidden or system attribute of a listed entry; false where the platform
  // has no such attributes (Linux: the dot-name rule covers hidden files).
  virtual bool hidden_or_system(const std::filesystem::directory_entry& entry) = 0;
  // The type of the filesystem that holds the folder, lower-cased as the
  // platform names it ("vfat", "exfat", "ext4"; Windows: "fat32", "exfat",
  // "ntfs"); empty when it cannot be told.
  virtual std::string filesystem_type(const std::filesystem::path& folder) = 0;
};

// The process's real file layer.
FileIo& native_file_io();

// `path` as the system's file calls take it at any length: on Windows a long
// absolute path gets the extended-length form ("\\?\"), which lifts the old
// 260-character limit; elsewhere, and for short paths, `path` itself. For
// every call that reaches the system, never for paths shown or compared.
std::filesystem::path system_path(const std::filesystem::path& path);

// A path that holds a NUL character names no file: every system call would
// stop reading it there and reach another file. Such a path is refused with
// this error before any call.
inline bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }
inline bool path_holds_nul(const std::filesystem::path& path) {
  return path.native().find(std::filesystem::path::value_type(0)) != std::filesystem::path::string_type::npos;
}
inline std::error_code nul_in_path_error() { return std::make_error_code(std::errc::invalid_argument); }

}  // namespace orv::platform
