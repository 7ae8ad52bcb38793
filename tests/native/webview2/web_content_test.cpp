/*
 * Checks the pure rules the WebView2 host relies on: which request URLs map to an asset path,
 * which response headers a served asset gets, and whether a navigation is allowed, sent to the
 * external opener or blocked. Each test is a table of rows, and each row is checked on its own.
 */
#include <gtest/gtest.h>

#include "platform/web_content.hpp"

namespace orv::platform {
namespace {

// Given without a trailing slash; the rows below show that both the bare origin and the origin
// with a slash map to /index.html.
constexpr const char* kOrigin = "http://orvesta.localhost";

// A host with extra characters after the origin's host, the https scheme, a dot-dot segment and a
// backslash each yield no path. A query or fragment is dropped, and an empty path becomes
// /index.html.
TEST(WebContent, AssetPathsComeOnlyFromOurOrigin) {
  const struct {
    const char* url;
    std::optional<std::string> path;
  } cases[] = {
      {"http://orvesta.localhost", "/index.html"},
      {"http://orvesta.localhost/", "/index.html"},
      {"http://orvesta.localhost/index.html?x=1#top", "/index.html"},
      {"http://orvesta.localhost/assets/app-1.js", "/assets/app-1.js"},
      {"http://orvesta.localhost#/media", "/index.html"},
      {"http://orvesta.localhost.evil.example/index.html", std::nullopt},
      {"http://orvesta.localhostx/", std::nullopt},
      {"https://orvesta.localhost/index.html", std::nullopt},
      {"http://orvesta.localhost/assets/../secret", std::nullopt},
      {"http://orvesta.localhost/assets\\x.js", std::nullopt},
      {"about:blank", std::nullopt},
  };
  // Streaming the URL into the failure names the row that broke.
  for (const auto& c : cases) EXPECT_EQ(asset_path_for(c.url, kOrigin), c.path) << c.url;
}

TEST(WebContent, PagesCarryThePolicyOtherFilesDoNot) {
  // Only text/html gets the Content-Security-Policy line. Header lines are joined by CRLF with no
  // trailing CRLF, and Cache-Control: no-store is on every response.
  EXPECT_EQ(asset_response_headers("text/html", "default-src 'self'"),
            "Content-Type: text/html\r\nCache-Control: no-store\r\nContent-Security-Policy: default-src 'self'");
  EXPECT_EQ(asset_response_headers("text/javascript", "default-src 'self'"),
            "Content-Type: text/javascript\r\nCache-Control: no-store");
  EXPECT_EQ(content_type_for("/assets/index-DjS9xAV2.css"), "text/css");
  // The .mjs extension shares text/javascript with .js, and an unknown extension falls back to
  // application/octet-stream.
  EXPECT_EQ(content_type_for("/assets/x.mjs"), "text/javascript");
  EXPECT_EQ(content_type_for("/unknown.bin"), "application/octet-stream");
}

TEST(WebContent, NavigationDecisions) {
  using D = NavigationDecision;
  // The own origin and about:blank are allowed only outside a new window. An http, https, mailto
  // or tel link goes to the external opener only when the user started it and is blocked
  // otherwise. The file, javascript and ftp schemes are blocked even with a user gesture.
  const struct {
    const char* url;
    bool user;
    bool new_window;
    D decision;
  } cases[] = {
      {"http://orvesta.localhost/index.html", false, false, D::Allow},
      {"about:blank", false, false, D::Allow},
      {"https://example.com/", true, false, D::OpenExternally},
      {"http://example.com/", true, true, D::OpenExternally},
      {"mailto:a@example.com", true, false, D::OpenExternally},
      {"tel:+905551112233", true, true, D::OpenExternally},
      {"https://example.com/", false, false, D::Block},
      {"https://example.com/", false, true, D::Block},
      {"http://orvesta.localhost/index.html", true, true, D::Block},
      {"about:blank", false, true, D::Block},
      {"file:///etc/passwd", true, false, D::Block},
      {"javascript:alert(1)", true, true, D::Block},
      {"ftp://example.com/", true, false, D::Block},
  };
  // The streamed flags tell apart rows that share a URL.
  for (const auto& c : cases)
    EXPECT_EQ(decide_navigation(c.url, kOrigin, c.user, c.new_window), c.decision)
        << c.url << " user=" << c.user << " new_window=" << c.new_window;
}

}  // namespace
}  // namespace orv::platform
