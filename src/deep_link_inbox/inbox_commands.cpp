#include "lib/command_bodies.hpp"

namespace orv::commands {

Result<Json> take_pending_deep_link(Shell&, const CommandArgs& args) { return not_available_yet(args); }

}  // namespace orv::commands
