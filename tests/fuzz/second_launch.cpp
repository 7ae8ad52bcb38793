// The hand-over message of a second launch: any bytes decode, and a launch
// (working folder and arguments, each UTF-8 text without NUL) comes through
// encoding and decoding exactly as it was.
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "platform/single_instance.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = orv::fuzz::text_of(data, size);
  (void)orv::platform::decode_second_launch(text);

  // The input split at NUL bytes: the folder first, then the arguments, made
  // valid UTF-8 the way the launch itself reads its own arguments.
  orv::platform::SecondLaunch launch;
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\0') {
      pieces.push_back(orv::platform::utf8_lossy(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  launch.working_folder = pieces.front();
  launch.arguments.assign(pieces.begin() + 1, pieces.end());
  if (launch.arguments.empty()) launch.arguments.push_back("orvesta");

  const std::string message = orv::platform::encode_second_launch(launch);
  const orv::platform::SecondLaunch back = orv::platform::decode_second_launch(message);
  FUZZ_CHECK(back.working_folder == launch.working_folder);
  FUZZ_CHECK(back.arguments == launch.arguments);
  return 0;
}
