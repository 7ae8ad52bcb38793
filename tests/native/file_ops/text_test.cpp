#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "file_ops/text.hpp"

namespace {

using orv::file_ops::utf8_lossy;

// Each ill-formed byte becomes one U+FFFD; the well-formed bytes around it
// stay as they were.
TEST(Utf8Lossy, ReplacesEachIllFormedByteAndKeepsTheRest) {
  const std::string R = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", ""},
      {"DSC00001.JPG", "DSC00001.JPG"},
      {"/card/\xC3\x96rnek/\xE2\x82\xAC.mp4", "/card/\xC3\x96rnek/\xE2\x82\xAC.mp4"},
      {"a\xFF" "b", "a" + R + "b"},
      {"\xFF", R},
      {"\xFF\xFE" "x", R + R + "x"},
      {"end\xC3", "end" + R},                          // a sequence cut short at the end
      {"\xE2\x82" "x", R + R + "x"},                     // cut short before another character
      {"\xED\xA0\x80", R + R + R},                       // a surrogate
      {"\xF0\x9F\x8E\xA5 clip\x80.mov", "\xF0\x9F\x8E\xA5 clip" + R + ".mov"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(utf8_lossy(input), expected) << input;
}

}  // namespace
