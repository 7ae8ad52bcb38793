// The settings file's decoder: any text; a record it takes is written in the
// file's form and read back as the same record.
#include "settings/settings.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto settings = orv::settings::parse_settings_text(orv::fuzz::text_of(data, size));
  if (!settings) {
    FUZZ_CHECK(!settings.error().empty());
    return 0;
  }
  auto file = orv::settings::settings_file_text(*settings);
  if (!file) return 0;  // a value the file form cannot hold is refused, not written
  auto back = orv::settings::parse_settings_text(*file);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(*back == *settings);
  auto decoded = orv::settings::decode_settings(orv::settings::settings_json(*settings));
  FUZZ_CHECK(decoded.has_value());
  FUZZ_CHECK(*decoded == *settings);
  return 0;
}
