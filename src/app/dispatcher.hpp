// The program's command dispatcher: the table of its commands, the thread each
// runs on, and the door the shell sends every request through.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/command_args.hpp"
#include "shell/shell.hpp"

namespace orv {

enum class RunsOn { UiThread, Task };

// A command body: decodes what it needs from `args` (ArgumentError propagates
// as the protocol message) and answers a JSON value or a message.
using CommandBody = std::function<Result<Json>(platform::Shell&, const CommandArgs&)>;

// A task body that answers later through the responder it takes over, so
// that work waiting on the blocking pool does not hold a task thread. While
// it has not taken the responder, a throw is answered as for CommandBody.
using DeferredBody = std::function<void(platform::Shell&, const CommandArgs&, platform::Responder&)>;

struct CommandEntry {
  std::string_view name;
  RunsOn runs_on;
  CommandBody body;
  DeferredBody deferred = nullptr;  // used instead of body when set
};

// The 25 commands in table order.
std::span<const CommandEntry> command_table();
const CommandEntry* find_command(std::string_view name);

// True when the command is in the table: the request is then answered exactly
// once (at once on the UI thread, later from a task). False leaves it untouched.
bool invoke_handler(platform::Shell& shell, platform::InvokeRequest& request);

// Answers null, the string, or the message as a failure.
Result<Json> respond_optional_string(const Result<std::optional<std::string>>& result);

}  // namespace orv
