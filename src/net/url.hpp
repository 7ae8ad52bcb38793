// URLs as browsers parse them (the WHATWG basic URL parser, without state
// overrides), plus the form-encoded query reader. Text is UTF-8; hosts of
// special schemes are ASCII only (an internationalised host does not parse),
// and their "xn--" labels must be valid A-labels (platform/idna.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::url {

struct Url {
  std::string scheme;                   // lower case, without ':'
  std::string username, password;       // percent-encoded
  std::optional<std::string> host;      // serialised: IPv4 dotted, IPv6 in brackets
  std::optional<uint16_t> port;         // none when absent or the scheme's default
  std::vector<std::string> path;        // segments, percent-encoded (when !opaque_path)
  bool opaque_path = false;             // "mailto:x", "mirvane:dashboard/tasks/42"
  std::string opaque;                   // the opaque path text
  std::optional<std::string> query;     // without '?'
  std::optional<std::string> fragment;  // without '#'

  bool is_special() const;
  std::string pathname() const;  // "/a/b" or the opaque path
  std::string search() const;    // "?" + query, or "" when none or empty
  std::string origin() const;    // "scheme://host[:port]" for http(s)/ws(s)/ftp, else "null"
  std::string href() const;      // the full serialisation
};

// Nothing when the input is not a valid URL (relative input needs `base`).
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// application/x-www-form-urlencoded: pieces split at '&' (empty ones skipped),
// name and value split at the first '=', '+' is a space, %XX is a byte, and
// invalid UTF-8 becomes U+FFFD.
std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view query);

// %XX sequences to bytes; anything else (a lone '%', '+') is kept as it is.
std::string percent_decode(std::string_view text);

}  // namespace orv::url
