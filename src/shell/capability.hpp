// The permissions of the pages: which window may call which of the shell's
// service commands ("family|command"), and which URLs the HTTP service may
// reach. The program's own commands are not covered here: every window may
// call them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_context.hpp"
#include "base/core_types.hpp"

namespace orv::platform {

// The build values the capability is made from.
struct CapabilitySettings {
  std::string maker_domain;         // "quillfen.com"
  std::string error_ingest_domain;  // "ingest.de.crashdesk.io"
  std::string flavour;              // "release", "dev-local", "dev-production"
  std::string dev_api_url;          // origin of the development API, joins the scope outside release
};

// The values of this build (build_settings.hpp).
CapabilitySettings build_capability_settings();

// The capability "default": windows "main" and "notifications", the granted
// service commands of config/capability-default.json and the HTTP scope.
Capability default_capability(const CapabilitySettings& settings);

// True when some capability lists `window_label` exactly and grants `key`.
bool capability_allows(const std::vector<Capability>& capabilities, std::string_view window_label,
                       std::string_view key);

// The refusal text for a call that `capability_allows` refuses, or nothing
// when the call is allowed (the shape the bridge's permission check takes).
std::optional<std::string> capability_refusal(const std::vector<Capability>& capabilities,
                                              std::string_view window_label, std::string_view key);

// The error of a URL outside the HTTP scope.
std::string scope_error(std::string_view url);

// Parses `url` and matches it against the scope patterns part by part
// (scheme and host case-insensitive, the port with the scheme's default filled
// in, "*" matching any run of characters within the host and within path plus
// query). Gives the normalised URL (without fragment) that may be requested,
// or the scope error. URLs with user information are never in scope.
Result<std::string> scoped_url(const std::vector<std::string>& scope, std::string_view url);

bool url_in_scope(const Capability& capability, std::string_view url);

}  // namespace orv::platform
