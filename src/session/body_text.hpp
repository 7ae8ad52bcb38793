// Turns an HTTP body into UTF-8 text the way browsers do for the encodings a
// JSON answer can come in: a byte-order mark decides first, then the charset
// parameter of Content-Type; UTF-8 when there is neither or the label is not
// one of UTF-8, UTF-16LE/BE or windows-1252 (with its Latin-1 and ASCII
// aliases). Malformed sequences become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace orv::session {

enum class BodyEncoding { Utf8, Utf16Le, Utf16Be, Windows1252 };

// The charset parameter's encoding; UTF-8 when absent or unknown.
BodyEncoding encoding_from_content_type(std::string_view content_type);

std::string decode_body_text(std::string_view body, std::string_view content_type);

}  // namespace orv::session
