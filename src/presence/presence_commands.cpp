#include "lib/command_bodies.hpp"

namespace orv::commands {

// The idle-time query comes with the presence heartbeat.
Result<Json> get_idle_seconds(Shell&, const CommandArgs& args) { return not_available_yet(args); }

}  // namespace orv::commands
