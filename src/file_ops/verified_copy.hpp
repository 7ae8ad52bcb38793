// Chunked copy with a streaming XXH3-64 digest, and the whole-file digest the
// verification reads use.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/core_types.hpp"
#include "platform/file_io.hpp"

namespace orv::file_ops {

inline constexpr size_t COPY_CHUNK = 1024 * 1024;
// A copy has the disk start writing its data each time this much more was
// written, rather than leaving all of it to the flush at its end.
inline constexpr uint64_t WRITEBACK_STRIDE = 8 * COPY_CHUNK;

using Digest = uint64_t;
// 16 lowercase hexadecimal digits.
std::string digest_hex(Digest digest);

// The messages of one kind of copy; each takes (name, system text).
struct CopyMessages {
  const char* open_failed;
  const char* create_failed;
  const char* read_failed;
  const char* write_failed;
  const char* sync_failed;
};
extern const CopyMessages MEDIA_COPY_MESSAGES;
extern const CopyMessages SIDECAR_COPY_MESSAGES;

inline constexpr const char* CANCELLED_MESSAGE = "İşlem iptal edildi";

struct StreamCopy {
  Digest digest = 0;
  uint64_t bytes_read = 0;
  // The source was read from its medium (see platform::InputFile).
  bool source_from_medium = true;
  // The source as it stood before its first byte was read; a move deletes it
  // only while its path still names this very version.
  platform::FileIdentity source_identity;
};

struct StreamCopyFailure {
  std::string message;
  bool dest_created = false;
};

// Copies `source` to `dest` (created or truncated) in 1 MiB chunks through one
// buffer, feeding the digest, asking `cancelled` before the first read and
// after each chunk, starting the disk's writeback every WRITEBACK_STRIDE
// bytes and flushing dest to the disk at the end. `after_chunk`
// sees the size of each chunk written.
std::expected<StreamCopy, StreamCopyFailure> stream_copy(platform::FileIo& io, const std::filesystem::path& source,
                                                         const std::filesystem::path& dest, const std::string& name,
                                                         const CopyMessages& messages, platform::ReadCache source_cache,
                                                         const std::function<bool()>& cancelled,
                                                         const std::function<void(size_t)>& after_chunk);

struct MediumDigest {
  Digest digest = 0;
  // False when a cache the platform cannot drop may have answered the reads.
  bool from_medium = true;
};

// Whether `path` names another version than the file that was read: another
// entry, length or time. The error when the path cannot be examined.
platform::IoResult<bool> source_changed(platform::FileIo& io, const std::filesystem::path& path,
                                        const platform::FileIdentity& read);

// Digest of a whole file read from the medium; "Doğrulama okuma hatası ({}): {}".
Result<MediumDigest> file_digest(platform::FileIo& io, const std::filesystem::path& path, const std::string& name);

// The note of a file whose verification read may have come from a cache.
std::string cache_note(const std::string& name);

}  // namespace orv::file_ops
