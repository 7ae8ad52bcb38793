/*
 * Answers any command that is not implemented yet with a failure that names the command.
 */
#include "app/command_bodies.hpp"

namespace orv::commands {

Result<Json> not_available_yet(const CommandArgs& args) {
  return fail("Command " + args.command() + " is not available yet in this build");
}

}  // namespace orv::commands
