// Small vocabulary shared by every module: JSON values with key order kept, and
// errors carried as values (a message text) across layers.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace orv {

using Json = nlohmann::ordered_json;

template <class T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace orv
