// Domain to ASCII on the system's IDN functions. They run per label, so the
// URL parser's own rules decide what the system would refuse and browsers
// accept: empty labels, hyphens anywhere and labels longer than 63 bytes. An
// "xn--" label is decoded (which checks it) and encoded again: it is valid only
// when that gives the same label back. The system's rules are not exactly
// UTS #46: Wine's follow IDNA2003 (ß, ς and the joiners do not survive, so
// A-labels holding them are refused, and the Bidi rule is not applied), and
// Windows' IDNA2008 refuses some symbols, such as emoji, that UTS #46 allows.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "platform/idna.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform {
namespace {

using IdnFunction = int(WINAPI*)(DWORD, LPCWSTR, int, LPWSTR, int);

std::optional<std::wstring> convert(IdnFunction function, std::wstring_view text) {
  const int needed = function(0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (needed <= 0) return std::nullopt;
  std::wstring out(static_cast<size_t>(needed), L'\0');
  const int written = function(0, text.data(), static_cast<int>(text.size()), out.data(), needed);
  if (written <= 0) return std::nullopt;
  out.resize(static_cast<size_t>(written));
  return out;
}

bool is_ascii(std::wstring_view text) {
  for (wchar_t c : text)
    if (c >= 0x80) return false;
  return true;
}

// The label separators UTS #46 maps to a full stop.
bool is_label_separator(wchar_t c) { return c == L'.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61; }

std::optional<std::wstring> label_to_ascii(std::wstring label) {
  if (is_ascii(label)) {
    label = lower_ascii(label);
    if (!label.starts_with(L"xn--")) return label;
    auto decoded = convert(::IdnToUnicode, label);
    if (!decoded || decoded->empty() || is_ascii(*decoded)) return std::nullopt;
    auto encoded = convert(::IdnToAscii, *decoded);
    if (!encoded) return std::nullopt;
    *encoded = lower_ascii(*encoded);
    if (*encoded != label) return std::nullopt;
    return label;
  }
  auto encoded = convert(::IdnToAscii, label);
  if (!encoded) return std::nullopt;
  *encoded = lower_ascii(*encoded);
  return encoded;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  const std::wstring wide = win32::widen(domain);
  std::wstring out;
  size_t start = 0;
  for (;;) {
    size_t end = start;
    while (end < wide.size() && !is_label_separator(wide[end])) ++end;
    auto label = label_to_ascii(wide.substr(start, end - start));
    if (!label) return std::nullopt;
    out += *label;
    if (end == wide.size()) break;
    out += L'.';
    start = end + 1;
  }
  return win32::narrow(out);
}

}  // namespace orv::platform
