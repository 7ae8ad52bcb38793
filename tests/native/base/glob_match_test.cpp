// The "*" patterns of the HTTP scope and the proxy bypass lists, against host
// names and paths with their separators: a "*" spans any run of characters,
// dots and slashes included, and every other character (also "?") is itself.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/glob_match.hpp"

namespace {

struct GlobCase {
  std::string_view pattern;
  std::string_view text;
  bool matches;
};

TEST(GlobMatch, PatternsAgainstNamesWithSeparators) {
  const std::vector<GlobCase> cases = {
      // no star: the whole text, exactly
      {"", "", true},
      {"", "a", false},
      {"example.com", "example.com", true},
      {"example.com", "example.co", false},
      {"example.com", "example.com.evil.net", false},
      {"example.com", "Example.com", false},  // callers fold case first
      // a star alone, leading, trailing, repeated
      {"*", "", true},
      {"*", "any.host/with/a/path?and=query", true},
      {"**", "", true},
      {"*.example.com", "api.example.com", true},
      {"*.example.com", "a.b.example.com", true},
      {"*.example.com", "example.com", false},       // the dot is part of the pattern
      {"*.example.com", "evilexample.com", false},
      {"*.example.com", "api.example.com.evil.net", false},
      {"/api/*", "/api/", true},
      {"/api/*", "/api/v1/users?id=3", true},
      {"/api/*", "/apiv1", false},
      {"/api/*", "/other/api/x", false},
      {"10.0.*", "10.0.3.4", true},
      {"10.0.*", "10.1.0.0", false},
      // stars inside: the match has to go back and try a longer run
      {"a*b*c", "abc", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "acb", false},
      {"*ab", "aab", true},
      {"*ab", "abab", true},
      {"*ab", "aba", false},
      {"*.*.com", "a.b.com", true},
      {"*.*.com", "ab.com", false},
      {"/x/*/y", "/x/a/b/y", true},
      {"/x/*/y", "/x//y", true},
      {"/x/*/y", "/x/y", false},
      // "?" has no meaning of its own: it matches only a "?"
      {"/search?q=*", "/search?q=ayşe", true},
      {"/search?q=*", "/searchXq=1", false},
      {"host?", "hosts", false},
      {"host?", "host?", true},
      // bytes beyond ASCII compare as bytes
      {"*.örnek.tr", "api.örnek.tr", true},
      {"*.örnek.tr", "api.ornek.tr", false},
  };
  for (const auto& each : cases)
    EXPECT_EQ(orv::platform::glob_match(each.pattern, each.text), each.matches)
        << '"' << each.pattern << "\" against \"" << each.text << '"';
}

// The backtracking is linear in practice: a pattern of many stars against a
// long text that does not match ends (a recursive matcher would not).
TEST(GlobMatch, ManyStarsAgainstALongNameThatDoesNotMatch) {
  const std::string text(20'000, 'a');
  const std::string pattern = "*a*a*a*a*a*a*a*a*a*a*b";
  EXPECT_FALSE(orv::platform::glob_match(pattern, text));
  EXPECT_TRUE(orv::platform::glob_match(pattern, text + "b"));
}

}  // namespace
