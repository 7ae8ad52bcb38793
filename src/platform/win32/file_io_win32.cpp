// Files through the Win32 API. The verification reads (ReadCache::FromMedium)
// open the file with FILE_FLAG_NO_BUFFERING, so the system cache cannot answer
// them: such reads must start at sector-aligned offsets into sector-aligned
// buffers of whole sectors, which this file's own aligned buffer provides.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "base/ascii.hpp"
#include "platform/file_io.hpp"
#include "platform/win32/long_paths_win32.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform {

namespace {

using win32::Handle;
using win32::last_error_code;

// A multiple of every sector size in use (512 and 4096 bytes).
constexpr size_t kAlignment = 4096;
// The size of each unbuffered read. It is a whole multiple of kAlignment (1,048,576 / 4,096 =
// 256), so every read is a whole number of sectors into the aligned buffer.
constexpr size_t kUnbufferedChunk = 1024 * 1024;

// Deleter for memory from VirtualAlloc: MEM_RELEASE needs the base address and a size of 0, and
// frees the whole reservation.
struct VirtualFree_ {
  void operator()(std::byte* memory) const { ::VirtualFree(memory, 0, MEM_RELEASE); }
};

// A network share's server may answer from its own cache, which no flag of
// ours reaches.
bool on_network_drive(const std::filesystem::path& path) {
  // The volume root is looked up from an absolute path. system_path adds the long-path prefix when
  // the path is too long for the old limit.
  std::wstring absolute = system_path(std::filesystem::absolute(path)).wstring();
  std::wstring root(MAX_PATH + 1, L'\0');
  // If the volume root cannot be found, the file counts as remote, so the reader it gets reports
  // that it does not read from the medium.
  if (!::GetVolumePathNameW(absolute.c_str(), root.data(), static_cast<DWORD>(root.size()))) return true;
  return ::GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

// FILETIME ticks (100 ns since 1601) as nanoseconds.
int64_t ticks_ns(LARGE_INTEGER ticks) { return static_cast<int64_t>(ticks.QuadPart) * 100; }

// Builds the identity from two queries on one open handle. The file number joins the high and low
// index: high 1, low 2 gives 0x100000002. The times stay counted from 1601, not from 1970.
IoResult<FileIdentity> identity_of_handle(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) return std::unexpected(last_error_code());
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
    return std::unexpected(last_error_code());
  FileIdentity identity;
  identity.volume = info.dwVolumeSerialNumber;
  identity.file_number = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.length = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  identity.modified_ns = ticks_ns(basic.LastWriteTime);
  identity.changed_ns = ticks_ns(basic.ChangeTime);
  return identity;
}

// Reads through the system cache. The handle's file pointer is the only position, so seek and read
// act on the same state.
class BufferedInputFile : public InputFile {
 public:
  explicit BufferedInputFile(Handle file) : file_(std::move(file)) {}

  IoResult<size_t> read(std::span<std::byte> buffer) override {
    DWORD got = 0;
    // ReadFile takes a DWORD count, so each call asks for at most 1 GiB. Larger buffers get a
    // short count, and the caller reads again. A count of 0 means the end of the file.
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(buffer.size(), 1u << 30));
    if (!::ReadFile(file_.get(), buffer.data(), wanted, &got, nullptr)) return std::unexpected(last_error_code());
    return static_cast<size_t>(got);
  }

  IoResult<uint64_t> length() override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file_.get(), &size)) return std::unexpected(last_error_code());
    return static_cast<uint64_t>(size.QuadPart);
  }

  std::error_code seek(uint64_t offset) override {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(file_.get(), to, nullptr, FILE_BEGIN)) return last_error_code();
    return {};
  }

  IoResult<FileIdentity> identity() override { return identity_of_handle(file_.get()); }

  bool reads_from_medium() const override { return true; }

 private:
  Handle file_;
};

// Reads whole aligned chunks into its own buffer and hands out any range of them.
class UnbufferedInputFile : public InputFile {
 public:
  // Takes ownership of the handle and of the aligned chunk. from_medium is false for files on
  // network drives.
  UnbufferedInputFile(Handle file, std::unique_ptr<std::byte, VirtualFree_> chunk, bool from_medium)
      : file_(std::move(file)), chunk_(std::move(chunk)), from_medium_(from_medium) {}

  // Hands out bytes from the current chunk and refills it only when the chunk is used up. A call
  // never crosses a chunk boundary, so callers see short counts there.
  IoResult<size_t> read(std::span<std::byte> buffer) override {
    if (buffer.empty()) return size_t{0};
    if (offset_in_chunk_ >= chunk_bytes_) {
      // Once a short read has marked the end, no further ReadFile is issued until a seek clears
      // the mark.
      if (at_end_) return size_t{0};
      if (auto error = fill(); error) return std::unexpected(error);
      // After a fill, the offset can still be at the end of the chunk. This happens when the file
      // ended, or when a seek's skip lay beyond the bytes that were read. Either way the read
      // reports end of file.
      if (offset_in_chunk_ >= chunk_bytes_) return size_t{0};
    }
    const size_t count = std::min(buffer.size(), chunk_bytes_ - offset_in_chunk_);
    std::memcpy(buffer.data(), chunk_.get() + offset_in_chunk_, count);
    offset_in_chunk_ += count;
    return count;
  }

  IoResult<uint64_t> length() override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file_.get(), &size)) return std::unexpected(last_error_code());
    return static_cast<uint64_t>(size.QuadPart);
  }

  // Moves the file pointer back to the sector boundary and records the rest as bytes to skip after
  // the next fill. For example, seek(10000) sets the pointer to 8192 (10000 − 1808) and skip_ to
  // 1808.
  std::error_code seek(uint64_t offset) override {
    const uint64_t aligned = offset - offset % kAlignment;
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(aligned);
    if (!::SetFilePointerEx(file_.get(), to, nullptr, FILE_BEGIN)) return last_error_code();
    // Drops the buffered chunk, so the next read must fill from the new position.
    chunk_bytes_ = 0;
    offset_in_chunk_ = 0;
    skip_ = static_cast<size_t>(offset - aligned);
    at_end_ = false;
    return {};
  }

  IoResult<FileIdentity> identity() override { return identity_of_handle(file_.get()); }

  bool reads_from_medium() const override { return from_medium_; }

 private:
  // Reads one whole chunk at the file pointer, which is always a multiple of kAlignment: seek
  // aligns it, and each full read advances it by kUnbufferedChunk.
  std::error_code fill() {
    DWORD got = 0;
    if (!::ReadFile(file_.get(), chunk_.get(), static_cast<DWORD>(kUnbufferedChunk), &got, nullptr))
      return last_error_code();
    // A short read is the end of the file; the next chunk would be empty.
    if (got < kUnbufferedChunk) at_end_ = true;
    chunk_bytes_ = got;
    // Applies a pending seek skip once, clamped to the bytes actually read.
    offset_in_chunk_ = std::min<size_t>(skip_, chunk_bytes_);
    skip_ = 0;
    return {};
  }

  Handle file_;
  std::unique_ptr<std::byte, VirtualFree_> chunk_;
  // Counts of bytes in the chunk: chunk_bytes_ were read, offset_in_chunk_ are already handed out,
  // and skip_ is still to be dropped after the next fill.
  size_t chunk_bytes_ = 0;
  size_t offset_in_chunk_ = 0;
  size_t skip_ = 0;
  bool at_end_ = false;
  bool from_medium_;
};

class Win32OutputFile : public OutputFile {
 public:
  explicit Win32OutputFile(Handle file) : file_(std::move(file)) {}

  // Writes in pieces of at most 1 GiB (the DWORD limit) until all data is written.
  std::error_code write_all(std::span<const std::byte> data) override {
    while (!data.empty()) {
      DWORD written = 0;
      const DWORD count = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
      if (!::WriteFile(file_.get(), data.data(), count, &written, nullptr)) return last_error_code();
      // A write that reports success with 0 bytes would otherwise loop for ever, so it becomes an
      // I/O error.
      if (written == 0) return std::make_error_code(std::errc::io_error);
      data = data.subspan(written);
    }
    return {};
  }

  // The cache manager writes behind on its own; there is no call to start it
  // early short of the flush itself.
  void start_writeback() override {}

  // FlushFileBuffers pushes this handle's cached data and metadata to the device.
  std::error_code sync() override {
    if (!::FlushFileBuffers(file_.get())) return last_error_code();
    return {};
  }

 private:
  Handle file_;
};

// The facts of what a link leads to.
IoResult<FileFacts> followed_facts(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path target = system_path(path);
  std::filesystem::file_status status = std::filesystem::status(target, error);
  if (error) return std::unexpected(error);
  FileFacts facts;
  facts.regular = std::filesystem::is_regular_file(status);
  if (facts.regular) {
    facts.length = std::filesystem::file_size(target, error);
    if (error) return std::unexpected(error);
  }
  auto time = std::filesystem::last_write_time(target, error);
  if (error) return std::unexpected(error);
  auto since_epoch = std::chrono::file_clock::to_sys(time).time_since_epoch();
  // floor rounds toward earlier times, so times before 1970 come out one second lower rather than
  // truncated toward zero.
  facts.modified_seconds = std::chrono::floor<std::chrono::seconds>(since_epoch).count();
  return facts;
}

class Win32FileIo : public FileIo {
 public:
  // Both sharing flags let other programs read and write the file while it is open here.
  IoResult<std::unique_ptr<InputFile>> open_read(const std::filesystem::path& path, ReadCache cache,
                                                 ReadPattern pattern = ReadPattern::Sequential) override {
    if (path_holds_nul(path)) return std::unexpected(nul_in_path_error());
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (pattern == ReadPattern::Sequential) flags |= FILE_FLAG_SEQUENTIAL_SCAN;
    if (cache == ReadCache::FromMedium) flags |= FILE_FLAG_NO_BUFFERING;
    Handle file(::CreateFileW(system_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, flags, nullptr));
    if (!file) return std::unexpected(last_error_code());
    // Any cache other than Normal gets the chunked reader with an aligned buffer.
    if (cache == ReadCache::Normal) return std::make_unique<BufferedInputFile>(std::move(file));
    // VirtualAlloc gives page-aligned memory, which is sector-aligned too.
    std::unique_ptr<std::byte, VirtualFree_> chunk(static_cast<std::byte*>(
        ::VirtualAlloc(nullptr, kUnbufferedChunk, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)));
    if (!chunk) return std::unexpected(last_error_code());
    // The buffer moves into the reader, which frees it through VirtualFree_ when destroyed.
    return std::make_unique<UnbufferedInputFile>(std::move(file), std::move(chunk), !on_network_drive(path));
  }

  IoResult<std::unique_ptr<InputFile>> open_regular_read(const std::filesystem::path& path) override {
    if (path_holds_nul(path)) return std::unexpected(nul_in_path_error());
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return std::unexpected(last_error_code());
    // A device name ("CON", "NUL" with any extension) or a pipe opens as a
    // character or pipe handle, whose reads may wait for ever.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
      return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS: the system refuses it above.
    return std::make_unique<BufferedInputFile>(std::move(file));
  }

  // One attribute query; a reparse point (a link) is asked of the standard
  // library instead, which follows it as the callers expect.
  IoResult<FileFacts> file_facts(const std::filesystem::path& path) override {
    if (path_holds_nul(path)) return std::unexpected(nul_in_path_error());
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(system_path(path).c_str(), GetFileExInfoStandard, &data))
      return std::unexpected(last_error_code());
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return followed_facts(path);
    FileFacts facts;
    facts.regular = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    facts.length = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // 100-nanosecond ticks since 1601-01-01; 11,644,473,600 s lie before 1970.
    const uint64_t ticks = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                           data.ftLastWriteTime.dwLowDateTime;
    // Whole seconds since 1601, shifted to the Unix epoch. For example, 116,444,736,000,000,000
    // ticks give 11,644,473,600 s, which is 0.
    facts.modified_seconds = static_cast<int64_t>(ticks / 10'000'000) - 11'644'473'600LL;
    return facts;
  }

  IoResult<FileIdentity> file_identity(const std::filesystem::path& path) override {
    if (path_holds_nul(path)) return std::unexpected(nul_in_path_error());
    // Attributes only: the file may be open elsewhere for anything.
    Handle handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return std::unexpected(last_error_code());
    return identity_of_handle(handle.get());
  }

  IoResult<std::unique_ptr<OutputFile>> create(const std::filesystem::path& path) override {
    if (path_holds_nul(path)) return std::unexpected(nul_in_path_error());
    // CREATE_ALWAYS empties an existing file. While the handle is open, others may read the file
    // but not write or delete it.
    Handle file(::CreateFileW(system_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::unexpected(last_error_code());
    return std::make_unique<Win32OutputFile>(std::move(file));
  }

  std::error_code remove_file(const std::filesystem::path& path) override {
    if (path_holds_nul(path)) return nul_in_path_error();
    if (!::DeleteFileW(system_path(path).c_str())) return last_error_code();
    return {};
  }

  std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (path_holds_nul(from) || path_holds_nul(to)) return nul_in_path_error();
    // No MOVEFILE_REPLACE_EXISTING (an existing `to` fails with 183) and no
    // MOVEFILE_COPY_ALLOWED (another volume fails instead of copying).
    if (!::MoveFileExW(system_path(from).c_str(), system_path(to).c_str(), 0)) return last_error_code();
    return {};
  }

  std::error_code sync_folder(const std::filesystem::path& folder) override {
    if (path_holds_nul(folder)) return nul_in_path_error();
    // A folder opens only with backup semantics; flushing it needs write access.
    Handle handle(::CreateFileW(system_path(folder).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return last_error_code();
    if (::FlushFileBuffers(handle.get())) return {};
    // File systems that cannot flush a folder (FAT on older systems) keep
    // their entries with the files' own flushes.
    const DWORD error = ::GetLastError();
    // Any other error comes back as a system_category code.
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) return {};
    return {static_cast<int>(error), std::system_category()};
  }

  // Compares volume serial numbers. If either path cannot be opened or queried, the result is
  // false, so unknown paths never count as the same volume.
  bool same_volume(const std::filesystem::path& a, const std::filesystem::path& b) override {
    auto serial = [](const std::filesystem::path& path) -> std::optional<DWORD> {
      Handle handle(::CreateFileW(system_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      BY_HANDLE_FILE_INFORMATION info{};
      if (!handle || !::GetFileInformationByHandle(handle.get(), &info)) return std::nullopt;
      return info.dwVolumeSerialNumber;
    };
    // Each path needs its own handle, opened with backup semantics so that folders open too.
    auto first = serial(a), second = serial(b);
    return first && second && *first == *second;
  }

  // Gives the lowercased name of the file system on the folder's volume, such as "ntfs" for
  // "NTFS". It gives an empty string when any step fails or the name is not ASCII.
  std::string filesystem_type(const std::filesystem::path& folder) override {
    std::error_code error;
    std::wstring absolute = std::filesystem::absolute(folder, error).wstring();
    if (error) return {};
    absolute = system_path(absolute).wstring();
    std::wstring root(MAX_PATH + 1, L'\0');
    if (!::GetVolumePathNameW(absolute.c_str(), root.data(), static_cast<DWORD>(root.size()))) return {};
    wchar_t name[MAX_PATH + 1] = {};
    if (!::GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH + 1)) return {};
    std::string type;
    for (const wchar_t* c = name; *c; ++c) {
      if (*c > 0x7F) return {};  // the system's names are ASCII
      type += lower_ascii(static_cast<char>(*c));
    }
    return type;
  }

  bool hidden_or_system(const std::filesystem::directory_entry& entry) override {
    // If the attributes cannot be read, the result is false rather than an error.
    DWORD attributes = ::GetFileAttributesW(system_path(entry.path()).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
  }
};

}  // namespace

// Paths shorter than the old limit pass through unchanged. Longer ones are made absolute, because
// the extended-length form takes only absolute paths, and then prefixed. If absolute() fails, the
// path is returned as it was.
std::filesystem::path system_path(const std::filesystem::path& path) {
  if (path.native().size() < win32::kOldPathLimit) return path;
  std::error_code error;
  const std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, error);
  if (error) return path;
  return win32::extended_length_path(absolute.native());
}

// A single stateless instance, built on the first call under the language's rules for
// function-local statics.
FileIo& native_file_io() {
  static Win32FileIo io;
  return io;
}

}  // namespace orv::platform
