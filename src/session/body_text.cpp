/*
 * Decodes a response body into UTF-8. decode_body_text lets a byte-order mark decide and strips
 * it; otherwise it asks encoding_from_content_type for the charset. It then hands the bytes to one
 * of three private decoders, each appending code points through utf8::append. No decoder fails:
 * bad input becomes U+FFFD.
 */
#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "session/body_text.hpp"

#include <array>
#include <cstdint>

namespace orv::session {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// UTF-8 with each maximal ill-formed subpart replaced by one U+FFFD.
std::string decode_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  const auto at = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
  while (i < bytes.size()) {
    const uint8_t lead = at(i);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    size_t need = 0;
    // Bounds for the next continuation byte; the lead byte narrows them below for the first
    // continuation only.
    uint8_t low = 0x80, high = 0xBF;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2, cp = lead & 0x0F;
      // E0 and F0 need a higher second byte (A0, 90) to exclude overlong forms; ED and F4 need a
      // lower one (9F, 8F) to exclude surrogates and anything above U+10FFFF.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3, cp = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      // Lead bytes C0, C1 and F5 to FF, and stray continuation bytes 80 to BF, each become one
      // U+FFFD.
      utf8::append(out, kReplacement);
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k <= need; ++k) {
      // Running off the end counts as an ill-formed subpart, like a byte out of range.
      if (i + k >= bytes.size()) break;
      const uint8_t next = at(i + k);
      if (next < low || next > high) break;
      low = 0x80, high = 0xBF;
      cp = (cp << 6) | (next & 0x3F);
    }
    // For E2 82 41 the loop stops at k = 2 on 41, so E2 82 become one U+FFFD and 41 is decoded as
    // 'A' on the next pass.
    if (k <= need) {
      utf8::append(out, kReplacement);
      i += k;  // the valid prefix is consumed with the replacement
      continue;
    }
    utf8::append(out, cp);
    i += need + 1;
  }
  return out;
}

std::string decode_utf16(std::string_view bytes, bool little_endian) {
  std::string out;
  const auto unit_at = [&](size_t k) {
    const auto a = static_cast<uint8_t>(bytes[k]), b = static_cast<uint8_t>(bytes[k + 1]);
    return static_cast<uint16_t>(little_endian ? (a | (b << 8)) : ((a << 8) | b));
  };
  size_t k = 0;
  for (; k + 1 < bytes.size(); k += 2) {
    const uint16_t unit = unit_at(k);
    // A high surrogate is paired only when a whole unit follows it; otherwise it falls through to
    // the replacement below.
    if (unit >= 0xD800 && unit <= 0xDBFF && k + 3 < bytes.size()) {
      const uint16_t next = unit_at(k + 2);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        utf8::append(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (next - 0xDC00));
        k += 2;
        continue;
      }
    }
    // A lone surrogate becomes U+FFFD; after an unmatched high surrogate the next unit is examined
    // afresh on the following pass.
    utf8::append(out, (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacement : unit);
  }
  if (k < bytes.size()) utf8::append(out, kReplacement);  // a lone trailing byte
  return out;
}

// windows-1252's 0x80-0x9F; the rest maps to the same code point.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string decode_windows1252(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    // Outside 80 to 9F the byte is its own code point, so E9 becomes U+00E9.
    utf8::append(out, (b >= 0x80 && b <= 0x9F) ? kWindows1252High[b - 0x80] : b);
  }
  return out;
}

}  // namespace

// Only parameters after the first ';' are read, so the media type is never taken for one. The
// first charset parameter decides even when its label is unknown; later ones are not consulted.
BodyEncoding encoding_from_content_type(std::string_view content_type) {
  size_t start = content_type.find(';');
  while (start != std::string_view::npos) {
    const size_t end = content_type.find(';', start + 1);
    std::string_view parameter = content_type.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
    start = end;
    const size_t equals = parameter.find('=');
    if (equals == std::string_view::npos || lower_ascii(trim(parameter.substr(0, equals))) != "charset") continue;
    std::string_view value = trim(parameter.substr(equals + 1));
    // For application/json; Charset="UTF-16BE" the name matches after lowercasing, the quotes are
    // dropped and the label is utf-16be.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    const std::string label = lower_ascii(trim(value));
    if (label == "utf-16le" || label == "utf-16") return BodyEncoding::Utf16Le;
    if (label == "utf-16be") return BodyEncoding::Utf16Be;
    for (const char* alias : {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1", "iso_8859-1",
                              "latin1", "l1", "us-ascii", "ascii", "cp819", "ibm819", "iso-ir-100"})
      if (label == alias) return BodyEncoding::Windows1252;
    return BodyEncoding::Utf8;
  }
  return BodyEncoding::Utf8;
}

std::string decode_body_text(std::string_view body, std::string_view content_type) {
  // A byte-order mark overrides any charset in Content-Type and is not passed on as text.
  if (body.starts_with("\xEF\xBB\xBF")) return decode_utf8(body.substr(3));
  if (body.starts_with("\xFF\xFE")) return decode_utf16(body.substr(2), true);
  if (body.starts_with("\xFE\xFF")) return decode_utf16(body.substr(2), false);
  switch (encoding_from_content_type(content_type)) {
    case BodyEncoding::Utf16Le: return decode_utf16(body, true);
    case BodyEncoding::Utf16Be: return decode_utf16(body, false);
    case BodyEncoding::Windows1252: return decode_windows1252(body);
    case BodyEncoding::Utf8: break;
  }
  return decode_utf8(body);
}

}  // namespace orv::session
