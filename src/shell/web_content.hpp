// What a web view backend decides about the pages it hosts, the same for every
// backend: which asset a request of our own origin names, its content type and
// headers, and where a navigation may go.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/app_context.hpp"

namespace orv::platform {

// The origin each backend serves the embedded pages on: WebKitGTK through a
// custom scheme, WebView2 through a host name of its own.
inline constexpr std::string_view kWebKitPageOrigin = "orvesta://localhost";
inline constexpr std::string_view kWebView2PageOrigin = "http://orvesta.localhost";

// "text/html" and the like, from the path's extension.
std::string content_type_for(std::string_view path);

// The asset path a request URL names when it lies under `origin` (no trailing
// slash): query and fragment dropped, the root meaning "/index.html".
// Nothing for another origin, a path that climbs out (".."), a backslash, or
// an escape that stands for '.', '/' or '\' (a web view may or may not decode
// it before the request reaches us).
std::optional<std::string> asset_path_for(std::string_view url, std::string_view origin);

using HeaderField = std::pair<std::string, std::string>;

// The header fields of an asset response: content type, no caching, and for
// a page its content security policy.
std::vector<HeaderField> asset_response_header_fields(std::string_view content_type, std::string_view policy);

// Header fields as lines ("Name: value", CRLF between them).
std::string header_lines(const std::vector<HeaderField>& fields);
std::string asset_response_headers(std::string_view content_type, std::string_view policy);

// What a backend sends back for a request to its asset origin.
struct AssetAnswer {
  int status = 404;  // 200 with the bytes, 404 without
  std::string content_type;
  std::vector<HeaderField> header_fields;
  std::vector<uint8_t> body;
};
AssetAnswer answer_asset_request(std::string_view url, std::string_view origin, const AssetSource& assets);

enum class NavigationDecision {
  Allow,           // a page of our own origin (or about:blank)
  OpenExternally,  // a link out, clicked by the user: the system's handler opens it
  Block,
};
// For a navigation in place (`new_window` false) or a request for a new window.
NavigationDecision decide_navigation(std::string_view url, std::string_view origin, bool user_gesture,
                                     bool new_window);

}  // namespace orv::platform
