// The interface's content security policy and its per-response form for pages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv::assets {

// The ten directives of the built-in policy, joined by "; " (no trailing ";").
std::string content_security_policy();

// The policy for an HTML response: `extra_script_sources` (script hashes,
// nonces) appended to script-src after its own sources. A policy without
// script-src gets one that starts from default-src's sources, so scripts stay
// allowed exactly where they were.
std::string csp_for_html(std::string_view base_policy, const std::vector<std::string>& extra_script_sources);

}  // namespace orv::assets
