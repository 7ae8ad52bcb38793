/*
 * Parses URL strings into Url records and serializes them back, modelled on the URL Standard's
 * state machine and limited to ASCII domains. parse trims the input, then walks it one character
 * at a time through the State values. A state that leaves a character for the next state steps p
 * back, so the loop's ++p hands it on. Host text goes through parse_host (IPv6 literal, opaque
 * host, or domain with A-label check and IPv4 detection), and path segments are percent-encoded
 * and dot-resolved as each one ends. Url's accessors rebuild pathname, search, origin and href
 * from the fields parse fills; percent_decode and parse_form_urlencoded decode query text on their
 * own.
 */
#include "net/url.hpp"

#include <array>
#include <cstddef>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "platform/idna.hpp"

namespace orv::url {
namespace {

// Sentinel that the `at` lambdas return outside the input, so every parse gets one final
// end-of-input step.
constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Only called after is_hex has accepted c; OR-ing 0x20 folds 'A'-'F' to 'a'-'f', so 'B' gives 11.
int hex_value(int c) {
  if (is_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

// parse drops these ports from a URL as redundant; a scheme listed here, or "file", counts as
// special.
std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "file" || default_port(scheme).has_value();
}

// ---- percent-encode sets (every byte >= 0x7F is in all of them) ----
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// The sets nest: SpecialQuery adds the apostrophe to Query, Path adds ?, ^, `, { and } to Query,
// and Userinfo adds more to Path; Fragment stands apart. Bytes below 0x20 are also in every set.
bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
      return in_set(c, EncodeSet::Query) || c == '\'';
    case EncodeSet::Path:
      return in_set(c, EncodeSet::Query) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    case EncodeSet::Userinfo:
      return in_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= '^') || c == '|';
  }
  return false;
}

void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
  if (in_set(c, set)) {
    // Two upper-case hex digits, so a tab becomes "%09" and byte 0xE9 becomes "%E9".
    out += fmt::format("%{:02X}", c);
  } else {
    out += static_cast<char>(c);
  }
}

std::string encode(std::string_view text, EncodeSet set) {
  std::string out;
  for (char c : text) append_encoded(out, static_cast<unsigned char>(c), set);
  return out;
}

// ---- hosts ----
bool is_forbidden_host_char(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Adds control bytes, DEL and '%' to the host rules; a '%' left after decoding, as from "%zz",
// therefore refuses the domain.
bool is_forbidden_domain_char(unsigned char c) {
  return is_forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Always returns at least one part ("a..b." gives "a", "", "b", ""), so callers may take back()
// without checking.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// One dotted part: decimal, 0x-hex or 0-octal. Values beyond 2^32 are
// clamped, which the caller's range check then refuses.
std::optional<uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  // "0x" picks hex and a leading zero with more digits picks octal: "0x1F" is 31, "017" is 15,
  // "08" fails, "0" alone is decimal 0, and a bare "0x" leaves nothing to loop over and yields 0.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  uint64_t value = 0;
  for (char ch : part) {
    int digit;
    if (radix == 16 && is_hex(ch)) {
      digit = hex_value(ch);
    } else if (is_digit(ch) && ch - '0' < radix) {
      digit = ch - '0';
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    if (value > (uint64_t{1} << 40)) value = uint64_t{1} << 40;
  }
  return value;
}

// Decides whether a special host must be read as IPv4: one trailing empty label from a final dot
// is ignored, then the last label counts if it is all decimal digits or parses as a number, so
// "a.1" and "a.0x" do and "example.com." does not.
bool ends_in_a_number(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<uint32_t> parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (auto part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last number fills every byte the earlier ones did not take: with two numbers it must be
  // below 2^24, with four below 2^8.
  if (numbers.back() >= (uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<uint32_t>(address);
}

std::string serialize_ipv4(uint32_t address) {
  return fmt::format("{}.{}.{}.{}", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                     address & 0xFF);
}

// Reads the text between brackets into eight 16-bit pieces. `compress` records the piece index
// just after a "::", and the pieces read after it are moved to the end of the array once reading
// stops.
std::optional<std::array<uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<uint16_t, 8> address{};
  size_t piece = 0;
  std::optional<size_t> compress;
  size_t p = 0;
  auto at = [&](size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : kEof; };

  // A leading colon must be doubled; a lone one fails.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != kEof) {
    // More than eight pieces fail.
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    size_t length = 0;
    // At most four hex digits per piece; a fifth digit is neither ':' nor the end, so the checks
    // below refuse it.
    while (length < 4 && is_hex(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != kEof) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!is_digit(at(p))) return std::nullopt;
        while (is_digit(at(p))) {
          unsigned number = at(p) - '0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;  // no leading zeros
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    // A single trailing colon, as in "1:", fails.
    if (at(p) == ':') {
      ++p;
      if (at(p) == kEof) return std::nullopt;
    } else if (at(p) != kEof) {
      return std::nullopt;
    }
    address[piece++] = static_cast<uint16_t>(value);
  }
  // For "::1", compress is 1 and the 1 is read into piece 1; swaps is 1, so it is swapped with
  // piece 7, giving seven zeros then 1. Without "::", all eight pieces must have been read.
  if (compress) {
    size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces becomes "::".
  std::optional<size_t> compress;
  // Starting at 1 keeps a lone zero piece uncompressed, and only a strictly longer run replaces
  // the current one, so ties keep the first; 1,0,0,0,0,0,0,1 gives "1::1".
  size_t best = 1;
  for (size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best) {
      best = end - i;
      compress = i;
    }
    i = end;
  }
  std::string out;
  bool ignore_zero = false;
  for (size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    // At index 0 both colons are written here; elsewhere the previous piece already wrote one.
    // ignore_zero then skips the rest of the zero run.
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    out += fmt::format("{:x}", address[i]);
    if (i != 7) out += ':';
  }
  return out;
}

// Lower-case ASCII without an "xn--" label is its own ASCII form: only an
// A-label can make domain to ASCII change or refuse it.
bool has_a_label(std::string_view domain) {
  for (auto label : split_dots(domain))
    if (label.starts_with("xn--")) return true;
  return false;
}

// Brackets mean IPv6 and stay in the output. Non-special schemes get an opaque host in which only
// control and non-ASCII bytes are encoded; special schemes go through the domain steps below.
std::optional<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return "[" + serialize_ipv6(*address) + "]";
  }
  if (!special) {
    for (char c : input)
      if (is_forbidden_host_char(static_cast<unsigned char>(c))) return std::nullopt;
    return encode(input, EncodeSet::C0Control);
  }
  // Domain to ASCII, limited to ASCII input: lower-case it, then have the
  // "xn--" labels checked.
  std::string domain = lower_ascii(percent_decode(input));
  if (domain.empty()) return std::nullopt;
  for (char c : domain) {
    auto byte = static_cast<unsigned char>(c);
    // Bytes at or above 0x80 are refused, so only ASCII domains are accepted, even after
    // percent-decoding.
    if (byte >= 0x80 || is_forbidden_domain_char(byte)) return std::nullopt;
  }
  if (has_a_label(domain)) {
    auto checked = platform::domain_to_ascii(domain);
    if (!checked || checked->empty()) return std::nullopt;
    domain = std::move(*checked);
  }
  if (ends_in_a_number(domain)) {
    auto address = parse_ipv4(domain);
    if (!address) return std::nullopt;
    return serialize_ipv4(*address);
  }
  return domain;
}

// ---- path helpers ----
bool is_single_dot(std::string_view segment) {
  // The dot checks also accept "%2e" in either case, so "%2E" and ".%2E" count as dot segments.
  return segment == "." || lower_ascii(segment) == "%2e";
}

bool is_double_dot(std::string_view segment) {
  std::string s = lower_ascii(segment);
  return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

bool is_drive_letter(std::string_view text) {
  return text.size() == 2 && is_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_drive_letter(std::string_view text) { return is_drive_letter(text) && text[1] == ':'; }

// The letter must be followed by the end or by /, \, ? or #; "C:x" does not count.
bool starts_with_drive_letter(std::string_view text) {
  if (text.size() < 2 || !is_drive_letter(text.substr(0, 2))) return false;
  if (text.size() == 2) return true;
  char third = text[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// A file URL whose only segment is a normalized drive letter keeps it, so ".." cannot climb above
// "C:".
void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_normalized_drive_letter(url.path[0])) return;
  if (!url.path.empty()) url.path.pop_back();
}

std::string trim_and_strip(std::string_view input) {
  size_t start = 0;
  size_t end = input.size();
  while (start < end && static_cast<unsigned char>(input[start]) <= 0x20) ++start;
  while (end > start && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - start);
  for (size_t i = start; i < end; ++i)
    if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r') out += input[i];
  return out;
}

// Replaces every ill-formed UTF-8 sequence by U+FFFD (one per maximal
// subpart, as the Encoding Standard's decoder does).
std::string replace_invalid_utf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      out += static_cast<char>(b0);
      ++i;
      continue;
    }
    size_t needed;
    unsigned char lower_bound = 0x80, upper_bound = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      needed = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      needed = 2;
      // Only the first continuation byte is narrowed (E0 needs A0..BF, ED 80..9F, F0 90..BF, F4
      // 80..8F); later ones are reset to 80..BF below.
      if (b0 == 0xE0) lower_bound = 0xA0;
      if (b0 == 0xED) upper_bound = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      needed = 3;
      if (b0 == 0xF0) lower_bound = 0x90;
      if (b0 == 0xF4) upper_bound = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t j = i + 1;
    size_t seen = 0;
    while (seen < needed && j < bytes.size()) {
      auto b = static_cast<unsigned char>(bytes[j]);
      if (b < lower_bound || b > upper_bound) break;
      lower_bound = 0x80;
      upper_bound = 0xBF;
      ++j;
      ++seen;
    }
    // "\xE2\x82A": E2 needs two, 82 is accepted, 'A' stops the scan, so one U+FFFD replaces both
    // bytes and i resumes at 'A'. Lead bytes C0, C1 and F5..FF each get their own replacement
    // above.
    if (seen == needed) {
      out.append(bytes.substr(i, j - i));
    } else {
      out += kReplacement;
    }
    i = j;
  }
  return out;
}

// One value per step of parse; the current state alone decides what the character at p means.
enum class State {
  SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative,
  RelativeSlash, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host, Port,
  File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment,
};

void copy_authority(Url& url, const Url& base) {
  url.username = base.username;
  url.password = base.password;
  url.host = base.host;
  url.port = base.port;
}

}  // namespace

bool Url::is_special() const { return is_special_scheme(scheme); }

// Each segment gets a leading '/', so ["a", ""] gives "/a/" and an empty path gives ""; an opaque
// path is returned as stored.
std::string Url::pathname() const {
  if (opaque_path) return opaque;
  std::string out;
  for (const auto& segment : path) out += "/" + segment;
  return out;
}

// An absent query and an empty one both give "".
std::string Url::search() const { return query && !query->empty() ? "?" + *query : ""; }

std::string Url::origin() const {
  // A blob URL carries the origin of the page that made it, when that is a web page.
  if (scheme == "blob") {
    auto inner = parse(pathname());
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp") {
    std::string out = scheme + "://" + host.value_or("");
    if (port) out += fmt::format(":{}", *port);
    return out;
  }
  return "null";
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += fmt::format(":{}", *port);
  }
  // Keeps "web+demo:/.//not-a-host/" from reading back with a host.
  if (!host && !opaque_path && path.size() > 1 && path[0].empty()) out += "/.";
  out += pathname();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

// Returns nullopt on the first failure. Input without a scheme needs base. `special` and
// `slash_like` are taken from the scheme as it stood before each step.
std::optional<Url> parse(std::string_view raw_input, const Url* base) {
  const std::string input = trim_and_strip(raw_input);
  const auto n = static_cast<std::ptrdiff_t>(input.size());
  auto at = [&](std::ptrdiff_t i) -> int {
    return i >= 0 && i < n ? static_cast<unsigned char>(input[i]) : kEof;
  };
  auto remaining_starts_with = [&](std::ptrdiff_t p, char c) { return at(p + 1) == c; };

  Url url;
  State state = State::SchemeStart;
  std::string buffer;
  // at_sign_seen tracks a '@' in the authority, inside_brackets keeps ':' inside an IPv6 literal
  // from starting the port, and password_token_seen records that the first userinfo ':' has been
  // used.
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;

  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    const bool special = url.is_special();
    const bool slash_like = c == '/' || (special && c == '\\');

    switch (state) {
      case State::SchemeStart:
        if (is_alpha(c)) {
          buffer += lower(static_cast<char>(c));
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          // Stepping back lets NoScheme handle this same character.
          --p;
        }
        break;

      case State::Scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += lower(static_cast<char>(c));
        } else if (c == ':') {
          url.scheme = std::move(buffer);
          buffer.clear();
          if (url.scheme == "file") {
            state = State::File;
          } else if (url.is_special() && base && base->scheme == url.scheme) {
            state = State::SpecialRelativeOrAuthority;
          } else if (url.is_special()) {
            state = State::SpecialAuthoritySlashes;
          } else if (remaining_starts_with(p, '/')) {
            state = State::PathOrAuthority;
            ++p;
          } else {
            url.opaque_path = true;
            state = State::OpaquePath;
          }
        } else {
          buffer.clear();
          state = State::NoScheme;
          // Not a scheme after all; the loop's ++p restarts reading at 0 as relative input.
          p = -1;  // start over
        }
        break;

      case State::NoScheme:
        // Against an opaque-path base only fragment input such as "#x" is allowed; it keeps the
        // base's path and query and replaces the fragment.
        if (!base || (base->opaque_path && c != '#')) return std::nullopt;
        if (base->opaque_path) {
          url.scheme = base->scheme;
          url.opaque_path = true;
          url.opaque = base->opaque;
          url.query = base->query;
          url.fragment = "";
          state = State::Fragment;
        } else {
          state = base->scheme == "file" ? State::File : State::Relative;
          --p;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with(p, '/')) {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::Relative:
        url.scheme = base->scheme;
        // The scheme was just set, so speciality is checked again here; `special` still reflects
        // the empty scheme.
        if (url.is_special() ? (c == '/' || c == '\\') : c == '/') {
          state = State::RelativeSlash;
        } else {
          copy_authority(url, *base);
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            shorten_path(url);
            state = State::Path;
            --p;
          }
        }
        break;

      case State::RelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          copy_authority(url, *base);
          state = State::Path;
          --p;
        }
        break;

      case State::SpecialAuthoritySlashes:
        // Only exactly "//" is skipped here; the next state eats any run of slashes or
        // backslashes, so "http:example.com" also reaches Authority.
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with(p, '/')) {
          ++p;
        } else {
          --p;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      case State::Authority:
        if (c == '@') {
          // A later '@' makes the earlier one part of the userinfo, put back as "%40" (which the
          // userinfo set leaves alone): "a@b@c" gives username "a%40b" and host "c".
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char ch : buffer) {
            if (ch == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.password : url.username,
                           static_cast<unsigned char>(ch), EncodeSet::Userinfo);
          }
          buffer.clear();
        } else if (c == kEof || slash_like || c == '?' || c == '#') {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          // Rewinds to just before the text after the last '@' (or the whole authority when there
          // was none) so Host reads it again; for "u@h/" the loop's ++p lands on 'h'.
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::Host:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, special);
          if (!host) return std::nullopt;
          url.host = std::move(host);
          buffer.clear();
          state = State::Port;
        } else if (c == kEof || slash_like || c == '?' || c == '#') {
          --p;
          if (special && buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, special);
          if (!host) return std::nullopt;
          url.host = std::move(host);
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case State::Port:
        if (is_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == kEof || slash_like || c == '?' || c == '#') {
          if (!buffer.empty()) {
            uint32_t port = 0;
            for (char digit : buffer) {
              port = port * 10 + static_cast<uint32_t>(digit - '0');
              if (port > 65535) return std::nullopt;
            }
            if (default_port(url.scheme) == port) {
              url.port.reset();
            } else {
              url.port = static_cast<uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::PathStart;
          --p;
        } else {
          // Any other character in the port, such as a letter, fails.
          return std::nullopt;
        }
        break;

      case State::File:
        url.scheme = "file";
        // File URLs always carry a host, empty unless FileHost or the base supplies one.
        url.host = "";
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base && base->scheme == "file") {
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            // "C:/x" against a file base replaces the base path; other input drops only its last
            // segment.
            if (!starts_with_drive_letter(std::string_view(input).substr(p))) {
              shorten_path(url);
            } else {
              url.path.clear();
            }
            state = State::Path;
            --p;
          }
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base && base->scheme == "file") {
            url.host = base->host;
            if (!starts_with_drive_letter(std::string_view(input).substr(p)) && !base->path.empty() &&
                is_normalized_drive_letter(base->path[0]))
              url.path.push_back(base->path[0]);
          }
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_drive_letter(buffer)) {
            state = State::Path;  // "file://C:/x": the letter is the first segment
          } else if (buffer.empty()) {
            url.host = "";
            state = State::PathStart;
          } else {
            auto host = parse_host(buffer, true);
            if (!host) return std::nullopt;
            // "localhost" collapses to the empty host.
            if (*host == "localhost") host = "";
            url.host = std::move(host);
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::PathStart:
        // Special schemes consume one leading slash or backslash, and any other character is
        // re-read as path text; non-special ones can go straight to the query or fragment.
        if (special) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query = "";
          state = State::Query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --p;
        }
        break;

      case State::Path:
        // At a segment's end ".." drops the previous segment and "." is dropped; either one at the
        // end leaves an empty segment, so "/a/b/.." gives "/a/". A leading "C|" in a file URL is
        // stored as "C:".
        if (c == kEof || slash_like || c == '?' || c == '#') {
          if (is_double_dot(buffer)) {
            shorten_path(url);
            if (!slash_like) url.path.emplace_back();
          } else if (is_single_dot(buffer) && !slash_like) {
            url.path.emplace_back();
          } else if (!is_single_dot(buffer)) {
            if (url.scheme == "file" && url.path.empty() && is_drive_letter(buffer)) buffer[1] = ':';
            url.path.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          }
        } else {
          // Characters are encoded as they arrive, which is why the dot checks look for "%2e"
          // forms.
          append_encoded(buffer, static_cast<unsigned char>(c), EncodeSet::Path);
        }
        break;

      case State::OpaquePath:
        if (c == '?') {
          url.query = "";
          state = State::Query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::Fragment;
        } else if (c == ' ') {
          // A space right before the query or fragment would be trimmed away
          // if they were removed, so it is kept encoded.
          url.opaque += (at(p + 1) == '?' || at(p + 1) == '#') ? "%20" : " ";
        } else if (c != kEof) {
          append_encoded(url.opaque, static_cast<unsigned char>(c), EncodeSet::C0Control);
        }
        break;

      case State::Query:
        if (c == '#' || c == kEof) {
          *url.query += encode(buffer, special ? EncodeSet::SpecialQuery : EncodeSet::Query);
          buffer.clear();
          if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::Fragment:
        if (c != kEof) append_encoded(*url.fragment, static_cast<unsigned char>(c), EncodeSet::Fragment);
        break;
    }

    // The end-of-input step runs with p == n; a state that rewinds there keeps p below n, so the
    // next state sees the end too.
    if (p >= n) break;
  }
  return url;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only '%' plus two hex digits is decoded; "%zz" and a trailing "%4" stay as written. Decoded
    // bytes may form invalid UTF-8.
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// '+' becomes a space before percent-decoding, so "a+b%2B" gives "a b+". Empty pieces between '&'
// are skipped, a piece without '=' gets an empty value, and invalid UTF-8 becomes U+FFFD.
std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  auto decode = [](std::string_view piece) {
    std::string spaced(piece);
    for (char& c : spaced)
      if (c == '+') c = ' ';
    return replace_invalid_utf8(percent_decode(spaced));
  };
  size_t start = 0;
  // Using <= lets the text after the last '&' be read; an empty query yields one empty piece and
  // no pairs.
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    if (amp == std::string_view::npos) amp = query.size();
    std::string_view piece = query.substr(start, amp - start);
    if (!piece.empty()) {
      size_t eq = piece.find('=');
      std::string_view name = piece.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
      out.emplace_back(decode(name), decode(value));
    }
    start = amp + 1;
  }
  return out;
}

}  // namespace orv::url
