/*
 * Builds the error text for bad command arguments and looks a required key up in a command's JSON
 * payload, throwing ArgumentError when the payload is raw bytes, not an object, or lacks the key.
 */
#include "lib/command_args.hpp"

#include <fmt/format.h>

namespace orv {

std::string invalid_args_message(std::string_view key, std::string_view command, std::string_view detail) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, detail);
}

const Json& CommandArgs::raw(std::string_view key) const {
  if (std::holds_alternative<platform::RawBytes>(payload_)) {
    throw ArgumentError(invalid_args_message(
        key, command_,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    command_, key)));
  }
  const Json& object = std::get<Json>(payload_);
  // A payload that is not an object gets the missing-key error.
  if (object.is_object()) {
    auto it = object.find(key);
    if (it != object.end()) return *it;
  }
  throw ArgumentError(
      invalid_args_message(key, command_, fmt::format("command {} missing required key {}", command_, key)));
}

}  // namespace orv
