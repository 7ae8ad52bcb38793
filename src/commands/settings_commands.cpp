/*
 * Both settings commands answer with not_available_yet; saving still reads the raw `settings`
 * argument first.
 */
#include "lib/command_bodies.hpp"

namespace orv::commands {

Result<Json> get_settings(Shell&, const CommandArgs& args) { return not_available_yet(args); }
Result<Json> save_settings(Shell&, const CommandArgs& args) {
  (void)args.raw("settings");
  return not_available_yet(args);
}

}  // namespace orv::commands
