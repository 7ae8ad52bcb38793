// Keys and signatures made in the test with libsodium, written in minisign's
// file formats, so every case can be built from scratch.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sodium.h>

namespace orv::test {

// Sizes the string with sodium_base64_ENCODED_LEN, which counts the terminating NUL that
// sodium_bin2base64 writes, then trims that NUL. For example, 3 bytes give a 5-character buffer
// and 4 base64 characters. The original, padded alphabet is used.
inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// A fresh Ed25519 key pair plus a random 8-byte key ID. minisign puts the ID in both the
// public-key record and the signature record, so a verifier can tell which key signed.
struct TestKey {
  std::array<uint8_t, 8> id{};
  std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};

  static TestKey generate() {
    // Every libsodium call below needs sodium_init to succeed first. A failure aborts the process.
    if (sodium_init() < 0) std::abort();
    TestKey key;
    randombytes_buf(key.id.data(), key.id.size());
    crypto_sign_keypair(key.public_key.data(), key.secret_key.data());
    return key;
  }

  // The public-key file as minisign writes it.
  std::string public_key_file() const {
    // The record is the two-byte algorithm tag, the 8-byte ID and the 32-byte public key, 42 bytes
    // in all before base64.
    std::string raw = "Ed";
    raw.append(reinterpret_cast<const char*>(id.data()), id.size());
    raw.append(reinterpret_cast<const char*>(public_key.data()), public_key.size());
    return "untrusted comment: minisign public key\n" + base64(raw) + "\n";
  }
  // As the build setting carries it.
  std::string public_key_setting() const { return base64(public_key_file()); }

  // The signature file of `message`; `prehashed` is minisign's default form.
  std::string signature_file(std::string_view message, bool prehashed = true,
                             std::string_view trusted_comment = "timestamp:1700000000\tfile:package.tar.gz") const {
    std::array<uint8_t, crypto_sign_BYTES> signature{};
    // In the prehashed form, tagged "ED", the key signs the 64-byte BLAKE2b digest of the message
    // rather than the message itself. The "Ed" form signs the message bytes directly.
    if (prehashed) {
      std::array<uint8_t, crypto_generichash_BYTES_MAX> digest{};
      crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const uint8_t*>(message.data()),
                         message.size(), nullptr, 0);
      crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), secret_key.data());
    } else {
      crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const uint8_t*>(message.data()),
                           message.size(), secret_key.data());
    }
    std::string raw = prehashed ? "ED" : "Ed";
    raw.append(reinterpret_cast<const char*>(id.data()), id.size());
    raw.append(reinterpret_cast<const char*>(signature.data()), signature.size());

    // The global signature covers the first signature's 64 bytes followed by the trusted comment.
    // Changing either of them, or swapping the comment between files, makes this second check
    // fail.
    std::string global_message(reinterpret_cast<const char*>(signature.data()), signature.size());
    global_message.append(trusted_comment);
    std::array<uint8_t, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const uint8_t*>(global_message.data()),
                         global_message.size(), secret_key.data());
    // Four lines: the untrusted comment, base64 of tag, ID and signature (74 bytes), the trusted
    // comment as given, and base64 of the global signature.
    return "untrusted comment: signature from minisign secret key\n" + base64(raw) + "\ntrusted comment: " +
           std::string(trusted_comment) + "\n" +
           base64(std::string_view(reinterpret_cast<const char*>(global.data()), global.size())) + "\n";
  }
};

}  // namespace orv::test
