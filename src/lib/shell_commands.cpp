/*
 * Two command bodies not yet available; open_url_in_browser still reads its url argument first.
 */
#include "lib/command_bodies.hpp"

namespace orv::commands {

Result<Json> global_shortcut_status(Shell&, const CommandArgs& args) { return not_available_yet(args); }
Result<Json> open_url_in_browser(Shell&, const CommandArgs& args) {
  (void)args.get<std::string>("url");
  return not_available_yet(args);
}

}  // namespace orv::commands
