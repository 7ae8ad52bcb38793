#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "net/url.hpp"

namespace {

using orv::url::parse;
using orv::url::Url;

struct HrefCase {
  const char* input;
  const char* base;      // nullptr: no base
  const char* expected;  // nullptr: must fail
};

std::string describe(const HrefCase& c) {
  return std::string("input=\"") + c.input + "\" base=" + (c.base ? c.base : "(none)");
}

void check_cases(const std::vector<HrefCase>& cases) {
  for (const auto& c : cases) {
    std::optional<Url> base;
    if (c.base) {
      base = parse(c.base);
      ASSERT_TRUE(base) << "base does not parse: " << c.base;
    }
    auto url = parse(c.input, base ? &*base : nullptr);
    if (!c.expected) {
      EXPECT_FALSE(url) << describe(c) << " gave " << url->href();
      continue;
    }
    ASSERT_TRUE(url) << describe(c);
    EXPECT_EQ(url->href(), c.expected) << describe(c);
    // A serialised URL reads back to itself.
    auto again = parse(url->href());
    ASSERT_TRUE(again) << url->href();
    EXPECT_EQ(again->href(), url->href());
  }
}

TEST(UrlParse, SchemesHostsAndNormalisation) {
  check_cases({
      {"HTTP://Example.COM:80/a/./b/../c?x#y", nullptr, "http://example.com/a/c?x#y"},
      {"  \t http://example.com/ \n ", nullptr, "http://example.com/"},
      {"\x01http://example.com/\x1f", nullptr, "http://example.com/"},
      {"http://example\t.\norg/a\rb", nullptr, "http://example.org/ab"},
      {"http:\\\\www.example.com\\foo\\bar", nullptr, "http://www.example.com/foo/bar"},
      {"http:/example.com/", nullptr, "http://example.com/"},
      {"http:example.com/", nullptr, "http://example.com/"},
      {"https://example.com:443/", nullptr, "https://example.com/"},
      {"https://example.com:80/", nullptr, "https://example.com:80/"},
      {"ws://example.com:80/", nullptr, "ws://example.com/"},
      {"ftp://example.com:21/", nullptr, "ftp://example.com/"},
      {"http://f:00000000000000000000080/c", nullptr, "http://f/c"},
      {"http://f:0/c", nullptr, "http://f:0/c"},
      {"http://f:65535/c", nullptr, "http://f:65535/c"},
      {"http://f:65536/c", nullptr, nullptr},
      {"http://f:999999999999999999/c", nullptr, nullptr},
      {"http://f:b/c", nullptr, nullptr},
      {"http://f: 21/c", nullptr, nullptr},
      {"http://%41.com/", nullptr, "http://a.com/"},
      {"http://a%2Fb/", nullptr, nullptr},
      {"http://a%20b/", nullptr, nullptr},
      {"https://a b/", nullptr, nullptr},
      {"http://a<b/", nullptr, nullptr},
      {"http://a^b/", nullptr, nullptr},
      {"http://a|b/", nullptr, nullptr},
      {"http://a%25b/", nullptr, nullptr},
      {"http://münchen.example/", nullptr, nullptr},
      {"http://", nullptr, nullptr},
      {"http:///", nullptr, nullptr},
      {"http://:80/", nullptr, nullptr},
      {"http://a..b/", nullptr, "http://a..b/"},
      {"http://under_score.example/", nullptr, "http://under_score.example/"},
      {"not a url", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"1http://x/", nullptr, nullptr},
  });
}

TEST(UrlParse, Ipv4Forms) {
  check_cases({
      {"http://0x7f.1/", nullptr, "http://127.0.0.1/"},
      {"http://127.0.0.1", nullptr, "http://127.0.0.1/"},
      {"http://0177.0.0.1/", nullptr, "http://127.0.0.1/"},
      {"http://192.0x00A80001/", nullptr, "http://192.168.0.1/"},
      {"http://4294967295/", nullptr, "http://255.255.255.255/"},
      {"http://4294967296/", nullptr, nullptr},
      {"http://1.2.3.4./", nullptr, "http://1.2.3.4/"},
      {"http://0x/", nullptr, "http://0.0.0.0/"},
      {"http://1.2.3.4.5/", nullptr, nullptr},
      {"http://1.2.3.256/", nullptr, nullptr},
      {"http://256.1.1.1/", nullptr, nullptr},
      {"http://1.2.3.09/", nullptr, nullptr},
      {"http://foo.09/", nullptr, nullptr},
      {"http://foo.0x4/", nullptr, nullptr},
      {"http://09.com/", nullptr, "http://09.com/"},
      {"http://1.2.3.4.example/", nullptr, "http://1.2.3.4.example/"},
      // Not special: the host is kept as written.
      {"foo://0x7f.1/", nullptr, "foo://0x7f.1/"},
  });
}

TEST(UrlParse, Ipv6Forms) {
  check_cases({
      {"http://[::1]:8080/", nullptr, "http://[::1]:8080/"},
      {"http://[1:0::]/", nullptr, "http://[1::]/"},
      {"http://[0:0:0:0:0:0:13.1.68.3]/", nullptr, "http://[::d01:4403]/"},
      {"http://[::127.0.0.1]/", nullptr, "http://[::7f00:1]/"},
      {"http://[1:2:3:4:5:6:7:8]/", nullptr, "http://[1:2:3:4:5:6:7:8]/"},
      {"http://[1:0:0:2:0:0:0:3]/", nullptr, "http://[1:0:0:2::3]/"},
      {"http://[1:0:0:2:0:0:3:4]/", nullptr, "http://[1::2:0:0:3:4]/"},
      {"http://[1:2:3:4:5:6:0:8]/", nullptr, "http://[1:2:3:4:5:6:0:8]/"},
      {"http://[ABCD::0001]/", nullptr, "http://[abcd::1]/"},
      {"http://[::]/", nullptr, "http://[::]/"},
      {"sc://[::1]/", nullptr, "sc://[::1]/"},
      {"http://[1::2::3]/", nullptr, nullptr},
      {"http://[::1.2.3.]/", nullptr, nullptr},
      {"http://[::1.2.3.4.5]/", nullptr, nullptr},
      {"http://[::01.2.3.4]/", nullptr, nullptr},
      {"http://[1:2:3:4:5:6:7:8:9]/", nullptr, nullptr},
      {"http://[1:2:3:4:5:6:7]/", nullptr, nullptr},
      {"http://[12345::]/", nullptr, nullptr},
      {"http://[:1]/", nullptr, nullptr},
      {"http://[1:]/", nullptr, nullptr},
      {"http://[::1/", nullptr, nullptr},
      {"http://[::1]x/", nullptr, nullptr},
  });
}

TEST(UrlParse, UserinfoAndAuthority) {
  check_cases({
      {"http://user:pass@foo:21/bar;par?b#c", nullptr, "http://user:pass@foo:21/bar;par?b#c"},
      {"https://test:@test", nullptr, "https://test@test/"},
      {"https://:@test", nullptr, "https://test/"},
      {"http://@www.example.com", nullptr, "http://www.example.com/"},
      {"http://a@b@c/", nullptr, "http://a%40b@c/"},
      {"http://a b:c d@h/", nullptr, "http://a%20b:c%20d@h/"},
      {"http://u:p:q@h/", nullptr, "http://u:p%3Aq@h/"},
      {"http://@/www.example.com", nullptr, nullptr},
      {"http://user@/www.example.com", nullptr, nullptr},
      {"http://user:pass@/", nullptr, nullptr},
  });
}

TEST(UrlParse, PathsAndDotSegments) {
  check_cases({
      {"http://example.com/foo/%2e%2", nullptr, "http://example.com/foo/%2e%2"},
      {"http://example.com/foo/%2e./%2e%2e/.%2e/%2e.bar", nullptr, "http://example.com/%2e.bar"},
      {"http://example.com/foo/%2E%2E/bar", nullptr, "http://example.com/bar"},
      {"http://example.com////../..", nullptr, "http://example.com//"},
      {"http://example.com/foo/bar//..", nullptr, "http://example.com/foo/bar/"},
      {"http://example.com/foo/.", nullptr, "http://example.com/foo/"},
      {"http://example.com/foo/%2E", nullptr, "http://example.com/foo/"},
      {"http://example.com/foo/..", nullptr, "http://example.com/"},
      {"http://example.com/../../x", nullptr, "http://example.com/x"},
      {"http://example.com/a\\..\\b", nullptr, "http://example.com/b"},
      {"http://example.com/..a/a..", nullptr, "http://example.com/..a/a.."},
      {"http://www/foo%2Ehtml", nullptr, "http://www/foo%2Ehtml"},
      {"http://example.com/\"quoted\" <x>{y}`z`^", nullptr,
       "http://example.com/%22quoted%22%20%3Cx%3E%7By%7D%60z%60%5E"},
      {"http://example.com/(%28:%3A%29);=@", nullptr, "http://example.com/(%28:%3A%29);=@"},
      {"http://example.com/\xe4\xbd\xa0\xe5\xa5\xbd", nullptr, "http://example.com/%E4%BD%A0%E5%A5%BD"},
      {"http://example.com/\x7f", nullptr, "http://example.com/%7F"},
      // Not special: a backslash is plain data, not a separator.
      {"foo://h/a\\..\\b", nullptr, "foo://h/a\\..\\b"},
      {"foo://h/a/../b", nullptr, "foo://h/b"},
      {"web+demo:/.//not-a-host/", nullptr, "web+demo:/.//not-a-host/"},
      {"web+demo:/..//", nullptr, "web+demo:/.//"},
  });
}

TEST(UrlParse, QueryAndFragmentEncoding) {
  check_cases({
      {"http://a/?'x y\"<>", nullptr, "http://a/?%27x%20y%22%3C%3E"},
      {"foo://a/?'x", nullptr, "foo://a/?'x"},
      {"http://a/?q=1?2/3#f?g#h", nullptr, "http://a/?q=1?2/3#f?g#h"},
      {"http://a/#` <>\"{}", nullptr, "http://a/#%60%20%3C%3E%22{}"},
      {"http://a/?\xc3\xa7", nullptr, "http://a/?%C3%A7"},
      {"http://a/?", nullptr, "http://a/?"},
      {"http://a/#", nullptr, "http://a/#"},
  });
}

TEST(UrlParse, NonSpecialAndOpaque) {
  check_cases({
      {"mirvane:dashboard/tasks/42", nullptr, "mirvane:dashboard/tasks/42"},
      {"mirvane://dashboard/tasks/42", nullptr, "mirvane://dashboard/tasks/42"},
      {"mirvane://open/dashboard/tasks/42", nullptr, "mirvane://open/dashboard/tasks/42"},
      {"MIRVANE://Open/X", nullptr, "mirvane://Open/X"},
      {"mailto:someone@example.com?subject=hi", nullptr, "mailto:someone@example.com?subject=hi"},
      {"javascript:alert(1)", nullptr, "javascript:alert(1)"},
      {"sc:\\../", nullptr, "sc:\\../"},
      {"sc:a\x01\xc3\xb1", nullptr, "sc:a%01%C3%B1"},
      {"sc://\xc3\xb1/", nullptr, "sc://%C3%B1/"},
      {"sc://%/", nullptr, "sc://%/"},
      {"sc://a b/", nullptr, nullptr},
      {"sc://a<b/", nullptr, nullptr},
      {"sc://[/", nullptr, nullptr},
      {"sc://", nullptr, "sc://"},
      {"sc://x", nullptr, "sc://x"},
      {"sc:///x", nullptr, "sc:///x"},
      {"sc://x:123/", nullptr, "sc://x:123/"},
  });
}

TEST(UrlParse, RelativeResolution) {
  const char* base = "http://a/b/c/d;p?q";
  check_cases({
      {"g", base, "http://a/b/c/g"},
      {"./g", base, "http://a/b/c/g"},
      {"g/", base, "http://a/b/c/g/"},
      {"/g", base, "http://a/g"},
      {"//g", base, "http://g/"},
      {"?y", base, "http://a/b/c/d;p?y"},
      {"g?y", base, "http://a/b/c/g?y"},
      {"#s", base, "http://a/b/c/d;p?q#s"},
      {"g#s", base, "http://a/b/c/g#s"},
      {";x", base, "http://a/b/c/;x"},
      {"", base, "http://a/b/c/d;p?q"},
      {".", base, "http://a/b/c/"},
      {"..", base, "http://a/b/"},
      {"../g", base, "http://a/b/g"},
      {"../..", base, "http://a/"},
      {"../../../g", base, "http://a/g"},
      {"/./g", base, "http://a/g"},
      {"g.", base, "http://a/b/c/g."},
      {"..g", base, "http://a/b/c/..g"},
      {"g/../h", base, "http://a/b/c/h"},
      {"g;x=1/../y", base, "http://a/b/c/y"},
      {"not a url", base, "http://a/b/c/not%20a%20url"},
      {"\\\\server\\x", base, "http://server/x"},
      {"http:g", base, "http://a/b/c/g"},
      {"https:g", base, "https://g/"},
      {"HTTP://OTHER/x", base, "http://other/x"},
      {"../x", "http://example.com/a/b/c", "http://example.com/a/x"},
      {"../x", "mirvane://host/a/b", "mirvane://host/x"},
      {"x", "foo://h", "foo://h/x"},
      {"#frag", "mailto:a@b", "mailto:a@b#frag"},
      {"y", "mailto:a@b", nullptr},
      {"//evil.example/auth/callback", "http://127.0.0.1", "http://evil.example/auth/callback"},
      {"/auth/./callback?code=c", "http://127.0.0.1", "http://127.0.0.1/auth/callback?code=c"},
      {"\\\\evil.example\\auth", "http://127.0.0.1", "http://evil.example/auth"},
      {"/\\evil.example/x", "http://127.0.0.1", "http://evil.example/x"},
  });
}

TEST(UrlParse, FileUrls) {
  check_cases({
      {"file:///C:/x", nullptr, "file:///C:/x"},
      {"file://localhost/etc/x", nullptr, "file:///etc/x"},
      {"file://LOCALHOST/etc/x", nullptr, "file:///etc/x"},
      {"file://host/share/x", nullptr, "file://host/share/x"},
      {"file:c:\\foo\\bar", nullptr, "file:///c:/foo/bar"},
      {"file://C|/x", nullptr, "file:///C:/x"},
      {"file:///C:/../..", nullptr, "file:///C:/"},
      {"/x", "file:///C:/a/b", "file:///C:/x"},
      {"../../..", "file:///C:/a", "file:///C:/"},
      {"y", "file:///a/b", "file:///a/y"},
      {"file:", nullptr, "file:///"},
  });
}

// An "xn--" label must be Punycode of a valid, non-ASCII label, whatever the
// case of its prefix; every other ASCII label passes as it is.
TEST(UrlParse, ALabelsOfSpecialHostsAreChecked) {
  check_cases({
      // Decodes to compatibility characters that UTS #46 maps to others.
      {"http://a.b.c.xn--pokxncvks", nullptr, nullptr},
      {"http://10.0.0.xn--pokxncvks", nullptr, nullptr},
      {"http://a.b.c.XN--pokxncvks", nullptr, nullptr},
      {"http://a.b.c.Xn--pokxncvks", nullptr, nullptr},
      {"http://10.0.0.XN--pokxncvks", nullptr, nullptr},
      {"http://10.0.0.xN--pokxncvks", nullptr, nullptr},
      {"http://a.b.c.xn--pokxncvks./", nullptr, nullptr},
      // Empty Punycode, in every scheme whose host is a domain.
      {"https://xn--/", nullptr, nullptr},
      {"file://xn--/p", nullptr, nullptr},
      {"ws://XN--:8080/", nullptr, nullptr},
      {"ftp://user@xn--.example/", nullptr, nullptr},
      {"//xn--/x", "http://example.com/", nullptr},
      // Decodes to ASCII only, to a control character, to a lone joiner.
      {"http://xn--ascii-/", nullptr, nullptr},
      {"http://xn--a/", nullptr, nullptr},
      {"http://xn--a.xn--nxa/", nullptr, nullptr},
      {"http://xn--1ug.example/", nullptr, nullptr},
      // Valid A-labels stay, lower-cased; percent-encoded prefixes are decoded first.
      {"http://xn--nxa.example/", nullptr, "http://xn--nxa.example/"},
      {"https://XN--NXA.XN--BCHER-KVA/p", nullptr, "https://xn--nxa.xn--bcher-kva/p"},
      {"http://%78n--fiqs8s/", nullptr, "http://xn--fiqs8s/"},
      {"http://%78n--/", nullptr, nullptr},
      {"file://xn--n3h/p", nullptr, "file://xn--n3h/p"},
      {"http://a.xn--4db/", nullptr, "http://a.xn--4db/"},
      // Labels that only look like A-labels, and non-special hosts, are left alone.
      {"http://axn--/", nullptr, "http://axn--/"},
      {"http://xn-a.xn-/", nullptr, "http://xn-a.xn-/"},
      {"foo://xn--/", nullptr, "foo://xn--/"},
      {"foo://a.b.c.xn--pokxncvks/", nullptr, "foo://a.b.c.xn--pokxncvks/"},
  });
}

TEST(UrlPieces, LoopbackTargetsAndDeepLinks) {
  auto loopback = parse("http://127.0.0.1");
  ASSERT_TRUE(loopback);

  auto callback = parse("/auth/./callback?code=c&state=s", &*loopback);
  ASSERT_TRUE(callback);
  EXPECT_EQ(callback->host, "127.0.0.1");
  EXPECT_EQ(callback->pathname(), "/auth/callback");
  EXPECT_EQ(callback->query, "code=c&state=s");
  EXPECT_EQ(callback->search(), "?code=c&state=s");

  auto evil = parse("//evil.example/auth/callback", &*loopback);
  ASSERT_TRUE(evil);
  EXPECT_EQ(evil->host, "evil.example");
  EXPECT_EQ(evil->pathname(), "/auth/callback");

  auto doubled = parse("http://127.0.0.1//evil.example/x");
  ASSERT_TRUE(doubled);
  EXPECT_EQ(doubled->host, "127.0.0.1");
  EXPECT_EQ(doubled->pathname(), "//evil.example/x");
  EXPECT_EQ(doubled->path, (std::vector<std::string>{"", "evil.example", "x"}));

  auto opaque = parse("mirvane:dashboard/tasks/42");
  ASSERT_TRUE(opaque);
  EXPECT_TRUE(opaque->opaque_path);
  EXPECT_FALSE(opaque->host);
  EXPECT_EQ(opaque->opaque, "dashboard/tasks/42");
  EXPECT_EQ(opaque->pathname(), "dashboard/tasks/42");
  EXPECT_EQ(opaque->origin(), "null");

  auto hosted = parse("mirvane://dashboard/tasks/42?tab=x#c");
  ASSERT_TRUE(hosted);
  EXPECT_FALSE(hosted->opaque_path);
  EXPECT_FALSE(hosted->is_special());
  EXPECT_EQ(hosted->scheme, "mirvane");
  EXPECT_EQ(hosted->host, "dashboard");
  EXPECT_EQ(hosted->pathname(), "/tasks/42");
  EXPECT_EQ(hosted->query, "tab=x");
  EXPECT_EQ(hosted->fragment, "c");
}

TEST(UrlPieces, BlobUrlsCarryTheOriginOfTheWebPageThatMadeThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"blob:https://example.com:443/", "https://example.com"},
      {"blob:http://example.org:88/uuid", "http://example.org:88"},
      {"blob:d3958f5c-0777-0845-9dcf-2cb28783acaf", "null"},
      {"blob:ftp://host/path", "null"},
      {"blob:ws://example.org/", "null"},
      {"blob:file://host/path", "null"},
      {"blob:blob:https://example.org/", "null"},
      {"blob:http%3a//example.org/", "null"},
  };
  for (const auto& [input, origin] : cases) {
    auto url = parse(input);
    ASSERT_TRUE(url) << input;
    EXPECT_EQ(url->origin(), origin) << input;
  }
}

TEST(UrlPieces, PortsOriginAndSearch) {
  struct Case {
    const char* input;
    std::optional<uint16_t> port;
    const char* origin;
    const char* search;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/x?", 8080, "http://127.0.0.1:8080", ""},
      {"https://a:443/?q", std::nullopt, "https://a", "?q"},
      {"http://[::1]:80/", std::nullopt, "http://[::1]", ""},
      {"wss://h:444/", 444, "wss://h:444", ""},
      {"http://u:p@h/", std::nullopt, "http://h", ""},
      {"file:///x", std::nullopt, "null", ""},
      {"mirvane://x:80/", 80, "null", ""},
      {"mailto:a?subject=1", std::nullopt, "null", "?subject=1"},
  };
  for (const auto& c : cases) {
    auto url = parse(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->port, c.port) << c.input;
    EXPECT_EQ(url->origin(), c.origin) << c.input;
    EXPECT_EQ(url->search(), c.search) << c.input;
  }
}

TEST(UrlPieces, UserinfoIsSplitAndEncoded) {
  auto url = parse("https://us er:p@ss:w@host/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->username, "us%20er");
  EXPECT_EQ(url->password, "p%40ss%3Aw");
  EXPECT_EQ(url->host, "host");
}

TEST(FormUrlencoded, SplitsDecodesAndReplacesBadUtf8) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* query;
    Pairs expected;
  };
  const Case cases[] = {
      {"code=abc&state=x%2By", {{"code", "abc"}, {"state", "x+y"}}},
      {"a+b=c+d", {{"a b", "c d"}}},
      {"&&a&=x&", {{"a", ""}, {"", "x"}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"%zz=%4&%=%%41", {{"%zz", "%4"}, {"%", "%A"}}},
      {"x=%C3%A7%C4%B1", {{"x", "\xc3\xa7\xc4\xb1"}}},
      {"x=%FF", {{"x", "\xef\xbf\xbd"}}},
      {"x=%F0%9F%98", {{"x", "\xef\xbf\xbd"}}},
      {"x=%ED%A0%80", {{"x", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}}},
      {"x=%C3", {{"x", "\xef\xbf\xbd"}}},
      {"x=%E2%82%ACy", {{"x", "\xe2\x82\xac" "y"}}},
      {"", {}},
      {"a=1&a=2", {{"a", "1"}, {"a", "2"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(orv::url::parse_form_urlencoded(c.query), c.expected) << c.query;
}

TEST(PercentDecode, KeepsPlusAndBrokenEscapes) {
  EXPECT_EQ(orv::url::percent_decode("%41%2b+"), "A++");
  EXPECT_EQ(orv::url::percent_decode("%"), "%");
  EXPECT_EQ(orv::url::percent_decode("%4"), "%4");
  EXPECT_EQ(orv::url::percent_decode("%4g"), "%4g");
  EXPECT_EQ(orv::url::percent_decode("%%41"), "%A");
  EXPECT_EQ(orv::url::percent_decode("a%00b"), std::string("a\0b", 3));
}

}  // namespace
