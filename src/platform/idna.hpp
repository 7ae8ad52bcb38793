// Internationalised domain names: UTS #46 processing as browsers apply it to
// the hosts of http(s), ws(s), ftp and file URLs ("domain to ASCII" with
// non-transitional mapping, the Bidi and joiner checks on, and the STD3 rules,
// the hyphen checks and the DNS length limits off). ICU does it on Linux, the
// system's IDN functions on Windows. Safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv::platform {

// The ASCII form of a UTF-8 domain (lower case; a non-ASCII label becomes its
// "xn--" form), or nothing when a label is not valid: an "xn--" label whose
// Punycode does not decode, decodes to nothing or to ASCII only, or decodes to
// a label that is not in its mapped, normalised form or holds code points the
// processing refuses.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace orv::platform
