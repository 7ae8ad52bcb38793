#include "briefings/briefings.hpp"
#include "lib/command_bodies.hpp"

namespace orv::commands {

Result<Json> list_briefings(Shell&, const CommandArgs&) {
  return Json(briefings::list_briefings(briefings::briefing_root()));
}

Result<Json> read_briefing(Shell&, const CommandArgs& args) {
  auto id = args.get<std::string>("id");
  auto text = briefings::read_briefing(briefings::briefing_root(), id);
  if (!text) return fail(std::move(text.error()));
  return Json(std::move(*text));
}

}  // namespace orv::commands
