#include <fmt/format.h>

#include "lib/command_bodies.hpp"
#include "lib/dispatcher.hpp"
#include "session/refresh.hpp"
#include "session/session.hpp"

namespace orv::commands {

namespace {

// A JSON number that is a non-negative integer; the library's own get<>
// would silently truncate 3600.5 or wrap -1.
uint64_t get_unsigned(const CommandArgs& args, std::string_view key) {
  const Json& value = args.raw(key);
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer() && value.get<int64_t>() >= 0) return static_cast<uint64_t>(value.get<int64_t>());
  std::string detail;
  if (value.is_number_integer())
    detail = fmt::format("invalid value: integer `{}`, expected u64", value.dump());
  else
    detail = fmt::format("invalid type: {} `{}`, expected u64",
                         value.is_number_float() ? "floating point" : value.type_name(), value.dump());
  throw ArgumentError(invalid_args_message(key, args.command(), detail));
}

}  // namespace

Result<Json> get_auth_token(Shell& shell, const CommandArgs&) {
  return respond_optional_string(session::get_auth_token(shell));
}

Result<Json> get_refresh_token(Shell& shell, const CommandArgs&) {
  return respond_optional_string(session::get_refresh_token(shell));
}

Result<Json> start_session(Shell& shell, const CommandArgs& args) {
  session::TokenPair pair;
  pair.access_token = args.get<std::string>("accessToken");
  pair.refresh_token = args.get<std::string>("refreshToken");
  pair.expires_in = get_unsigned(args, "expiresIn");
  if (auto started = session::start_session(shell, pair); !started) return fail(started.error());
  return Json(nullptr);
}

Result<Json> end_session(Shell& shell, const CommandArgs&) {
  session::end_session(shell);
  return Json(nullptr);
}

Result<Json> refresh_session(Shell& shell, const CommandArgs& args) {
  // Required and a string, but the request always goes to the build's own origin.
  (void)args.get<std::string>("apiUrl");
  return session::refresh_outcome_json(session::refresh_session(shell, session::production_refresh_options()));
}

}  // namespace orv::commands
