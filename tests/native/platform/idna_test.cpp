#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/idna.hpp"

namespace {

using orv::platform::domain_to_ascii;

struct DomainCase {
  const char* input;
  const char* expected;  // nullptr: refused
};

void check_domains(const std::vector<DomainCase>& cases) {
  for (const auto& c : cases) {
    std::optional<std::string> expected;
    if (c.expected) expected = c.expected;
    EXPECT_EQ(domain_to_ascii(c.input), expected) << c.input;
  }
}

TEST(DomainToAscii, MapsEncodesAndRefusesAsHostParsingDoes) {
  check_domains({
      // Non-ASCII labels are mapped (lower case, width, the ideographic full
      // stop) and encoded.
      {"Bücher.example", "xn--bcher-kva.example"},
      {"ΒΕΤΑ.gr", "xn--mxabj4d.gr"},
      {"日本語。jp", "xn--wgv71a119e.jp"},
      {"\xEF\xBD\x85\xEF\xBD\x98.com", "ex.com"},  // full-width "ex"
      {"☃.net", "xn--n3h.net"},
      // ASCII passes as it is, lower-cased; the length and hyphen rules of
      // DNS names are not applied.
      {"Example.COM", "example.com"},
      {"a..b", "a..b"},
      {"-x.y-", "-x.y-"},
      {"ab--c.example", "ab--c.example"},
      {"under_score.example", "under_score.example"},
      // A-labels are decoded and checked.
      {"xn--nxa.XN--BCHER-KVA", "xn--nxa.xn--bcher-kva"},
      {"xn--", nullptr},
      {"xn--pokxncvks", nullptr},
      {"xn--ascii-", nullptr},
      {"xn--a", nullptr},
      {"xn--1ug", nullptr},
      {"a.xn--a-ecp.ru", nullptr},
      {"xn--bcher-kva.xn--", nullptr},
  });
  const std::string long_label = std::string(300, 'a') + ".example";
  EXPECT_EQ(domain_to_ascii(long_label), long_label);
}

}  // namespace
