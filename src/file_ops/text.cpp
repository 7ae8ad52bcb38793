/*
 * Text helpers over raw bytes: the operating system's error text for messages, a hand-written
 * UTF-8 validator shared by validation and lossy repair, and a decoder used by white-space
 * trimming. sequence_length is the single rule for well-formedness. is_valid_utf8 walks it to the
 * end, and utf8_lossy walks it and splices in U+FFFD wherever it fails. decode_utf8_at and
 * last_code_point_start assume valid input and serve trim_white_space, which strips from the front
 * first, then from the back.
 */
#include "file_ops/text.hpp"

#include <fmt/format.h>

#include "platform/disk_errors.hpp"

namespace orv::file_ops {

std::string os_error_text(const std::error_code& error) {
  if (auto description = platform::disk_error_description(error))
    return fmt::format("{} (os error {})", *description, error.value());
  // Platform messages can end in a line break or spaces, so these are stripped and the code in
  // parentheses follows the text directly.
  std::string message = error.message();
  while (!message.empty() && (message.back() == ' ' || message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '\t'))
    message.pop_back();
  return fmt::format("{} (os error {})", message, error.value());
}

namespace {

// Length of the well-formed UTF-8 sequence at `i`, or 0 when it is ill-formed.
size_t sequence_length(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // These bounds reject overlong forms (after E0 and F0) and code points above U+10FFFF (after
    // F4).
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    size_t n = sequence_length(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Well-formed stretches are copied whole: names and paths are nearly
  // always well-formed throughout.
  size_t copied = 0;
  for (size_t i = 0; i < bytes.size();) {
    size_t n = sequence_length(bytes, i);
    if (n != 0) {
      i += n;
      continue;
    }
    // An ill-formed position replaces one byte and scanning resumes at the next, so a truncated E2
    // 82 at the end yields two replacement characters.
    out.append(bytes.substr(copied, i - copied));
    out += "\xEF\xBF\xBD";
    copied = ++i;
  }
  out.append(bytes.substr(copied));
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::pair<char32_t, size_t> decode_utf8_at(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = b(i);
  if (lead < 0x80) return {lead, 1};
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (i + length > s.size()) return {0xFFFD, 1};
  // The mask keeps the lead byte's payload bits: for C3 A9 the lead gives 0x03, then (0x03 << 6) |
  // 0x29 = 0xE9.
  char32_t c = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) c = (c << 6) | (b(i + k) & 0x3F);
  return {c, length};
}

size_t last_code_point_start(std::string_view s) {
  // Steps back over continuation bytes (10xxxxxx), so the text must be non-empty.
  size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

std::string_view trim_white_space(std::string_view s) {
  while (!s.empty()) {
    auto [c, n] = decode_utf8_at(s, 0);
    if (!is_white_space(c)) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    size_t start = last_code_point_start(s);
    if (!is_white_space(decode_utf8_at(s, start).first)) break;
    s = s.substr(0, start);
  }
  return s;
}

}  // namespace orv::file_ops
