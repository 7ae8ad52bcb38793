// Small vocabulary shared by every module: JSON values with key order kept, and
// errors carried as values (a message text) across layers.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

// Xlib defines `Status` as a macro; a backend that includes X11 headers before
// this one must not turn the alias below into `using int = ...`.
#ifdef Status
#undef Status
#endif

namespace orv {

using Json = nlohmann::ordered_json;

template <class T>
using Result = std::expected<T, std::string>;

// Code that also includes X11 headers should spell this Result<void>.
using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace orv
