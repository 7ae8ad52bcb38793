// Rotation of the session: the stored refresh token goes to the server's
// refresh endpoint, and a new pair is stored, announced and handed back.
// Calls within 10 s of a rotation share its token instead of asking again.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"
#include "session/session_lock.hpp"

namespace orv::session {

enum class RefreshOutcomeKind { Rotated, SessionDead, Transient };

struct RefreshOutcome {
  RefreshOutcomeKind kind = RefreshOutcomeKind::Transient;
  std::string token;  // only for Rotated
};

// {"outcome":"rotated","token":…}, {"outcome":"session-dead"} or {"outcome":"transient"}.
Json refresh_outcome_json(const RefreshOutcome& outcome);

struct RefreshResponse {
  std::string access_token;
  std::string refresh_token;
  uint64_t expires_in = 0;
};

// An object with accessToken, refreshToken and expiresIn (unknown keys
// ignored) or an array of exactly those three values; none when a field is
// missing, null or ill-typed, a key is repeated, text follows, or the access
// token is 20 bytes or shorter.
std::optional<RefreshResponse> parse_refresh_response(std::string_view text);

struct RefreshOptions {
  std::string origin;                       // the production origin
  std::optional<std::filesystem::path> ca_file;  // extra trust anchors (tests)
  std::chrono::milliseconds timeout{10'000};     // for the whole exchange
  WallClock now = wall_clock_now;
};

// The build's production origin and the real clock.
RefreshOptions production_refresh_options();

// Holds the session lock for the whole call, the request included (see
// with_session_lock); `done` gets the outcome on the thread that held it.
void refresh_session(platform::Shell& shell, RefreshOptions options, std::function<void(RefreshOutcome)> done);
// The same, waiting for the outcome: for callers that are not on a pool thread.
RefreshOutcome refresh_session(platform::Shell& shell, const RefreshOptions& options);

// Standard error and the error-tracking service; `kind` is "access" or "refresh".
void warn_persist_failure(std::string_view kind, std::string_view message);

}  // namespace orv::session
