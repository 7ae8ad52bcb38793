/*
 * Binds the session commands to the session functions. The reads answer directly. Start, end and
 * refresh answer later through their Responder, which take moves into a shared_ptr. The
 * completion, run on the thread holding the session lock, can then resolve it after the command
 * function has returned.
 */
#include <fmt/format.h>

#include <memory>

#include "app/command_bodies.hpp"
#include "app/dispatcher.hpp"
#include "session/refresh.hpp"
#include "session/session.hpp"

namespace orv::commands {

Result<Json> get_auth_token(Shell& shell, const CommandArgs&) {
  return respond_optional_string(session::get_auth_token(shell));
}

Result<Json> get_refresh_token(Shell& shell, const CommandArgs&) {
  return respond_optional_string(session::get_refresh_token(shell));
}

namespace {

// The responder moves into the completion; std::function needs a copy.
std::shared_ptr<platform::Responder> take(platform::Responder& responder) {
  return std::make_shared<platform::Responder>(std::move(responder));
}

}  // namespace

void start_session(Shell& shell, const CommandArgs& args, platform::Responder& responder) {
  session::TokenPair pair;
  pair.access_token = args.get<std::string>("accessToken");
  pair.refresh_token = args.get<std::string>("refreshToken");
  pair.expires_in = args.get_unsigned("expiresIn", UINT64_MAX, "u64");
  // A failed start rejects with the error text; success resolves with null.
  session::start_session(shell, std::move(pair), [answer = take(responder)](Status started) {
    if (started)
      answer->resolve(Json(nullptr));
    else
      answer->reject(Json(started.error()));
  });
}

void end_session(Shell& shell, const CommandArgs&, platform::Responder& responder) {
  session::end_session(shell, [answer = take(responder)] { answer->resolve(Json(nullptr)); });
}

void refresh_session(Shell& shell, const CommandArgs& args, platform::Responder& responder) {
  // Required and a string, but the request always goes to the build's own origin.
  (void)args.get<std::string>("apiUrl");
  // Always resolves: a dead session or a transient failure shows only in the outcome field of the
  // JSON.
  session::refresh_session(shell, session::production_refresh_options(),
                           [answer = take(responder)](const session::RefreshOutcome& outcome) {
                             answer->resolve(session::refresh_outcome_json(outcome));
                           });
}

}  // namespace orv::commands
