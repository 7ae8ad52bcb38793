/*
 * Parses minisign public keys and signatures and checks update packages against them with
 * libsodium's Ed25519. Either file may arrive as its text or as base64 of that text; file_text
 * normalises both before the lines are split and decoded. Verification first checks that the key
 * ids match and that the global signature covers the signature bytes plus the trusted comment. It
 * then checks the package: legacy signatures sign its raw bytes, and prehashed ones sign its
 * 64-byte BLAKE2b digest, computed in one call for bytes or streamed in chunks for a file.
 */
#include "updater/minisign.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

namespace orv::platform::minisign {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
// A decoded key has two algorithm bytes, an eight-byte key id and a 32-byte Ed25519 public key, 42
// bytes in all; a signature has 74, ending in a 64-byte signature.
constexpr size_t kKeyBytes = 2 + 8 + 32;
constexpr size_t kSignatureBytes = 2 + 8 + 64;

void ensure_sodium() {
  // A function-local static runs sodium_init once, even when several threads call first.
  static const int initialised = sodium_init();
  (void)initialised;  // 1 when already done; a failure shows in every check below
}

std::string_view trim_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// Lines are split on '\n' only, so a '\r' stays on each line until trimmed; trailing blank lines
// are dropped, so "a\nb\n\n" gives two lines.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && trim_line(lines.back()).empty()) lines.pop_back();
  return lines;
}

std::optional<std::vector<uint8_t>> from_base64(std::string_view text) {
  ensure_sodium();
  // Base64 gives at most 3 bytes per 4 characters, and the extra 3 bytes leave room for a final
  // partial group; a 56-character key line gets 45 bytes and decodes to 42.
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  size_t length = 0;
  const char* end = nullptr;
  // The decode must consume the whole input with no ignored characters, so stray text after valid
  // base64 is rejected.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

// A file's text, or the base64 of it: the comment line tells them apart.
std::optional<std::string> file_text(std::string_view text) {
  text = trim_line(text);
  if (text.starts_with(kUntrusted)) return std::string(text);
  // Whitespace and line breaks are removed first, so a wrapped base64 block decodes as one string.
  std::string compact;
  for (char c : text)
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') compact.push_back(c);
  auto decoded = from_base64(compact);
  if (!decoded) return std::nullopt;
  std::string out(decoded->begin(), decoded->end());
  // Decoded bytes count only when they are themselves a minisign file that starts with the
  // untrusted comment line.
  if (!trim_line(out).starts_with(kUntrusted)) return std::nullopt;
  return out;
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  std::string out;
  // Bytes print from last to first in uppercase hex, so a key id of 01 02 03 04 05 06 07 08 shows
  // as 0807060504030201.
  for (size_t i = id.size(); i-- > 0;) out += fmt::format("{:02X}", id[i]);
  return out;
}

Result<PublicKey> parse_public_key(std::string_view text) {
  const std::string bad = "the update public key is not a minisign public key";
  auto file = file_text(text);
  if (!file) return fail(bad);
  const auto lines = split_lines(*file);
  if (lines.size() != 2) return fail(bad);
  auto raw = from_base64(trim_line(lines[1]));
  if (!raw || raw->size() != kKeyBytes || (*raw)[0] != 'E' || (*raw)[1] != 'd') return fail(bad);
  PublicKey key;
  std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw->begin() + 10, 32, key.key.begin());
  return key;
}

Result<Signature> parse_signature(std::string_view text) {
  if (trim_line(text).empty()) return fail("the update has no signature");
  const std::string bad = "the update signature is not a minisign signature";
  const std::string incomplete = "the update signature is incomplete";
  auto file = file_text(text);
  if (!file) return fail(bad);
  const auto lines = split_lines(*file);
  // More than four lines is malformed, while fewer means a truncated file, so the two get
  // different messages; short and long decoded fields below are split the same way.
  if (lines.size() > 4) return fail(bad);

  Signature signature;
  if (lines.size() < 2) return fail(incomplete);
  auto raw = from_base64(trim_line(lines[1]));
  if (!raw) return fail(bad);
  if (raw->size() < kSignatureBytes) return fail(incomplete);
  if (raw->size() > kSignatureBytes) return fail(bad);
  if ((*raw)[0] == 'E' && (*raw)[1] == 'd')
    signature.algorithm = SignatureAlgorithm::Legacy;
  else if ((*raw)[0] == 'E' && (*raw)[1] == 'D')
    signature.algorithm = SignatureAlgorithm::Prehashed;
  else
    return fail("the update signature uses an unknown algorithm");
  std::copy_n(raw->begin() + 2, 8, signature.key_id.begin());
  std::copy_n(raw->begin() + 10, 64, signature.signature.begin());

  if (lines.size() < 4) return fail(incomplete);
  std::string_view trusted = lines[2];
  // Only a '\r' is removed here: the rest of the line, trailing spaces included, is what the
  // global signature covers, so it is kept verbatim.
  if (!trusted.empty() && trusted.back() == '\r') trusted.remove_suffix(1);
  if (!trusted.starts_with(kTrusted)) return fail(bad);
  signature.trusted_comment = std::string(trusted.substr(kTrusted.size()));
  auto global = from_base64(trim_line(lines[3]));
  if (!global) return fail(bad);
  if (global->size() < 64) return fail(incomplete);
  if (global->size() > 64) return fail(bad);
  std::copy_n(global->begin(), 64, signature.global_signature.begin());
  return signature;
}

namespace {

Status check_key_and_comment(const PublicKey& key, const Signature& signature) {
  ensure_sodium();
  if (signature.key_id != key.key_id)
    return fail(fmt::format("the update is signed with another key ({}; the built-in key is {})",
                            key_id_text(signature.key_id), key_id_text(key.key_id)));
  // The global signature covers the 64 signature bytes followed by the trusted comment, so neither
  // can be changed alone.
  std::vector<uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0)
    return fail("the update signature's trusted comment does not verify");
  return {};
}

Status check_message(const PublicKey& key, const Signature& signature, const uint8_t* message, size_t size) {
  if (crypto_sign_verify_detached(signature.signature.data(), message, size, key.key.data()) != 0)
    return fail("the update package does not match its signature");
  return {};
}

}  // namespace

Status verify_bytes(const PublicKey& key, const Signature& signature, std::string_view bytes) {
  if (auto checked = check_key_and_comment(key, signature); !checked) return checked;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (signature.algorithm == SignatureAlgorithm::Legacy) return check_message(key, signature, data, bytes.size());
  // The prehashed form signs an unkeyed BLAKE2b digest of crypto_generichash_BYTES_MAX (64) bytes,
  // not the data itself.
  std::array<uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(), data, bytes.size(), nullptr, 0);
  return check_message(key, signature, digest.data(), digest.size());
}

Status verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& path) {
  if (auto checked = check_key_and_comment(key, signature); !checked) return checked;
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(fmt::format("cannot read the update package {}", path.string()));
  std::vector<char> buffer(256 * 1024);
  if (signature.algorithm == SignatureAlgorithm::Legacy) {
    // The legacy form signs the whole file at once; the download's size bound keeps this in check.
    std::string whole;
    // read fails on the short last chunk, but gcount is still above 0, so that chunk is kept; the
    // next read returns 0 bytes and ends the loop.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
      whole.append(buffer.data(), static_cast<size_t>(in.gcount()));
    // End of file also sets failbit, so only badbit marks a real read error.
    if (in.bad()) return fail(fmt::format("cannot read the update package {}", path.string()));
    return check_message(key, signature, reinterpret_cast<const uint8_t*>(whole.data()), whole.size());
  }
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
    crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(buffer.data()),
                              static_cast<unsigned long long>(in.gcount()));
  if (in.bad()) return fail(fmt::format("cannot read the update package {}", path.string()));
  std::array<uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return check_message(key, signature, digest.data(), digest.size());
}

}  // namespace orv::platform::minisign
