/*
 * Converts between UTF-8 and UTF-16 with two calls each, one to measure and one to fill, and turns
 * a system error code into readable text.
 */
#include "platform/win32/win32_support.hpp"

#include <fmt/format.h>

namespace orv::platform::win32 {

std::wstring widen(std::string_view text) {
  // An empty input returns at once, since the conversion call treats a zero length as an error.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string os_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message;
  if (length && buffer) message.assign(buffer, length);
  if (buffer) ::LocalFree(buffer);
  // System messages end with a line break, which is stripped so the code can follow on the same
  // line.
  while (!message.empty() && (message.back() == L' ' || message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L'\t'))
    message.pop_back();
  // A code the system has no message for still reports its number.
  if (message.empty()) return fmt::format("Unknown error (os error {})", code);
  return fmt::format("{} (os error {})", narrow(message), code);
}

}  // namespace orv::platform::win32
