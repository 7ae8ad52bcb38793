#include "app/command_bodies.hpp"
#include "presence/idle_time.hpp"

namespace orv::commands {

// Never fails: an idle time that cannot be read is 0.
Result<Json> get_idle_seconds(Shell& shell, const CommandArgs&) {
  auto seconds = platform::run_blocking(shell.runtime(), [&shell] { return presence::read_idle_seconds(shell); });
  if (!seconds || !*seconds) return Json(0);
  return Json(**seconds);
}

}  // namespace orv::commands
