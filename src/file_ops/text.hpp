// Text helpers of the media module: the operating system's error text in the
// form the messages carry, UTF-8 repair of file-system names, ASCII case.
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace orv::file_ops {

// "No such file or directory (os error 2)": the system's message, trailing
// white space removed, then the code. A pulled, empty or failing disk is
// described in Turkish instead ("disk çıkarıldı ya da bağlantısı kesildi (os
// error 107)").
std::string os_error_text(const std::error_code& error);

// Names that are not valid UTF-8 get U+FFFD for every ill-formed sequence, so
// they can travel as JSON text.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Unicode White_Space.
bool is_white_space(char32_t c);
// The code point starting at byte `i` of valid UTF-8 and its length in bytes.
std::pair<char32_t, size_t> decode_utf8_at(std::string_view s, size_t i);
// Start of the last code point of a non-empty valid UTF-8 text.
size_t last_code_point_start(std::string_view s);
// Without Unicode white space at either end.
std::string_view trim_white_space(std::string_view s);


}  // namespace orv::file_ops
