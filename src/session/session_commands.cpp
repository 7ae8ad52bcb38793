#include "lib/command_bodies.hpp"

namespace orv::commands {

Result<Json> get_auth_token(Shell&, const CommandArgs& args) { return not_available_yet(args); }
Result<Json> get_refresh_token(Shell&, const CommandArgs& args) { return not_available_yet(args); }
Result<Json> start_session(Shell&, const CommandArgs& args) {
  (void)args.get<std::string>("accessToken");
  (void)args.get<std::string>("refreshToken");
  (void)args.get<double>("expiresIn");
  return not_available_yet(args);
}
Result<Json> end_session(Shell&, const CommandArgs& args) { return not_available_yet(args); }
Result<Json> refresh_session(Shell&, const CommandArgs& args) {
  (void)args.get<std::string>("apiUrl");
  return not_available_yet(args);
}

}  // namespace orv::commands
