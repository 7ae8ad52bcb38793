// Decoding of a command's arguments by key, with the bridge protocol's messages.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "shell/shell.hpp"

namespace orv {

// Thrown by CommandArgs::get; its text is the full protocol message.
struct ArgumentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "invalid args `{key}` for command `{command}`: {detail}"
std::string invalid_args_message(std::string_view key, std::string_view command, std::string_view detail);

class CommandArgs {
 public:
  CommandArgs(std::string command, std::variant<Json, platform::RawBytes> payload)
      : command_(std::move(command)), payload_(std::move(payload)) {}

  const std::string& command() const { return command_; }

  // The value under `key` decoded into T by its from_json; throws ArgumentError
  // with the missing-key, wrong-type or bytes-payload message.
  template <class T>
  T get(std::string_view key) const {
    const Json& value = raw(key);
    try {
      return value.get<T>();
    } catch (const std::exception& error) {
      throw ArgumentError(invalid_args_message(key, command_, error.what()));
    }
  }

  // A whole non-negative number not above `largest` (`expected` names the
  // type in the message, "u32" and the like). The library's own get<> would
  // truncate 3.9, wrap -1, and convert 1e20 with undefined behaviour.
  uint64_t get_unsigned(std::string_view key, uint64_t largest, std::string_view expected) const;

  // The JSON value under `key` (throws like get).
  const Json& raw(std::string_view key) const;

 private:
  std::string command_;
  std::variant<Json, platform::RawBytes> payload_;
};

}  // namespace orv
