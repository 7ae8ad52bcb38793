/*
 * Command that starts the loopback sign-in responder and answers its port as JSON, or its error.
 */
#include "auth_server/auth_listener.hpp"
#include "app/command_bodies.hpp"

namespace orv::commands {

Result<Json> start_auth_listener(Shell& shell, const CommandArgs&) {
  auto port = auth_server::start_auth_listener(shell);
  if (!port) return fail(port.error());
  return Json(*port);
}

}  // namespace orv::commands
