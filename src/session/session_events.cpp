/*
 * Builds and sends the session events through shell.emit; session-refreshed carries the access
 * token and its lifetime, and unit events carry null.
 */
#include "session/session_events.hpp"

namespace orv::session {

void emit_unit_event(platform::Shell& shell, std::string_view event) { shell.emit(event, Json(nullptr)); }

Json session_refreshed_json(const SessionRefreshedPayload& payload) {
  Json json = Json::object();
  json["accessToken"] = payload.access_token;
  json["expiresIn"] = payload.expires_in;
  return json;
}

void emit_session_refreshed(platform::Shell& shell, const SessionRefreshedPayload& payload) {
  shell.emit("session-refreshed", session_refreshed_json(payload));
}

}  // namespace orv::session
