// The update feed's answer: any body under the statuses the feed gives; an
// announced release is newer than the running version and names its package.
#include "fuzz_check.hpp"
#include "updater/updater.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const long statuses[] = {200, 204, 404, 500};
  const long status = statuses[data[0] % 4];
  const std::string_view body = orv::fuzz::text_of(data + 1, size - 1);
  auto answer = orv::platform::decode_feed_answer(status, body, "1.1.0", 64 * 1024);
  if (!answer) {
    FUZZ_CHECK(!answer.error().empty());
    return 0;
  }
  if (!*answer) return 0;
  FUZZ_CHECK(status == 200);
  const auto& release = **answer;
  auto version = orv::platform::parse_semantic_version(release.version);
  FUZZ_CHECK(version.has_value());
  auto current = orv::platform::parse_semantic_version("1.1.0");
  FUZZ_CHECK(orv::platform::compare_semantic_versions(*version, *current) > 0);
  return 0;
}
