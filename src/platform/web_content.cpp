/*
 * Pure string decisions for a web view backend. asset_path_for maps a URL under the origin to an
 * asset path, and decide_navigation uses it to tell its own pages from links out. content_type_for
 * and asset_response_headers build the answer for an asset.
 */
#include "platform/web_content.hpp"

namespace orv::platform {

// Suffixes are checked in this order; an unlisted extension, or none, falls back to
// application/octet-stream.
std::string content_type_for(std::string_view path) {
  auto ends = [&](std::string_view suffix) { return path.ends_with(suffix); };
  if (ends(".html")) return "text/html";
  if (ends(".js") || ends(".mjs")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  if (ends(".ico")) return "image/x-icon";
  if (ends(".json")) return "application/json";
  if (ends(".woff2")) return "font/woff2";
  return "application/octet-stream";
}

std::optional<std::string> asset_path_for(std::string_view url, std::string_view origin) {
  if (!url.starts_with(origin)) return std::nullopt;
  std::string_view rest = url.substr(origin.size());
  // "http://host.evil" must not pass for "http://host".
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string path(rest);
  if (path.empty() || path == "/") return "/index.html";
  // Any ".." is refused, so even "/a..b.js" gives nothing, and so does any backslash.
  if (path.find("..") != std::string::npos || path.find('\\') != std::string::npos) return std::nullopt;
  return path;
}

std::string asset_response_headers(std::string_view content_type, std::string_view policy) {
  std::string headers = "Content-Type: " + std::string(content_type) + "\r\nCache-Control: no-store";
  if (content_type == "text/html" && !policy.empty())
    headers += "\r\nContent-Security-Policy: " + std::string(policy);
  return headers;
}

NavigationDecision decide_navigation(std::string_view url, std::string_view origin, bool user_gesture,
                                     bool new_window) {
  // A request for a new window never gets Allow, even for a page of our own origin.
  if (!new_window && (asset_path_for(url, origin) || url == "about:blank")) return NavigationDecision::Allow;
  const bool external =
      url.starts_with("http:") || url.starts_with("https:") || url.starts_with("mailto:") || url.starts_with("tel:");
  // A link out needs a user gesture, and an own-origin URL asked for in a new window is blocked
  // rather than opened externally.
  if (external && user_gesture && !asset_path_for(url, origin)) return NavigationDecision::OpenExternally;
  return NavigationDecision::Block;
}

}  // namespace orv::platform
