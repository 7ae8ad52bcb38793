/*
 * Tests the message that a second launch of the program sends to the one already running.
 * encode_second_launch joins the working folder and the arguments with bars and ends the message
 * with one NUL. Inside a piece it escapes each bar as ESC then 'b' and each ESC as ESC then 'e'.
 * decode_second_launch splits at bars up to the first NUL, so every launch must survive a round
 * trip exactly. Decoding also replaces invalid UTF-8 through utf8_lossy, and single_instance_name
 * adds a fixed suffix to an identifier.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/single_instance.hpp"

namespace {

using orv::platform::SecondLaunch;

// The folder comes first, then each argument, with no escape added when no piece holds a bar or
// ESC.
TEST(SecondLaunchMessage, EncodesFolderArgumentsAndOneNul) {
  // Without a bar or an escape the message is the plain join.
  const std::string message =
      orv::platform::encode_second_launch({"/home/ayşe/iş", {"/opt/orvesta", "mirvane://open/a%7Cb"}});
  EXPECT_EQ(message, std::string("/home/ayşe/iş|/opt/orvesta|mirvane://open/a%7Cb") + '\0');
}

// Literals break after "\x1b" because a following 'b' or 'e' would otherwise be read as more hex
// digits of the same escape. For example, the argument ESC,'b',bar encodes as ESC 'e', 'b', ESC
// 'b'.
TEST(SecondLaunchMessage, BarsAndEscapesInsideAPieceAreEscaped) {
  const std::string message = orv::platform::encode_second_launch(
      {"/w|x", {"/opt/orvesta", "mirvane://open/dashboard|tasks", "\x1b", "\x1b" "b|"}});
  EXPECT_EQ(message, std::string("/w\x1b" "bx|/opt/orvesta|mirvane://open/dashboard\x1b" "btasks|\x1b" "e|"
                                 "\x1b" "eb\x1b" "b") +
                         '\0');
  // An ESC an older sender passed through raw, not followed by b or e, stays.
  auto launch = orv::platform::decode_second_launch(std::string("/w|\x1bx|a\x1b\0", 10));
  EXPECT_EQ(launch.arguments, (std::vector<std::string>{"\x1bx", "a\x1b"}));
}

// Each case must come back field by field: empty folders, empty and repeated arguments, lone bars
// and escapes, and multibyte UTF-8. {"/w",{}} and {"",{""}} must stay apart, so a bar after the
// folder always means at least one argument.
TEST(SecondLaunchMessage, RoundTripIsExactForEveryArgument) {
  const SecondLaunch cases[] = {
      {"/w", {"/opt/orvesta", "mirvane://open/dashboard|tasks"}},
      {"/w", {"/opt/orvesta", "{|"}},
      {"/iş|yer", {"/opt/orvesta", "|", "||", "|a|", ""}},
      {"", {"/opt/orvesta", "\x1b", "\x1b" "b", "\x1b" "e", "\x1b|\x1b", "a\x1b"}},
      {"/w", {"/opt/orvesta", "", "", ""}},
      {"/w", {}},
      {"", {""}},
      {"/home/ayşe", {"/opt/orvesta", "mirvane://open/görev?q=ç|ş&x=\xF0\x9F\x98\x80"}},
  };
  for (const auto& c : cases) {
    const std::string message = orv::platform::encode_second_launch(c);
    // The message is streamed on failure so the encoded bytes show in the report.
    SecondLaunch back = orv::platform::decode_second_launch(message);
    EXPECT_EQ(back.working_folder, c.working_folder) << message;
    EXPECT_EQ(back.arguments, c.arguments) << message;
  }
}

// The bar inside "c||d" is taken as a separator, so raw text from an unescaped sender splits
// wherever it has a bar.
TEST(SecondLaunchMessage, DecodeSplitsAtEveryBarUpToTheFirstNul) {
  struct Case {
    std::string message;
    std::string folder;
    std::vector<std::string> arguments;
  };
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

// Each maximal invalid subpart becomes one U+FFFD (EF BF BD). A truncated sequence such as E2 82
// counts once. The surrogate ED A0 80 and the overlong C0 AF give one replacement per byte,
// because no valid sequence starts with their first bytes together.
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
  // Decoding applies the same replacement to the folder: "/w" then FF becomes "/w" then EF BF BD.
  auto launch = orv::platform::decode_second_launch(std::string("/w\xFF|x\0", 6));
  EXPECT_EQ(launch.working_folder, "/w\xEF\xBF\xBD");
}

TEST(SingleInstanceName, IsTheIdentifierWithItsSuffix) {
  EXPECT_EQ(orv::platform::single_instance_name("com.quillfen.mirvane"), "com.quillfen.mirvane-sim");
}

}  // namespace
