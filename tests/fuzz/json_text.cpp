// The reader of outside JSON: any bytes under every option, and a text it
// takes reads back to the same value from its own serialisation.
#include "fuzz_check.hpp"
#include "base/json_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the options, the rest is the text.
  const uint8_t choice = data[0];
  const std::string_view text = orv::fuzz::text_of(data + 1, size - 1);
  orv::JsonReadOptions options;
  options.max_bytes = (choice & 1) ? 4096 : size_t{1} << 20;
  options.max_depth = (choice & 2) ? 4 : orv::kJsonMaxDepth;
  options.repeated = static_cast<orv::RepeatedMembers>((choice >> 2) % 3);
  options.report_lone_surrogates = (choice & 0x20) != 0;

  orv::JsonRead read = orv::read_json(text, options);
  if (read.fault == orv::JsonFault::TooLarge) FUZZ_CHECK(text.size() > options.max_bytes);
  if (read.fault == orv::JsonFault::NotJson || read.fault == orv::JsonFault::TooLarge) {
    FUZZ_CHECK(read.value.is_null());
    return 0;
  }
  if (!read.ok()) {
    FUZZ_CHECK(!read.detail.empty());
    return 0;
  }
  FUZZ_CHECK(text.size() <= options.max_bytes);
  // What was taken serialises and reads back as itself (replacement characters
  // in place of invalid UTF-8).
  const std::string again = read.value.dump(-1, ' ', false, orv::Json::error_handler_t::replace);
  orv::JsonReadOptions wide = options;
  wide.max_bytes = again.size() + 1;
  orv::JsonRead reread = orv::read_json(again, wide);
  FUZZ_CHECK(reread.ok());
  FUZZ_CHECK(reread.value.dump(-1, ' ', false, orv::Json::error_handler_t::replace) == again);
  return 0;
}
