#include "lib/command_bodies.hpp"

namespace orv::commands {

Result<Json> start_auth_listener(Shell&, const CommandArgs& args) { return not_available_yet(args); }

}  // namespace orv::commands
