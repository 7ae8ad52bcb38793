#include <fmt/format.h>

#include "briefings/briefings.hpp"
#include "app/command_bodies.hpp"
#include "shell/task_runtime.hpp"

namespace orv::commands {

namespace {

// A folder of many thousand briefings takes seconds to walk, and a file may
// sit on a slow disk: the walk and the read run on the blocking pool, never on
// the window's thread.
template <class F>
Result<Json> on_blocking_pool(Shell& shell, F work) {
  auto result = platform::run_blocking(shell.runtime(), std::move(work));
  if (!result) return fail(fmt::format("Thread hatası: {}", result.error()));
  return std::move(*result);
}

}  // namespace

Result<Json> list_briefings(Shell& shell, const CommandArgs&) {
  return on_blocking_pool(shell, [] { return Json(briefings::list_briefings(briefings::briefing_root())); });
}

Result<Json> read_briefing(Shell& shell, const CommandArgs& args) {
  auto id = args.get<std::string>("id");
  return on_blocking_pool(shell, [&]() -> Result<Json> {
    auto text = briefings::read_briefing(briefings::briefing_root(), id);
    if (!text) return fail(std::move(text.error()));
    return Json(std::move(*text));
  });
}

}  // namespace orv::commands
