/*
 * Tests the rules both web view backends share for serving the app's files. asset_path_for yields
 * an asset path only for a URL that starts with the backend's own origin and has a path that
 * passes its checks. answer_asset_request uses that path to ask an AssetSource for bytes and, for
 * pages, a policy. decide_navigation chooses whether a navigation stays in place, opens externally
 * or is blocked. Each rule runs once per backend, with the other backend's origin standing for a
 * foreign one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/web_content.hpp"

namespace orv::platform {
namespace {

// Each backend's origin, with the other backend's origin as one that is not ours.
struct BackendOrigin {
  std::string_view name;
  std::string_view ours;
  std::string_view other;
};
// Each backend appears once as ours, so one backend's origin is refused by the other.
constexpr BackendOrigin kBackends[] = {
    {"WebKitGTK", kWebKitPageOrigin, kWebView2PageOrigin},
    {"WebView2", kWebView2PageOrigin, kWebKitPageOrigin},
};

// Paths after the origin, and the asset each names (nothing: refused).
struct PathCase {
  const char* after_origin;
  // The expected normalised asset path, or nullopt when the URL must be refused.
  std::optional<std::string> path;
};
// Empty, "/" and a bare query or fragment all name /index.html, and a query or fragment is dropped
// from a file path. Dot segments and backslashes are refused, including percent-escaped ones in
// either case, and so are escaped dots and slashes inside names. Text glued straight onto the
// origin, such as a longer host, a port or a relative name, is refused.
const PathCase kPathCases[] = {
    {"", "/index.html"},
    {"/", "/index.html"},
    {"/index.html?x=1#top", "/index.html"},
    {"/assets/app-1.js", "/assets/app-1.js"},
    {"#/media", "/index.html"},
    {"?next=/media", "/index.html"},
    {"/assets/a%20b.png", "/assets/a%20b.png"},  // an escape of another byte stays as it is
    {"/assets/../secret", std::nullopt},
    {"/..", std::nullopt},
    {"/assets\\x.js", std::nullopt},
    {"/assets/%2e%2e/secret", std::nullopt},
    {"/%2E%2E%2Fsecret", std::nullopt},
    {"/assets/%5c..%5csecret", std::nullopt},
    {"/assets%5Cx.js", std::nullopt},
    {"/index%2ehtml", std::nullopt},
    {"/assets%2fapp-1.js", std::nullopt},
    {".evil.example/index.html", std::nullopt},
    {"x/", std::nullopt},
    {":8080/index.html", std::nullopt},
};

// Whole URLs that are never ours, whichever the backend.
const char* const kForeignUrls[] = {
    "about:blank",
    "file:///index.html",
    "data:text/html,<p>x</p>",
    "javascript:alert(1)",
    "https://orvesta.localhost/index.html",
    "https://example.com/index.html",
    "",
};

TEST(WebContent, AssetPathsComeOnlyFromOurOrigin) {
  for (const auto& backend : kBackends) {
    for (const auto& c : kPathCases) {
      // Each case is appended with no separator, so cases without a leading slash test where the
      // origin ends.
      const std::string url = std::string(backend.ours) + c.after_origin;
      EXPECT_EQ(asset_path_for(url, backend.ours), c.path) << backend.name << ": " << url;
    }
    for (const char* url : kForeignUrls) EXPECT_EQ(asset_path_for(url, backend.ours), std::nullopt) << backend.name << ": " << url;
    const std::string others_page = std::string(backend.other) + "/index.html";
    EXPECT_EQ(asset_path_for(others_page, backend.ours), std::nullopt) << backend.name << ": " << others_page;
  }
}

// The answer a backend gives its web view: the asset set is asked only for a
// path the rules let through, and a refused or missing one is a 404.
TEST(WebContent, AssetRequestsAreAnsweredOnlyForOurPaths) {
  for (const auto& backend : kBackends) {
    for (const auto& c : kPathCases) {
      std::vector<std::string> asked;
      AssetSource assets;
      // Records every path asked for and always returns bytes, so any 404 below can only come from
      // the path rules.
      assets.get = [&](std::string_view path) -> std::optional<std::vector<uint8_t>> {
        asked.emplace_back(path);
        return std::vector<uint8_t>{'o', 'k'};
      };
      assets.html_policy = [](std::string_view) { return std::string("default-src 'self'"); };
      const std::string url = std::string(backend.ours) + c.after_origin;
      const AssetAnswer answer = answer_asset_request(url, backend.ours, assets);
      if (c.path) {
        EXPECT_EQ(answer.status, 200) << backend.name << ": " << url;
        // Exactly one lookup, using the normalised path; for example, "/" asks for /index.html.
        EXPECT_EQ(asked, std::vector<std::string>{*c.path}) << backend.name << ": " << url;
        EXPECT_EQ(answer.body, (std::vector<uint8_t>{'o', 'k'})) << url;
      } else {
        EXPECT_EQ(answer.status, 404) << backend.name << ": " << url;
        EXPECT_TRUE(asked.empty()) << backend.name << ": " << url << " asked for " << (asked.empty() ? "" : asked[0]);
        EXPECT_TRUE(answer.body.empty()) << url;
      }
    }
  }

  AssetSource missing;
  // A path that passes the rules but has no bytes is still a 404, carrying only the no-store
  // header.
  missing.get = [](std::string_view) -> std::optional<std::vector<uint8_t>> { return std::nullopt; };
  const AssetAnswer answer = answer_asset_request(std::string(kWebKitPageOrigin) + "/gone.js", kWebKitPageOrigin, missing);
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.header_fields, (std::vector<HeaderField>{{"Cache-Control", "no-store"}}));
}

TEST(WebContent, PagesCarryThePolicyOtherFilesDoNot) {
  // Headers are joined with CRLF and no trailing break, and only text/html gets the
  // Content-Security-Policy line.
  EXPECT_EQ(asset_response_headers("text/html", "default-src 'self'"),
            "Content-Type: text/html\r\nCache-Control: no-store\r\nContent-Security-Policy: default-src 'self'");
  EXPECT_EQ(asset_response_headers("text/javascript", "default-src 'self'"),
            "Content-Type: text/javascript\r\nCache-Control: no-store");
  EXPECT_EQ(asset_response_header_fields("text/html", "default-src 'self'"),
            (std::vector<HeaderField>{{"Content-Type", "text/html"},
                                      {"Cache-Control", "no-store"},
                                      {"Content-Security-Policy", "default-src 'self'"}}));
  // An empty policy leaves the policy field out, even for a page.
  EXPECT_EQ(asset_response_header_fields("text/html", ""),
            (std::vector<HeaderField>{{"Content-Type", "text/html"}, {"Cache-Control", "no-store"}}));
  // A .mjs file maps to text/javascript, and an unknown extension maps to the generic binary type.
  EXPECT_EQ(content_type_for("/assets/index-DjS9xAV2.css"), "text/css");
  EXPECT_EQ(content_type_for("/assets/x.mjs"), "text/javascript");
  EXPECT_EQ(content_type_for("/unknown.bin"), "application/octet-stream");

  // Through the answer a backend gives: the page's policy is asked for with its path.
  std::vector<std::string> policies_asked;
  AssetSource assets;
  assets.get = [](std::string_view) -> std::optional<std::vector<uint8_t>> { return std::vector<uint8_t>{}; };
  assets.html_policy = [&](std::string_view path) {
    policies_asked.emplace_back(path);
    return std::string("default-src 'self'");
  };
  for (const auto& backend : kBackends) {
    policies_asked.clear();
    // The root resolves to /index.html, which gets the HTML content type and a policy asked for
    // with that path.
    const AssetAnswer page = answer_asset_request(std::string(backend.ours) + "/", backend.ours, assets);
    EXPECT_EQ(page.content_type, "text/html");
    EXPECT_EQ(page.header_fields, asset_response_header_fields("text/html", "default-src 'self'")) << backend.name;
    EXPECT_EQ(policies_asked, std::vector<std::string>{"/index.html"}) << backend.name;
    const AssetAnswer script = answer_asset_request(std::string(backend.ours) + "/assets/app.js", backend.ours, assets);
    // A script gets no policy field, and the count staying at 1 shows html_policy was not called
    // for it.
    EXPECT_EQ(script.header_fields, asset_response_header_fields("text/javascript", "")) << backend.name;
    EXPECT_EQ(policies_asked.size(), 1u) << backend.name << ": a script's policy was asked for";
  }
}

// Own-origin pages load in place whether or not the user started them, and about:blank loads only
// in place. Web, mail and phone links open externally on a user action and are blocked otherwise.
// Own pages in a new window, own URLs with escaped dot segments, and the file, javascript, ftp and
// data schemes are blocked in every listed case.
TEST(WebContent, NavigationDecisions) {
  using D = NavigationDecision;
  // "@" stands for the backend's own origin.
  const struct {
    const char* url;
    bool user;
    bool new_window;
    D decision;
  } cases[] = {
      {"@/index.html", false, false, D::Allow},
      {"@/index.html#/media", true, false, D::Allow},
      {"about:blank", false, false, D::Allow},
      {"https://example.com/", true, false, D::OpenExternally},
      {"http://example.com/", true, true, D::OpenExternally},
      {"mailto:a@example.com", true, false, D::OpenExternally},
      {"tel:+905551112233", true, true, D::OpenExternally},
      {"https://example.com/", false, false, D::Block},
      {"https://example.com/", false, true, D::Block},
      {"@/index.html", true, true, D::Block},
      {"@/assets/%2e%2e/secret", false, false, D::Block},
      {"@/assets/%2e%2e/secret", true, false, D::Block},
      {"@/index%2ehtml", true, true, D::Block},
      {"about:blank", false, true, D::Block},
      {"file:///etc/passwd", true, false, D::Block},
      {"javascript:alert(1)", true, true, D::Block},
      {"ftp://example.com/", true, false, D::Block},
      {"data:text/html,<p>x</p>", true, false, D::Block},
  };
  for (const auto& backend : kBackends) {
    for (const auto& c : cases) {
      std::string url = c.url;
      // Substitutes the backend's origin for the leading "@", so one table serves both backends.
      if (url.starts_with('@')) url = std::string(backend.ours) + url.substr(1);
      EXPECT_EQ(decide_navigation(url, backend.ours, c.user, c.new_window), c.decision)
          << backend.name << ": " << url << " user=" << c.user << " new_window=" << c.new_window;
    }
  }
}

}  // namespace
}  // namespace orv::platform
