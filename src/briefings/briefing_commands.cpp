#include "lib/command_bodies.hpp"

namespace orv::commands {

// The briefing reader comes with the briefings page.
Result<Json> list_briefings(Shell&, const CommandArgs& args) { return not_available_yet(args); }
Result<Json> read_briefing(Shell&, const CommandArgs& args) {
  (void)args.get<std::string>("id");
  return not_available_yet(args);
}

}  // namespace orv::commands
