// UTF-8 encoding of single code points, shared by the text decoders.
#pragma once

#include <string>

namespace orv::utf8 {

// Appends `code_point` (assumed a valid scalar value) in UTF-8.
void append(std::string& out, char32_t code_point);

}  // namespace orv::utf8
