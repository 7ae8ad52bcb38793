// Text helpers of the media module: the operating system's error text in the
// form the messages carry, UTF-8 repair of file-system names, ASCII case.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace orv::file_ops {

// "No such file or directory (os error 2)": the system's message, trailing
// white space removed, then the code.
std::string os_error_text(const std::error_code& error);

// Names that are not valid UTF-8 get U+FFFD for every ill-formed sequence, so
// they can travel as JSON text.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

}  // namespace orv::file_ops
