// Events of the session: the unit event helper the native side uses for
// events without payload, and session-refreshed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace orv::session {

// Emits `event` with a JSON null payload to every window and native listener.
void emit_unit_event(platform::Shell& shell, std::string_view event);

struct SessionRefreshedPayload {
  std::string access_token;
  uint64_t expires_in = 0;
};

// {"accessToken":…,"expiresIn":…} in that order.
Json session_refreshed_json(const SessionRefreshedPayload& payload);
void emit_session_refreshed(platform::Shell& shell, const SessionRefreshedPayload& payload);

}  // namespace orv::session
