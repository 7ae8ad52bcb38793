/*
 * Maps a request URL under the page origin to an asset path and builds the answer a backend
 * returns for it. Any path that could climb out of the asset tree is refused. answer_asset_request
 * runs asset_path_for, fetches the bytes from the AssetSource, picks the type by extension and
 * adds headers. decide_navigation reuses the same path check to allow a navigation, hand it to the
 * system or block it.
 */
#include "shell/web_content.hpp"

namespace orv::platform {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a "%XX" escape in `path` stands for a character that separates or
// climbs path segments.
bool has_escaped_separator(std::string_view path) {
  // The loop stops two characters before the end, so a '%' without two characters after it is
  // skipped rather than read past the string. A '%' followed by a non-hex digit is skipped too.
  for (std::size_t i = 0; i + 2 < path.size(); ++i) {
    if (path[i] != '%') continue;
    const int high = hex_value(path[i + 1]), low = hex_value(path[i + 2]);
    if (high < 0 || low < 0) continue;
    const char decoded = static_cast<char>(high * 16 + low);
    if (decoded == '.' || decoded == '/' || decoded == '\\') return true;
  }
  return false;
}

// Whether `url` lies under `origin` itself, not under a longer host name
// that begins with it ("http://host.evil" for "http://host").
bool under_origin(std::string_view url, std::string_view origin) {
  if (!url.starts_with(origin)) return false;
  const std::string_view rest = url.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace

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
  if (!under_origin(url, origin)) return std::nullopt;
  std::string_view rest = url.substr(origin.size());
  // find_first_of gives npos when there is no query or fragment, and substr then keeps the whole
  // rest.
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string path(rest);
  if (path.empty() || path == "/") return "/index.html";
  // This plain check refuses any ".." substring, including one inside a file name such as
  // "a..b.js".
  if (path.find("..") != std::string::npos || path.find('\\') != std::string::npos) return std::nullopt;
  if (has_escaped_separator(path)) return std::nullopt;
  return path;
}

std::vector<HeaderField> asset_response_header_fields(std::string_view content_type, std::string_view policy) {
  std::vector<HeaderField> fields{{"Content-Type", std::string(content_type)}, {"Cache-Control", "no-store"}};
  if (content_type == "text/html" && !policy.empty()) fields.emplace_back("Content-Security-Policy", policy);
  return fields;
}

std::string header_lines(const std::vector<HeaderField>& fields) {
  std::string lines;
  for (const auto& [name, value] : fields) {
    if (!lines.empty()) lines += "\r\n";
    lines += name + ": " + value;
  }
  return lines;
}

std::string asset_response_headers(std::string_view content_type, std::string_view policy) {
  return header_lines(asset_response_header_fields(content_type, policy));
}

AssetAnswer answer_asset_request(std::string_view url, std::string_view origin, const AssetSource& assets) {
  AssetAnswer answer;
  // A refused or missing asset still answers 404 with no-store, so a failed lookup is not cached
  // either.
  answer.header_fields = {{"Cache-Control", "no-store"}};
  const auto path = asset_path_for(url, origin);
  // Without a get function, every request ends as that 404.
  if (!path || !assets.get) return answer;
  auto bytes = assets.get(*path);
  if (!bytes) return answer;
  answer.status = 200;
  answer.content_type = content_type_for(*path);
  // The policy is asked for only when the asset is a page and a provider is set. Otherwise it
  // stays empty and no policy field is sent.
  const std::string policy =
      answer.content_type == "text/html" && assets.html_policy ? assets.html_policy(*path) : std::string();
  answer.header_fields = asset_response_header_fields(answer.content_type, policy);
  answer.body = std::move(*bytes);
  return answer;
}

NavigationDecision decide_navigation(std::string_view url, std::string_view origin, bool user_gesture,
                                     bool new_window) {
  // A request for a new window is never allowed, even for our own origin. In place, about:blank
  // and any path that asset_path_for accepts load here.
  if (!new_window && (asset_path_for(url, origin) || url == "about:blank")) return NavigationDecision::Allow;
  const bool external =
      url.starts_with("http:") || url.starts_with("https:") || url.starts_with("mailto:") || url.starts_with("tel:");
  // Our own origin never goes to the system's browser, not even a path it refuses.
  if (external && user_gesture && !under_origin(url, origin)) return NavigationDecision::OpenExternally;
  return NavigationDecision::Block;
}

}  // namespace orv::platform
