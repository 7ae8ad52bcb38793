// What a web view backend decides about the pages it hosts, the same for every
// backend: which asset a request of our own origin names, its content type and
// headers, and where a navigation may go.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv::platform {

// "text/html" and the like, from the path's extension.
std::string content_type_for(std::string_view path);

// The asset path a request URL names when it lies under `origin` (no trailing
// slash): query and fragment dropped, the root meaning "/index.html".
// Nothing for another origin or a path that climbs out ("..").
std::optional<std::string> asset_path_for(std::string_view url, std::string_view origin);

// The header lines of an asset response ("Name: value", CRLF between them):
// content type, no caching, and for a page its content security policy.
std::string asset_response_headers(std::string_view content_type, std::string_view policy);

enum class NavigationDecision {
  Allow,           // a page of our own origin (or about:blank)
  OpenExternally,  // a link out, clicked by the user: the system's handler opens it
  Block,
};
// For a navigation in place (`new_window` false) or a request for a new window.
NavigationDecision decide_navigation(std::string_view url, std::string_view origin, bool user_gesture,
                                     bool new_window);

}  // namespace orv::platform
