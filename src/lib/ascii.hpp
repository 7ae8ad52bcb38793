#pragma once

#include <string>
#include <string_view>

namespace orv {

// Lower case for ASCII letters only: schemes, hosts, header and token names,
// never a person's text.
inline std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace orv
