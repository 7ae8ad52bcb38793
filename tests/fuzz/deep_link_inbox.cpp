// The deep-link inbox's payload decoders: any text; every link they take is
// a URL in its standard form, and the inbox hands each link on exactly once.
#include <string>

#include "deep_link_inbox/deep_link_inbox.hpp"
#include "fuzz_check.hpp"
#include "net/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string payload(orv::fuzz::text_of(data, size));
  namespace inbox_ns = orv::deep_link_inbox;

  if (auto links = inbox_ns::decode_new_url_payload(payload)) {
    for (const std::string& link : *links) {
      auto url = orv::url::parse(link);
      FUZZ_CHECK(url.has_value());
      FUZZ_CHECK(url->href() == link);
    }
    inbox_ns::DeepLinkInbox inbox;
    for (const std::string& link : *links) FUZZ_CHECK(!inbox_ns::offer_deep_link(inbox, link).has_value());
    auto pending = inbox_ns::take_pending(inbox);
    FUZZ_CHECK(pending.has_value() == !links->empty());
    if (pending) FUZZ_CHECK(*pending == links->back());
    for (const std::string& link : *links) FUZZ_CHECK(inbox_ns::offer_deep_link(inbox, link) == link);
    FUZZ_CHECK(!inbox_ns::take_pending(inbox).has_value());
  }
  (void)inbox_ns::decode_nav_payload(payload);
  return 0;
}
