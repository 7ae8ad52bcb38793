// The loopback sign-in responder: a one-shot HTTP endpoint on 127.0.0.1 and
// an ephemeral port that hands the browser's authorisation code to the
// interface (auth-callback) and brings the main window forward, or reports
// auth-flow-failed when no callback arrives in time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace orv::auth_server {

struct ResponderTimings {
  std::chrono::milliseconds deadline{300'000};   // from the start of the responder
  std::chrono::milliseconds io_timeout{5'000};   // per connection: the whole request and its answer
};

// Connections served at once; each has its own io_timeout. A new connection
// beyond this ends the oldest, so a crowd of slow peers cannot keep the
// browser's callback out.
inline constexpr size_t kMaxOpenConnections = 64;

// A peer cannot make the responder buffer more than this: a longer request
// line or header block drops the connection without an answer.
inline constexpr size_t kMaxRequestLineBytes = 8 * 1024;
inline constexpr size_t kMaxHeaderBlockBytes = 64 * 1024;

struct AuthCallbackPayload {
  std::string code;                  // never empty
  std::optional<std::string> state;  // none when absent or empty
};

// {"code":…,"state":…|null}
Json auth_callback_json(const AuthCallbackPayload& payload);

// The code and state of a request target, when it resolves (against
// http://127.0.0.1) to exactly /auth/callback and carries a non-empty code.
std::optional<AuthCallbackPayload> parse_callback_target(std::string_view target);

// One whole HTTP/1.1 response with the fixed header lines.
std::string http_response(int status, std::string_view content_type, std::string_view body);

// The Turkish page the browser shows after a delivered callback.
const std::string& success_page();

// Binds, listens and starts the responder thread; answers the port.
Result<uint16_t> start_auth_listener(platform::Shell& shell, const ResponderTimings& timings = {});

}  // namespace orv::auth_server
