// Where UTS #46 and the IDN functions of Windows disagree, the Linux backend
// follows UTS #46 as browsers do: non-transitional mapping, the Bidi rule
// across the whole domain, symbols such as emoji allowed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "net/url.hpp"
#include "platform/idna.hpp"

namespace {

using orv::platform::domain_to_ascii;

TEST(DomainToAscii, FollowsUts46WhereSystemsDiffer) {
  struct Case {
    const char* input;
    const char* expected;  // nullptr: refused
  };
  const std::vector<Case> cases = {
      {"faß.de", "xn--fa-hia.de"},  // ß stays (non-transitional)
      {"xn--zca", "xn--zca"},
      {"xn--3xa", "xn--3xa"},        // final sigma stays
      {"xn--ls8h", "xn--ls8h"},      // an emoji is a valid label
      {"1.xn--4db", nullptr},        // a digit-led label in a right-to-left domain
      {"a.xn--4db", "a.xn--4db"},
      {"xn--4db.1a", nullptr},
  };
  for (const auto& c : cases) {
    std::optional<std::string> expected;
    if (c.expected) expected = c.expected;
    EXPECT_EQ(domain_to_ascii(c.input), expected) << c.input;
  }
}

TEST(UrlParse, HostsFollowUts46WhereSystemsDiffer) {
  auto href = [](const char* input) -> std::optional<std::string> {
    auto url = orv::url::parse(input);
    if (!url) return std::nullopt;
    return url->href();
  };
  EXPECT_EQ(href("http://XN--ZCA.example/"), "http://xn--zca.example/");
  EXPECT_EQ(href("https://xn--ls8h/"), "https://xn--ls8h/");
  EXPECT_EQ(href("http://1.xn--4db/"), std::nullopt);
}

}  // namespace
