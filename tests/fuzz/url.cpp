// The URL parser: any text, alone and against a base; a URL it takes
// serialises to a text that parses to the same URL again.
#include <string>

#include "fuzz_check.hpp"
#include "net/url.hpp"

namespace {

void check_reparses(const orv::url::Url& url) {
  const std::string href = url.href();
  auto again = orv::url::parse(href);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->href() == href);
  FUZZ_CHECK(again->origin() == url.origin());
  (void)url.pathname();
  (void)url.search();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = orv::fuzz::text_of(data, size);
  if (auto url = orv::url::parse(text)) check_reparses(*url);

  static const auto base = orv::url::parse("https://www.orvesta.test/panel/gorevler?sayfa=2#liste");
  if (auto relative = orv::url::parse(text, &*base)) check_reparses(*relative);

  // A base from the first half, the input from the second.
  const size_t half = size / 2;
  if (auto first = orv::url::parse(text.substr(0, half))) {
    if (auto joined = orv::url::parse(text.substr(half), &*first)) check_reparses(*joined);
  }

  for (const auto& [name, value] : orv::url::parse_form_urlencoded(text)) {
    (void)name;
    (void)value;
  }
  (void)orv::url::percent_decode(text);
  return 0;
}
