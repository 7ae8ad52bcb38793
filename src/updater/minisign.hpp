// Minisign signatures over Ed25519 (libsodium): the public-key file, the
// signature file and the check of a file's bytes against both.
//
//   public key file:  "untrusted comment: ..." \n base64("Ed" | key id (8) | key (32))
//   signature file:   "untrusted comment: ..." \n base64(alg (2) | key id (8) | signature (64)) \n
//                     "trusted comment: <text>" \n base64(signature over signature (64) | <text>)
//
// alg "Ed" signs the file itself (the legacy form), "ED" its BLAKE2b-512 digest
// (the pre-hashed form minisign writes by default).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/core_types.hpp"

namespace orv::platform::minisign {

using KeyId = std::array<uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<uint8_t, 32> key{};
};

enum class SignatureAlgorithm { Legacy, Prehashed };

struct Signature {
  SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed;
  KeyId key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<uint8_t, 64> global_signature{};
};

// Key ids are shown as minisign shows them: 16 upper-case hex digits of the
// little-endian number.
std::string key_id_text(const KeyId& id);

// The text of a public-key file (two lines), or the base64 of that text as
// the build carries it.
Result<PublicKey> parse_public_key(std::string_view text);

// The text of a signature file (four lines), or the base64 of that text as an
// update feed carries it.
Result<Signature> parse_signature(std::string_view text);

// Checks `signature` over the file at `path` (read in chunks) or over bytes.
Status verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& path);
Status verify_bytes(const PublicKey& key, const Signature& signature, std::string_view bytes);

}  // namespace orv::platform::minisign
