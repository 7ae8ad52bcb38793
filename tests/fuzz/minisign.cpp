// Minisign's key and signature files: any text as either (plain or in the
// base64 the build and the feed carry); no signature made of the input
// verifies against the built-in test key.
#include <string>

#include "fuzz_check.hpp"
#include "updater/minisign.hpp"

namespace {

// A key pair made for this target only (its secret half was not kept), and
// the text its two seed signatures sign (corpus/minisign/prehashed.minisig,
// legacy.minisig).
constexpr std::string_view kTestKey =
    "untrusted comment: minisign public key D9F427F5609908AE\n"
    "RWSuCJlg9Sf02T88/dUCRkvjLZKGu0oe6qY9vZKJ5O5l4gX+sQ9WgOoi\n";
constexpr std::string_view kSignedText = "Orvesta kas\xC4\xB1m raporu\n";
constexpr std::string_view kSignedComments[] = {
    "timestamp:1797520886\tfile:msg.txt\thashed",
    "timestamp:1797520886\tfile:msg.txt",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace minisign = orv::platform::minisign;
  const std::string_view text = orv::fuzz::text_of(data, size);
  if (auto key = minisign::parse_public_key(text)) (void)minisign::key_id_text(key->key_id);

  auto signature = minisign::parse_signature(text);
  if (!signature) return 0;
  static const auto key = minisign::parse_public_key(kTestKey);
  FUZZ_CHECK(key.has_value());
  // Without the secret key nothing new verifies: only the two signatures made
  // with it, each with the trusted comment its global signature covers.
  if (minisign::verify_bytes(*key, *signature, kSignedText)) {
    bool known = false;
    for (std::string_view comment : kSignedComments) known = known || signature->trusted_comment == comment;
    FUZZ_CHECK(known);
  }
  FUZZ_CHECK(!minisign::verify_bytes(*key, *signature, text));
  return 0;
}
