/*
 * Tests the second-launch message and its helpers. Encoding joins the folder and the arguments
 * with bars and ends with one NUL. Decoding splits at every bar up to the first NUL, so a bar
 * inside an argument does not survive a round trip. Invalid UTF-8 becomes replacement characters.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/single_instance.hpp"

namespace {

using orv::platform::SecondLaunch;

TEST(SecondLaunchMessage, EncodesFolderArgumentsAndOneNul) {
  const std::string message =
      orv::platform::encode_second_launch({"/home/ayşe/iş", {"/opt/orvesta", "mirvane://open/a|b"}});
  EXPECT_EQ(message, std::string("/home/ayşe/iş|/opt/orvesta|mirvane://open/a|b") + '\0');
}

TEST(SecondLaunchMessage, DecodeSplitsAtEveryBarUpToTheFirstNul) {
  struct Case {
    std::string message;
    std::string folder;
    std::vector<std::string> arguments;
  };
  // The explicit lengths keep the embedded NULs, which a plain C-string constructor would cut off
  // at the first one.
  const Case cases[] = {
      {std::string("/w|/opt/orvesta|mirvane://x\0ignored|more", 40), "/w", {"/opt/orvesta", "mirvane://x"}},
      {std::string("/w|/opt/orvesta", 15), "/w", {"/opt/orvesta"}},  // no NUL: the whole text
      {std::string("|/opt/orvesta\0", 14), "", {"/opt/orvesta"}},    // unreadable folder sent empty
      {std::string("/w|\0", 4), "/w", {""}},
      {std::string(), "", {}},
      {std::string("a|b|c||d\0", 9), "a", {"b", "c", "", "d"}},  // "|" inside a piece splits too
  };
  for (const auto& c : cases) {
    SecondLaunch launch = orv::platform::decode_second_launch(c.message);
    EXPECT_EQ(launch.working_folder, c.folder) << c.message;
    EXPECT_EQ(launch.arguments, c.arguments) << c.message;
  }
}

// A truncated but well-formed start of a sequence, such as E2 82, becomes one replacement. In ED
// A0 80 no byte can extend the one before it, so each byte becomes its own replacement, three in
// all.
TEST(SecondLaunchMessage, InvalidUtf8IsReplacedPerMaximalSubpart) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain ascii", "plain ascii"},
      {"ç\xC3", "ç\xEF\xBF\xBD"},                       // truncated two-byte sequence at the end
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},               // byte that never starts a sequence
      {"\xE2\x82" "x", "\xEF\xBF\xBD" "x"},             // truncated three-byte: one replacement
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: each byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},         // overlong
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},         // a valid four-byte emoji
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(orv::platform::utf8_lossy(input), expected);
  // The lossy conversion applies to the decoded folder as well.
  auto launch = orv::platform::decode_second_launch(std::string("/w\xFF|x\0", 6));
  EXPECT_EQ(launch.working_folder, "/w\xEF\xBF\xBD");
}

TEST(SingleInstanceName, IsTheIdentifierWithItsSuffix) {
  EXPECT_EQ(orv::platform::single_instance_name("com.quillfen.mirvane"), "com.quillfen.mirvane-sim");
}

}  // namespace
