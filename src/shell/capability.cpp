/*
 * Builds the default capability from build values and answers two questions: may a window call a
 * service command key, and does a URL fall in an HTTP scope. A URL is parsed by libcurl into a
 * lower-cased scheme and host, a port with the scheme's default filled in, and path plus query.
 * Each scope pattern is split by hand into the same parts. The first pattern whose scheme and port
 * are equal and whose host and path glob-match lets the URL through, and curl's normalised text is
 * given back.
 */
#include "shell/capability.hpp"

#include <algorithm>
#include <memory>

#include <curl/curl.h>
#include <fmt/core.h>

#include "build_settings.hpp"
#include "base/ascii.hpp"
#include "base/curl_url.hpp"
#include "capability_data.hpp"
#include "base/glob_match.hpp"

namespace orv::platform {

namespace {

// Only http and https have a default here, so a pattern of any other scheme gets an empty port
// unless it writes one out.
std::string default_port(std::string_view scheme) { return scheme == "http" ? "80" : scheme == "https" ? "443" : ""; }

// A scope pattern split like a URL: "https://*.quillfen.com/*".
struct ScopePattern {
  std::string scheme;
  std::string host;  // may hold "*"
  std::string port;
  std::string path;  // path and query, may hold "*"
};

std::optional<ScopePattern> split_pattern(std::string_view pattern) {
  const auto scheme_end = pattern.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  ScopePattern out;
  out.scheme = lower_ascii(pattern.substr(0, scheme_end));
  std::string_view rest = pattern.substr(scheme_end + 3);
  const auto path_start = rest.find('/');
  std::string_view authority = rest.substr(0, path_start);
  out.path = path_start == std::string_view::npos ? "/" : std::string(rest.substr(path_start));
  const auto colon = authority.rfind(':');
  const auto bracket = authority.rfind(']');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    out.port = std::string(authority.substr(colon + 1));
    authority = authority.substr(0, colon);
  } else {
    out.port = default_port(out.scheme);
  }
  out.host = lower_ascii(authority);
  if (out.host.empty()) return std::nullopt;
  return out;
}

// The parts of a parsed URL that the scope looks at.
struct ParsedUrl {
  std::string scheme, host, port, path_and_query, normalised;
};

std::optional<ParsedUrl> parse_url(std::string_view url) {
  CurlUrl handle(curl_url());
  if (!handle) return std::nullopt;
  const std::string text(url);
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_DISALLOW_USER) != CURLUE_OK) return std::nullopt;
  ParsedUrl out;
  auto scheme = url_part(handle.get(), CURLUPART_SCHEME);
  auto host = url_part(handle.get(), CURLUPART_HOST);
  auto port = url_part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  auto path = url_part(handle.get(), CURLUPART_PATH);
  if (!scheme || !host || !port || !path || host->empty()) return std::nullopt;
  out.scheme = lower_ascii(*scheme);
  out.host = lower_ascii(*host);
  out.port = *port;
  // An empty label ("https://.quillfen.com/") would otherwise satisfy "*.".
  if (out.host.front() != '[' && (out.host.front() == '.' || out.host.find("..") != std::string::npos))
    return std::nullopt;
  out.path_and_query = *path;
  if (auto query = url_part(handle.get(), CURLUPART_QUERY)) out.path_and_query += "?" + *query;
  // The fragment never leaves the page; the request goes to the rest.
  curl_url_set(handle.get(), CURLUPART_FRAGMENT, nullptr, 0);
  // Writing the lower-cased scheme and host back makes the normalised URL carry them in the same
  // case the patterns were matched in.
  curl_url_set(handle.get(), CURLUPART_SCHEME, out.scheme.c_str(), 0);
  curl_url_set(handle.get(), CURLUPART_HOST, out.host.c_str(), 0);
  auto normalised = url_part(handle.get(), CURLUPART_URL);
  if (!normalised) return std::nullopt;
  out.normalised = *normalised;
  return out;
}

// Scheme and port are compared as exact strings, while host and path go through glob_match.
bool matches(const ScopePattern& pattern, const ParsedUrl& url) {
  return pattern.scheme == url.scheme && pattern.port == url.port && glob_match(pattern.host, url.host) &&
         glob_match(pattern.path, url.path_and_query);
}

}  // namespace

CapabilitySettings build_capability_settings() {
  return CapabilitySettings{
      .maker_domain = build::kMakerDomain,
      .error_ingest_domain = build::kErrorIngestDomain,
      .flavour = build::kFlavour,
      .dev_api_url = build::kDevApiUrl,
  };
}

// The scope admits the maker domain itself and any subdomain of it, but only subdomains of the
// error-ingest domain, not that bare domain.
Capability default_capability(const CapabilitySettings& settings) {
  Capability capability;
  capability.name = std::string(build::kCapabilityName);
  for (auto window : build::kCapabilityWindows) capability.windows.emplace_back(window);
  for (auto key : build::kCapabilityCommands) capability.commands.emplace(key);
  capability.http_scope = {
      "https://" + settings.maker_domain + "/*",
      "https://*." + settings.maker_domain + "/*",
      "https://*." + settings.error_ingest_domain + "/*",
  };
  if (settings.flavour != "release" && !settings.dev_api_url.empty()) {
    std::string origin = settings.dev_api_url;
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    capability.http_scope.push_back(origin + "/*");
  }
  return capability;
}

// The window and the key must both be found in the same capability. A window listed in one
// capability and a key granted by another do not combine into a grant.
bool capability_allows(const std::vector<Capability>& capabilities, std::string_view window_label,
                       std::string_view key) {
  return std::any_of(capabilities.begin(), capabilities.end(), [&](const Capability& capability) {
    const bool window_listed = std::find(capability.windows.begin(), capability.windows.end(), window_label) !=
                               capability.windows.end();
    return window_listed && capability.commands.contains(std::string(key));
  });
}

std::optional<std::string> capability_refusal(const std::vector<Capability>& capabilities,
                                              std::string_view window_label, std::string_view key) {
  if (capability_allows(capabilities, window_label, key)) return std::nullopt;
  // This text goes back to the page as the bridge's refusal when no capability grants the call.
  return fmt::format("plugin:{} not allowed: the permissions of window \"{}\" do not grant it", key, window_label);
}

std::string scope_error(std::string_view url) { return fmt::format("url not allowed on the configured scope: {}", url); }

// An unparsable URL and a URL that no pattern matches give the same scope error. Patterns that
// cannot be split are skipped rather than reported. The value returned is the normalised URL, not
// the input text.
Result<std::string> scoped_url(const std::vector<std::string>& scope, std::string_view url) {
  const auto parsed = parse_url(url);
  if (!parsed) return fail(scope_error(url));
  for (const auto& text : scope) {
    const auto pattern = split_pattern(text);
    if (pattern && matches(*pattern, *parsed)) return parsed->normalised;
  }
  return fail(scope_error(url));
}

// The normalised URL is discarded here, and only whether a pattern matched is kept.
bool url_in_scope(const Capability& capability, std::string_view url) {
  return scoped_url(capability.http_scope, url).has_value();
}

}  // namespace orv::platform
