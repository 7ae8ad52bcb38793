#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/csp.hpp"
#include "build_settings.hpp"

namespace {

using orv::assets::content_security_policy;
using orv::assets::csp_for_html;

TEST(ContentSecurityPolicy, TenDirectivesInOrder) {
  const std::string expected = fmt::format(
      "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' {0} https://*.{1} data: blob:; connect-src 'self'; font-src 'self' data:; "
      "media-src 'self' {0} blob:; object-src 'none'; base-uri 'self'; form-action 'self'",
      orv::build::kMediaOrigin, orv::build::kMakerDomain);
  EXPECT_EQ(content_security_policy(), expected);
}

TEST(ContentSecurityPolicy, HtmlPolicyAddsSourcesAfterScriptSrcOwn) {
  const std::vector<std::string> hashes{"'sha256-AAA='", "'sha256-BBB='", "'nonce-123'"};
  const std::string html = csp_for_html(content_security_policy(), hashes);
  EXPECT_NE(html.find("; script-src 'self' 'wasm-unsafe-eval' 'sha256-AAA=' 'sha256-BBB=' 'nonce-123'; style-src"),
            std::string::npos)
      << html;
  // Nothing else moves.
  std::string restored = html;
  restored.erase(restored.find(" 'sha256-AAA='"), std::string(" 'sha256-AAA=' 'sha256-BBB=' 'nonce-123'").size());
  EXPECT_EQ(restored, content_security_policy());
}

TEST(ContentSecurityPolicy, HtmlPolicyCases) {
  struct Case {
    std::string base;
    std::vector<std::string> extra;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"default-src 'self'; script-src 'self'", {}, "default-src 'self'; script-src 'self'"},
      {"default-src 'self'; script-src 'self'", {"'sha256-X'"}, "default-src 'self'; script-src 'self' 'sha256-X'"},
      // Only the script-src directive itself, not its -elem / -attr relatives.
      {"script-src-elem 'self'; script-src 'self'", {"'sha256-X'"}, "script-src-elem 'self'; script-src 'self' 'sha256-X'"},
      {"Script-Src 'self'", {"'sha256-X'"}, "Script-Src 'self' 'sha256-X'"},
      {"  default-src 'self' ;script-src 'self';  ", {"'sha256-X'"}, "default-src 'self'; script-src 'self' 'sha256-X'"},
      // Without script-src, scripts fall back to default-src; keep that and add the sources.
      {"default-src 'self' https://a.example; img-src data:", {"'sha256-X'"},
       "default-src 'self' https://a.example; img-src data:; script-src 'self' https://a.example 'sha256-X'"},
      {"default-src 'none'", {"'sha256-X'"}, "default-src 'none'; script-src 'sha256-X'"},
      {"img-src data:", {"'sha256-X'", "'sha256-Y'"}, "img-src data:; script-src 'sha256-X' 'sha256-Y'"},
  };
  for (const Case& c : cases) EXPECT_EQ(csp_for_html(c.base, c.extra), c.expected) << c.base;
}

}  // namespace
