/*
 * Reads a command's arguments out of its payload by key and turns every failure into an
 * ArgumentError whose text is the bridge protocol's invalid-arguments message. raw is the one
 * lookup the typed getters go through, so a bytes payload, a non-object payload and a missing key
 * all fail there before any decoding.
 */
#include "app/command_args.hpp"

#include <fmt/format.h>

#include "shell/bridge.hpp"

namespace orv {

std::string invalid_args_message(std::string_view key, std::string_view command, std::string_view detail) {
  return platform::invalid_arguments_message(key, command, detail);
}

const Json& CommandArgs::raw(std::string_view key) const {
  if (std::holds_alternative<platform::RawBytes>(payload_)) {
    throw ArgumentError(invalid_args_message(
        key, command_,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    command_, key)));
  }
  const Json& object = std::get<Json>(payload_);
  // A JSON payload that is not an object, such as null or an array, is reported as a missing key
  // rather than as a wrong type.
  if (object.is_object()) {
    auto it = object.find(key);
    if (it != object.end()) return *it;
  }
  throw ArgumentError(
      invalid_args_message(key, command_, fmt::format("command {} missing required key {}", command_, key)));
}

uint64_t CommandArgs::get_unsigned(std::string_view key, uint64_t largest, std::string_view expected) const {
  const Json& value = raw(key);
  if (value.is_number_unsigned() && value.get<uint64_t>() <= largest) return value.get<uint64_t>();
  // A value held as a signed integer passes here when it is not negative: 5 is returned, while -1
  // fails both tests.
  if (value.is_number_integer() && value.get<int64_t>() >= 0 && static_cast<uint64_t>(value.get<int64_t>()) <= largest)
    return static_cast<uint64_t>(value.get<int64_t>());
  std::string detail;
  // An integer that reaches this point is negative or above largest, so its message names the
  // value; 3.9 gets the floating-point message instead.
  if (value.is_number_integer())
    detail = fmt::format("invalid value: integer `{}`, expected {}", value.dump(), expected);
  else
    detail = fmt::format("invalid type: {} `{}`, expected {}", value.is_number_float() ? "floating point" : value.type_name(),
                         value.dump(), expected);
  throw ArgumentError(invalid_args_message(key, command_, detail));
}

}  // namespace orv
