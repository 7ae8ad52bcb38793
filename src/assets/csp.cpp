/*
 * Builds the content security policy for the embedded interface and widens it for a page.
 * content_security_policy joins fixed directives with origins from the build settings.
 * csp_for_html splits a policy into directives, adds script hash sources to script-src and joins
 * them back with "; ".
 */
#include "assets/csp.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cctype>

#include "build_settings.hpp"
#include "base/ascii.hpp"

namespace orv::assets {
namespace {

std::string_view trim(std::string_view text) {
  const auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Splits on ';', trims each piece and drops empty ones: "a; ; b;" gives ["a", "b"].
std::vector<std::string> split_directives(std::string_view policy) {
  std::vector<std::string> directives;
  while (!policy.empty()) {
    const std::size_t end = policy.find(';');
    const std::string_view directive = trim(policy.substr(0, end));
    if (!directive.empty()) directives.emplace_back(directive);
    if (end == std::string_view::npos) break;
    policy.remove_prefix(end + 1);
  }
  return directives;
}

// Directive names are case-insensitive.
bool has_name(std::string_view directive, std::string_view name) {
  // The name ends at the first space or tab, or is the whole directive when there is none.
  const std::string_view own = directive.substr(0, directive.find_first_of(" \t"));
  return equals_ignoring_ascii_case(own, name);
}

std::string_view sources_of(std::string_view directive) {
  const std::size_t space = directive.find_first_of(" \t");
  // A directive with no sources yields an empty view; the leading whitespace of the rest is
  // trimmed.
  return space == std::string_view::npos ? std::string_view{} : trim(directive.substr(space));
}

}  // namespace

std::string content_security_policy() {
  const std::string media = orv::build::kMediaOrigin;
  const std::string maker_subdomains = fmt::format("https://*.{}", orv::build::kMakerDomain);
  const std::vector<std::string> directives{
      "default-src 'self'",
      "script-src 'self' 'wasm-unsafe-eval'",
      "style-src 'self' 'unsafe-inline'",
      fmt::format("img-src 'self' {} {} data: blob:", media, maker_subdomains),
      "connect-src 'self'",
      "font-src 'self' data:",
      fmt::format("media-src 'self' {} blob:", media),
      "object-src 'none'",
      "base-uri 'self'",
      "form-action 'self'",
  };
  return fmt::format("{}", fmt::join(directives, "; "));
}

std::string csp_for_html(std::string_view base_policy, const std::vector<std::string>& extra_script_sources) {
  std::vector<std::string> directives = split_directives(base_policy);
  // Without extra sources, the policy still comes back normalized: trimmed and without empty
  // directives.
  if (extra_script_sources.empty()) return fmt::format("{}", fmt::join(directives, "; "));
  const std::string extra = fmt::format("{}", fmt::join(extra_script_sources, " "));

  const auto script_src = std::find_if(directives.begin(), directives.end(),
                                       [](const std::string& d) { return has_name(d, "script-src"); });
  // Only the first script-src is extended.
  if (script_src != directives.end()) {
    *script_src += " " + extra;
  } else {
    const auto default_src = std::find_if(directives.begin(), directives.end(),
                                          [](const std::string& d) { return has_name(d, "default-src"); });
    // A new script-src stops scripts from falling back to default-src, so its sources are copied
    // in: "default-src 'self'" with one hash h gives "default-src 'self'; script-src 'self' h".
    std::string inherited = default_src == directives.end() ? "" : std::string(sources_of(*default_src));
    // 'none' cannot be combined with other sources; the hashes alone then apply.
    if (inherited == "'none'") inherited.clear();
    // With no default-src, or one of 'none', the new script-src holds the hashes alone.
    directives.push_back(inherited.empty() ? fmt::format("script-src {}", extra)
                                           : fmt::format("script-src {} {}", inherited, extra));
  }
  return fmt::format("{}", fmt::join(directives, "; "));
}

}  // namespace orv::assets
