/*
 * Tests for read_json under its bounds on depth and size, its rule for repeated object members,
 * its reporting of lone surrogate escapes, and what may stand around the value. Each case reads a
 * text with a JsonReadOptions and checks the JsonRead it gets back: the fault, the fault_path that
 * names where the fault is as member names and array indexes written as strings, and the value. A
 * fault does not always leave the value empty: in the deep case reading goes on past the part that
 * is too deep.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_text.hpp"

namespace {

using orv::Json;
using orv::JsonFault;
using orv::JsonRead;
using orv::JsonReadOptions;
using orv::read_json;
using orv::RepeatedMembers;

// nested_arrays(3) gives "[[[0]]]": depth is the count of brackets on each side of inner.
std::string nested_arrays(size_t depth, std::string_view inner = "0") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(JsonText, DepthUpToTheBoundIsReadAndBeyondItIsAFault) {
  JsonReadOptions options;
  JsonRead at_bound = read_json(nested_arrays(orv::kJsonMaxDepth), options);
  EXPECT_TRUE(at_bound.ok()) << at_bound.detail;
  // The dump equals the input, so at exactly the bound nothing is cut or lost.
  EXPECT_EQ(at_bound.value.dump(), nested_arrays(orv::kJsonMaxDepth));

  JsonRead beyond = read_json(nested_arrays(orv::kJsonMaxDepth + 1), options);
  EXPECT_EQ(beyond.fault, JsonFault::TooDeep);
  // The path holds one entry for each level that was entered, so its length is the bound itself.
  EXPECT_EQ(beyond.fault_path.size(), orv::kJsonMaxDepth);
}

TEST(JsonText, AHugelyNestedTextLeavesAValueThatCanBeWrittenAndCopied) {
  // Writing or copying 200,000 levels would recurse past the stack.
  const std::string text = R"({"id":1,"args":{"payload":)" + nested_arrays(200'000) + R"(},"after":true})";
  JsonReadOptions options;
  // The size bound is raised to the text's own length so that the size check passes and only the
  // depth bound is met.
  options.max_bytes = text.size();
  JsonRead read = read_json(text, options);
  EXPECT_EQ(read.fault, JsonFault::TooDeep);
  // The first two entries name the member where the depth ran over; the entries after them are
  // array indexes.
  EXPECT_EQ((std::vector<std::string>(read.fault_path.begin(), read.fault_path.begin() + 2)),
            (std::vector<std::string>{"args", "payload"}));
  // Copying must not recurse through 200,000 levels, and the small dump below shows the deep part
  // was not kept in the value.
  const Json copy = read.value;
  EXPECT_EQ(copy["after"], Json(true));  // reading went on past the skipped part
  EXPECT_LT(copy.dump().size(), 1000u);
}

TEST(JsonText, SizeBoundIsCheckedBeforeReading) {
  JsonReadOptions options;
  options.max_bytes = 10;
  // The first text is 10 bytes, exactly max_bytes, and is read; the second is 11 bytes, one over.
  EXPECT_EQ(read_json(R"(["123456"])", options).fault, JsonFault::None);
  JsonRead read = read_json(R"(["1234567"])", options);
  EXPECT_EQ(read.fault, JsonFault::TooLarge);
  // A text refused for its size leaves a null value.
  EXPECT_TRUE(read.value.is_null());
}

struct RepeatCase {
  const char* text;
  RepeatedMembers rule;
  JsonFault fault;
  std::vector<std::string> path;
};

// RefuseInTopObject looks only at the top object's members and RefuseAnywhere looks at every
// depth, with its path going down through members and array indexes ("1" for the second element).
// In the last case "b" appears at two levels, which is not a repeat.
TEST(JsonText, RepeatedMembersFollowTheChosenRule) {
  const std::vector<RepeatCase> cases = {
      {R"({"a":1,"a":2})", RepeatedMembers::LastWins, JsonFault::None, {}},
      {R"({"a":1,"a":2})", RepeatedMembers::RefuseInTopObject, JsonFault::RepeatedMember, {"a"}},
      {R"({"x":{"a":1,"a":2}})", RepeatedMembers::RefuseInTopObject, JsonFault::None, {}},
      {R"({"x":{"a":1,"a":2}})", RepeatedMembers::RefuseAnywhere, JsonFault::RepeatedMember, {"x", "a"}},
      {R"({"x":[{"b":0},{"a":1,"a":2}]})", RepeatedMembers::RefuseAnywhere, JsonFault::RepeatedMember, {"x", "1", "a"}},
      {R"({"a":{"b":1},"b":2})", RepeatedMembers::RefuseAnywhere, JsonFault::None, {}},
  };
  for (const auto& c : cases) {
    JsonReadOptions options;
    options.repeated = c.rule;
    JsonRead read = read_json(c.text, options);
    EXPECT_EQ(read.fault, c.fault) << c.text;
    EXPECT_EQ(read.fault_path, c.path) << c.text;
  }
  // Outside text is read with the defaults: a repeat at any depth refuses it.
  JsonRead nested = read_json(R"({"x":[{"a":1,"a":2}]})", {});
  EXPECT_EQ(nested.fault, JsonFault::RepeatedMember);
  EXPECT_EQ(nested.fault_path, (std::vector<std::string>{"x", "0", "a"}));
}

struct SurrogateCase {
  const char* text;
  bool lone;
  std::vector<std::string> path;
};

// With report_lone_surrogates, a high surrogate without a following low one, or a low one on its
// own, is a LoneSurrogate fault at its path. A lone surrogate inside a key shows in the path as
// that key with U+FFFD in its place.
TEST(JsonText, LoneSurrogatesAreReportedWhereTheyAreAndPairsAreText) {
  const std::vector<SurrogateCase> cases = {
      {R"({"path":"/tmp/\ud800"})", true, {"path"}},
      {R"({"path":"\uDC00x"})", true, {"path"}},
      {R"({"a":["ok","\ud800\u0041"]})", true, {"a", "1"}},
      {R"({"\udbff":1})", true, {"\xEF\xBF\xBD"}},
      {R"({"a":"\ud83d\ude00"})", false, {}},
      {R"({"a":"\\ud800"})", false, {}},  // an escaped backslash, then plain text
      {R"({"a":"\u00e7"})", false, {}},
  };
  for (const auto& c : cases) {
    JsonReadOptions options;
    options.report_lone_surrogates = true;
    JsonRead read = read_json(c.text, options);
    EXPECT_EQ(read.fault, c.lone ? JsonFault::LoneSurrogate : JsonFault::None) << c.text << " " << read.detail;
    EXPECT_EQ(read.fault_path, c.path) << c.text;
  }
  // Without the option the text is simply not JSON, as the library reads it.
  EXPECT_EQ(read_json(R"(["\ud800"])", {}).fault, JsonFault::NotJson);
  JsonReadOptions options;
  options.report_lone_surrogates = true;
  // With the option the lone surrogate is kept in the value as U+FFFD, and a proper pair becomes
  // one four-byte UTF-8 character.
  EXPECT_EQ(read_json(R"(["\ud800"])", options).value, Json::array({"\xEF\xBF\xBD"}));
  EXPECT_EQ(read_json(R"(["\ud83d\ude00"])", options).value, Json::array({"\xF0\x9F\x98\x80"}));
}

TEST(JsonText, OnlyWhitespaceMaySurroundTheValue) {
  // A leading byte order mark is not whitespace, and an empty text, a cut-off value, trailing text
  // and two values in a row are all NotJson.
  for (const char* text : {"\xEF\xBB\xBF{}", "{} x", "{}{}", "", "{", "nul"})
    EXPECT_EQ(read_json(text, {}).fault, JsonFault::NotJson) << text;
  EXPECT_TRUE(read_json(" \t\r\n{}\n", {}).ok());
}

}  // namespace
