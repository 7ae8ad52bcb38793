// The session commands' bodies: starting and ending a session, and reading
// the stored tokens. The service name is always the application identifier.
#pragma once

#include <cstdint>
#include <functional>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace orv::session {

// The application identifier, the service name of both credential entries.
std::string token_service(platform::Shell& shell);

struct TokenPair {
  std::string access_token;
  std::string refresh_token;
  uint64_t expires_in = 0;
};

// An access token shorter than this is a truncated answer, not a token.
inline constexpr size_t kShortestAccessToken = 21;

// Stores both tokens or neither, then announces the access token with
// session-refreshed. Holds the session lock (see with_session_lock); `done`
// gets the outcome on the thread that held it.
void start_session(platform::Shell& shell, TokenPair pair, std::function<void(Status)> done);

// Deletes both entries (failures are reported, never returned) and always
// emits session-expired, under the session lock.
void end_session(platform::Shell& shell, std::function<void()> done);

// The same, waiting for the outcome: for callers that are not on a pool thread.
Status start_session(platform::Shell& shell, const TokenPair& pair);
void end_session(platform::Shell& shell);

// Read without the lock: overlapping a rotation gives the old or the new token.
// A store that does not answer in time gives its message, not "no token".
Result<std::optional<std::string>> get_auth_token(platform::Shell& shell);
Result<std::optional<std::string>> get_refresh_token(platform::Shell& shell);

// Standard error and the error-tracking service; `kind` is "refresh" or "access".
void report_signout_delete_failure(std::string_view kind, std::string_view message);

}  // namespace orv::session
