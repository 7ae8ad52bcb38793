/*
 * Converts tokens between UTF-8 and the UTF-16LE blob form, then reads, writes and deletes them
 * through a platform credential store. Each operation first checks the entry's names against the
 * size limits, then converts and calls the store, and zeroes every buffer that held the token once
 * it is done. Store errors are sorted by kind: a store that cannot be reached gets the "Keychain
 * erişilemedi" prefix, and any other failure gets a prefix for the operation. read_token is
 * read_token_answered with every error turned into none.
 */
#include "base/utf8.hpp"
#include "session/token_store.hpp"

#include <fmt/format.h>
#include <sodium.h>

namespace orv::session {

namespace {

// Decodes one UTF-8 sequence at `text[i]`, advancing `i`; none when malformed
// (overlong forms, surrogates and values above U+10FFFF included).
std::optional<char32_t> next_code_point(std::string_view text, size_t& i) {
  // Bytes are read as unsigned so the masks below compare byte values, not sign-extended chars.
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  size_t extra = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    // For "é" (C3 A9) the lead C3 takes one continuation byte. The value starts at 0x03 and
    // becomes (0x03 << 6) | 0x29 = 0xE9. The minimum 0x80 refuses the overlong C0 80, which would
    // decode to 0.
    extra = 1, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, value = lead & 0x07, minimum = 0x10000;
  } else {
    // A continuation byte (10xxxxxx) in lead position, or a byte from F8 up, starts no sequence.
    return std::nullopt;
  }
  // The last continuation byte sits at i + extra, so that must be a valid index; a sequence cut
  // off by the end of the text is malformed.
  if (i + extra >= text.size()) return std::nullopt;
  for (size_t k = 1; k <= extra; ++k) {
    const uint8_t continuation = byte(i + k);
    if ((continuation & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (continuation & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  // i moves only after the whole sequence is accepted, so a failure leaves it at the lead byte.
  i += extra + 1;
  return value;
}


// Low byte first, the little-endian order of the stored blob.
void push_unit(std::vector<uint8_t>& out, uint16_t unit) {
  out.push_back(static_cast<uint8_t>(unit & 0xFF));
  out.push_back(static_cast<uint8_t>(unit >> 8));
}

// The entry's names as the Credential Manager checks them when the entry is
// opened: the target is "{user}.{service}".
Status check_entry_names(std::string_view service, std::string_view user) {
  // The 1 is the dot between the names: user auth_token (10 bytes) and a 20-byte service give 31.
  const size_t target = user.size() + 1 + service.size();
  if (user.size() > kMaxUserNameBytes) return fail("the user name is too long");
  if (target > kMaxTargetNameBytes) return fail("the target name is too long");
  return {};
}

std::string describe(const platform::CredentialError& error) { return error.message; }

}  // namespace

std::optional<std::vector<uint8_t>> utf8_to_utf16le(std::string_view text) {
  std::vector<uint8_t> out;
  // Each UTF-8 sequence yields at most twice its length in bytes (one byte gives two, four give
  // four), so the buffer is never reallocated while it fills.
  out.reserve(text.size() * 2);
  size_t i = 0;
  while (i < text.size()) {
    auto cp = next_code_point(text, i);
    if (!cp) {
      // The partial output already holds part of the token, so it is zeroed before being dropped.
      wipe(out);
      return std::nullopt;
    }
    if (*cp < 0x10000) {
      push_unit(out, static_cast<uint16_t>(*cp));
    } else {
      // Above U+FFFF, the 20 bits left after subtracting 0x10000 are split over two surrogates.
      // U+1F600 gives v = 0xF600, high 0xD800 + 0x3D = 0xD83D, low 0xDC00 + 0x200 = 0xDE00.
      const char32_t v = *cp - 0x10000;
      push_unit(out, static_cast<uint16_t>(0xD800 + (v >> 10)));
      push_unit(out, static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
    }
  }
  return out;
}

std::optional<std::string> utf16le_to_utf8(const std::vector<uint8_t>& blob) {
  // Each code unit is two bytes, so an odd length cannot be UTF-16LE.
  if (blob.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(blob.size() / 2);
  const auto unit_at = [&](size_t k) { return static_cast<uint16_t>(blob[k] | (blob[k + 1] << 8)); };
  for (size_t k = 0; k < blob.size(); k += 2) {
    const uint16_t unit = unit_at(k);
    char32_t cp = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate needs a low one in the next unit. Because the size is even, k + 2 < size
      // also puts that unit's second byte in range.
      if (k + 2 >= blob.size()) {
        wipe(out);
        return std::nullopt;
      }
      const uint16_t low = unit_at(k + 2);
      if (low < 0xDC00 || low > 0xDFFF) {
        wipe(out);
        return std::nullopt;
      }
      // Reverses the pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
      // Together with the loop's own step, this skips both units of the pair.
      k += 2;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      wipe(out);
      return std::nullopt;
    }
    utf8::append(out, cp);
  }
  return out;
}

void wipe(std::string& secret) {
  // sodium_memzero zeroes in a way the compiler does not remove as a dead store, even though the
  // buffer is cleared right after.
  if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

void wipe(std::vector<uint8_t>& secret) {
  if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

Result<std::optional<std::string>> read_token_answered(platform::CredentialStore* store, std::string_view service,
                                                       std::string_view user) {
  // A missing store or over-long names count as no token, not as an error.
  if (!store || !check_entry_names(service, user)) return std::optional<std::string>();
  auto blob = store->read(std::string(service), std::string(user));
  if (!blob) {
    // Only a store that did not answer is an error; every other read failure, a missing entry
    // among them, reads as no token.
    if (blob.error().kind == platform::CredentialErrorKind::NoAnswer)
      return fail(fmt::format("Keychain erişilemedi: {}", describe(blob.error())));
    return std::optional<std::string>();
  }
  auto token = utf16le_to_utf8(*blob);
  // The raw blob is zeroed whether or not it converted. A blob that is not valid UTF-16LE also
  // reads as no token.
  wipe(*blob);
  return token;
}

std::optional<std::string> read_token(platform::CredentialStore* store, std::string_view service,
                                      std::string_view user) {
  auto token = read_token_answered(store, service, user);
  // Any error becomes none; otherwise the inner optional is passed on as it is.
  if (!token) return std::nullopt;
  return std::move(*token);
}

Status store_token(platform::CredentialStore* store, std::string_view service, std::string_view user,
                   std::string_view token) {
  if (!store) return fail("Keychain erişilemedi: no credential store is available");
  if (auto names = check_entry_names(service, user); !names)
    return fail(fmt::format("Keychain erişilemedi: {}", names.error()));
  auto blob = utf8_to_utf16le(token);
  if (!blob) return fail("Token kaydedilemedi: the token is not valid UTF-8");
  // 2560 bytes is 1280 code units, so 1280 characters below U+10000 fit but 1281 do not.
  if (blob->size() > kMaxCredentialBlobBytes) {
    // The size is taken first because wipe clears the buffer.
    const size_t size = blob->size();
    wipe(*blob);
    return fail(fmt::format("Token kaydedilemedi: the credential blob of {} bytes exceeds the limit of {} bytes",
                            size, kMaxCredentialBlobBytes));
  }
  auto written = store->write(std::string(service), std::string(user), *blob);
  // The blob is zeroed after the write whatever its outcome.
  wipe(*blob);
  if (!written) {
    const auto& error = written.error();
    // Unavailable and NoAnswer mean the store itself could not be reached; any other kind is a
    // failed write.
    if (error.kind == platform::CredentialErrorKind::Unavailable || error.kind == platform::CredentialErrorKind::NoAnswer)
      return fail(fmt::format("Keychain erişilemedi: {}", describe(error)));
    return fail(fmt::format("Token kaydedilemedi: {}", describe(error)));
  }
  return {};
}

Status delete_token(platform::CredentialStore* store, std::string_view service, std::string_view user) {
  if (!store) return fail("Keychain erişilemedi: no credential store is available");
  if (auto names = check_entry_names(service, user); !names)
    return fail(fmt::format("Keychain erişilemedi: {}", names.error()));
  auto removed = store->remove(std::string(service), std::string(user));
  if (removed) return {};
  const auto& error = removed.error();
  // NotFound makes a repeated delete succeed. Other, and any kind not listed, falls through to the
  // deletion failure below.
  switch (error.kind) {
    case platform::CredentialErrorKind::NotFound:
      return {};
    case platform::CredentialErrorKind::Unavailable:
    case platform::CredentialErrorKind::NoAnswer:
      return fail(fmt::format("Keychain erişilemedi: {}", describe(error)));
    case platform::CredentialErrorKind::Other:
      break;
  }
  return fail(fmt::format("Token silinemedi: {}", describe(error)));
}

}  // namespace orv::session
