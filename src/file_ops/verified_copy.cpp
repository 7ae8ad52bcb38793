/*
 * Copies a file chunk by chunk while hashing it with XXH3-64, and re-reads files to hash them for
 * verification. stream_copy and file_digest both seed the hash with 0 and feed it the same bytes
 * in order, so a copy's digest equals the digest of an intact re-read of its destination. The copy
 * records the source's identity before reading, and source_changed compares a later identity
 * against it before a move deletes anything. Error messages come from a CopyMessages table, each
 * filled with the name and the system's error text.
 */
#include "file_ops/verified_copy.hpp"

#include <memory>
#include <vector>

#include <fmt/format.h>
#include <xxhash.h>

#include "file_ops/text.hpp"

namespace orv::file_ops {

namespace {

struct StateDeleter {
  void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};
using DigestState = std::unique_ptr<XXH3_state_t, StateDeleter>;

// A failed creation surfaces as bad_alloc rather than letting a null state reach the hash calls.
DigestState new_digest_state() {
  DigestState state(XXH3_createState());
  if (!state) throw std::bad_alloc();
  XXH3_64bits_reset_withSeed(state.get(), 0);
  return state;
}

std::string format_message(const char* text, const std::string& name, const std::error_code& error) {
  // The template is picked at run time, so fmt::runtime skips compile-time checking; every
  // template takes the name, then the system text.
  return fmt::format(fmt::runtime(text), name, os_error_text(error));
}

}  // namespace

const CopyMessages MEDIA_COPY_MESSAGES{
    "Kaynak dosya açılamadı ({}): {}", "Hedef dosya oluşturulamadı ({}): {}", "Okuma hatası ({}): {}",
    "Yazma hatası ({}): {}", "Disk senkronizasyon hatası ({}): {}"};
const CopyMessages SIDECAR_COPY_MESSAGES{
    "Sidecar okunamadı ({}): {}", "Sidecar oluşturulamadı ({}): {}", "Sidecar okuma hatası ({}): {}",
    "Sidecar yazılamadı ({}): {}", "Sidecar senkronizasyon hatası ({}): {}"};

// Zero-padded to 16 digits: a digest of 0xAB gives 00000000000000ab.
std::string digest_hex(Digest digest) { return fmt::format("{:016x}", digest); }

std::expected<StreamCopy, StreamCopyFailure> stream_copy(platform::FileIo& io, const std::filesystem::path& source,
                                                         const std::filesystem::path& dest, const std::string& name,
                                                         const CopyMessages& messages, platform::ReadCache source_cache,
                                                         const std::function<bool()>& cancelled,
                                                         const std::function<void(size_t)>& after_chunk) {
  auto input = io.open_read(source, source_cache);
  // Failures up to creation report dest_created false, since nothing exists at the destination
  // yet.
  if (!input) return std::unexpected(StreamCopyFailure{format_message(messages.open_failed, name, input.error()), false});
  auto identity = (*input)->identity();
  if (!identity)
    return std::unexpected(StreamCopyFailure{format_message(messages.read_failed, name, identity.error()), false});
  auto output = io.create(dest);
  if (!output)
    return std::unexpected(StreamCopyFailure{format_message(messages.create_failed, name, output.error()), false});

  // From here on the destination exists, so every failure, cancellation included, reports it as
  // created.
  auto failure = [](std::string message) { return std::unexpected(StreamCopyFailure{std::move(message), true}); };
  // Left uninitialised: only the pages a read fills are ever touched, which
  // matters on cards of many small files.
  auto storage = std::make_unique_for_overwrite<std::byte[]>(COPY_CHUNK);
  std::span<std::byte> buffer(storage.get(), COPY_CHUNK);
  DigestState state = new_digest_state();
  StreamCopy copy;
  uint64_t written_back = 0;
  copy.source_from_medium = (*input)->reads_from_medium();
  copy.source_identity = *identity;
  if (cancelled()) return failure(CANCELLED_MESSAGE);
  for (;;) {
    auto got = (*input)->read(buffer);
    if (!got) return failure(format_message(messages.read_failed, name, got.error()));
    if (*got == 0) break;
    std::span<const std::byte> chunk(buffer.data(), *got);
    if (auto error = (*output)->write_all(chunk)) return failure(format_message(messages.write_failed, name, error));
    // The digest covers only bytes already handed to the writer.
    XXH3_64bits_update(state.get(), chunk.data(), chunk.size());
    copy.bytes_read += *got;
    // The disk writes what the copy has written while the card is read on,
    // so the flush at the end waits for the last stretch only.
    if (copy.bytes_read - written_back >= WRITEBACK_STRIDE) {
      (*output)->start_writeback();
      // With an 8 MiB stride and full 1 MiB chunks, writeback starts after the 8th chunk (8388608
      // bytes), then after the 16th, and so on.
      written_back = copy.bytes_read;
    }
    // The callback runs before the cancel check, so a cancelled copy still counts its last chunk.
    if (after_chunk) after_chunk(*got);
    if (cancelled()) return failure(CANCELLED_MESSAGE);
  }
  if (auto error = (*output)->sync()) return failure(format_message(messages.sync_failed, name, error));
  copy.digest = XXH3_64bits_digest(state.get());
  return copy;
}

platform::IoResult<bool> source_changed(platform::FileIo& io, const std::filesystem::path& path,
                                        const platform::FileIdentity& read) {
  auto now = io.file_identity(path);
  if (!now) return std::unexpected(now.error());
  // Any difference counts as a change; an unreadable path yields its error, not false.
  return *now != read;
}

Result<MediumDigest> file_digest(platform::FileIo& io, const std::filesystem::path& path, const std::string& name) {
  // FromMedium asks the platform to bypass its cache, and reads_from_medium reports afterwards
  // whether it could.
  auto input = io.open_read(path, platform::ReadCache::FromMedium);
  if (!input) return fail(format_message("Doğrulama okuma hatası ({}): {}", name, input.error()));
  auto storage = std::make_unique_for_overwrite<std::byte[]>(COPY_CHUNK);
  std::span<std::byte> buffer(storage.get(), COPY_CHUNK);
  DigestState state = new_digest_state();
  for (;;) {
    auto got = (*input)->read(buffer);
    if (!got) return fail(format_message("Doğrulama okuma hatası ({}): {}", name, got.error()));
    if (*got == 0) break;
    XXH3_64bits_update(state.get(), buffer.data(), *got);
  }
  return MediumDigest{XXH3_64bits_digest(state.get()), (*input)->reads_from_medium()};
}

std::string cache_note(const std::string& name) {
  return fmt::format(
      "Doğrulama okuması sistem önbelleğini aşamadı ({}): dosya, sistemin döndürdüğü veriyle doğrulandı; "
      "kaynak korundu",
      name);
}

}  // namespace orv::file_ops
