/*
 * Maps command names from the shell to their bodies and runs each one either at once on the UI
 * thread or on a runtime task. invoke_handler finds the entry with find_command's linear search of
 * the fixed table and builds CommandArgs from the request's payload. run_and_answer then prefers
 * the deferred body over the plain one, and turns a result, an ArgumentError or any other throw
 * into a single resolve or reject. For task entries the request is moved into a shared_ptr that
 * the spawned closure captures, so it lives until the task ends.
 */
#include "app/dispatcher.hpp"

#include <array>
#include <exception>
#include <memory>

#include "app/command_bodies.hpp"

namespace orv {

namespace {

using platform::InvokeRequest;
using platform::Shell;

constexpr RunsOn Ui = RunsOn::UiThread;
constexpr RunsOn Task = RunsOn::Task;

// The 25 must change together with the rows. With fewer rows, the leftover entries would be
// default ones with an empty name and no body, and find_command could still match them on an empty
// command name.
const std::array<CommandEntry, 25>& table() {
  // Rows that pass nullptr as the body set deferred instead, and run_and_answer calls that one.
  static const std::array<CommandEntry, 25> entries{{
      {"get_settings", Ui, commands::get_settings},
      {"save_settings", Ui, commands::save_settings},
      {"take_pending_deep_link", Ui, commands::take_pending_deep_link},
      {"global_shortcut_status", Ui, commands::global_shortcut_status},
      {"open_url_in_browser", Ui, commands::open_url_in_browser},
      // The credential store can take seconds to answer: never on the window's thread.
      {"get_auth_token", Task, commands::get_auth_token},
      {"get_refresh_token", Task, commands::get_refresh_token},
      {"start_session", Task, nullptr, commands::start_session},
      {"end_session", Task, nullptr, commands::end_session},
      {"refresh_session", Task, nullptr, commands::refresh_session},
      {"start_auth_listener", Ui, commands::start_auth_listener},
      {"copy_assignments", Task, nullptr, commands::copy_assignments},
      {"list_volumes", Task, commands::list_volumes},
      {"eject_volume", Task, commands::eject_volume},
      {"detect_media_roots", Task, commands::detect_media_roots},
      {"list_media_files", Task, commands::list_media_files},
      {"generate_thumbnail", Task, commands::generate_thumbnail},
      {"video_duration", Task, commands::video_duration},
      {"generate_video_frame", Task, commands::generate_video_frame},
      {"cancel_copy", Ui, commands::cancel_copy},
      {"get_available_disk_space", Task, commands::get_available_disk_space},
      {"open_folder_in_finder", Task, commands::open_folder_in_finder},
      {"get_idle_seconds", Task, commands::get_idle_seconds},
      {"list_briefings", Task, commands::list_briefings},
      {"read_briefing", Task, commands::read_briefing},
  }};
  return entries;
}

// Runs a body and turns every way it can end into one answer.
void run_and_answer(const CommandEntry& entry, Shell& shell, const CommandArgs& args,
                    platform::Responder& responder) {
  // A deferred body takes over the responder and answers later, so this path returns without
  // resolving. A throw before it takes the responder still reaches the catches below and is
  // answered there.
  try {
    if (entry.deferred) {
      entry.deferred(shell, args, responder);
      return;
    }
    // A failed Result is rejected with its message. An ArgumentError's text goes back unprefixed,
    // and other throws are prefixed with the command name, for example "command list_volumes
    // failed: <what>".
    Result<Json> result = entry.body(shell, args);
    if (result)
      responder.resolve(*result);
    else
      responder.reject(Json(result.error()));
  } catch (const ArgumentError& error) {
    responder.reject(Json(error.what()));
  } catch (const std::exception& error) {
    responder.reject(Json(std::string("command ") + std::string(entry.name) + " failed: " + error.what()));
  } catch (...) {
    responder.reject(Json(std::string("command ") + std::string(entry.name) + " failed"));
  }
}

}  // namespace

// The span views the function-local static array, which lives for the whole program, so it stays
// valid.
std::span<const CommandEntry> command_table() { return table(); }

// A linear search in table order, so a name listed twice resolves to the first row. Unknown names
// give nullptr, which invoke_handler turns into false.
const CommandEntry* find_command(std::string_view name) {
  for (const auto& entry : table())
    if (entry.name == name) return &entry;
  return nullptr;
}

bool invoke_handler(Shell& shell, InvokeRequest& request) {
  const CommandEntry* entry = find_command(request.command);
  if (!entry) return false;
  // UI-thread commands run synchronously on the calling thread, using the request in place.
  if (entry->runs_on == RunsOn::UiThread) {
    CommandArgs args(request.command, std::move(request.payload));
    run_and_answer(*entry, shell, args, request.responder);
    return true;
  }
  // The task owns the request; its handle is not kept.
  auto owned = std::make_shared<InvokeRequest>(std::move(request));
  shell.runtime().spawn([entry, &shell, owned] {
    CommandArgs args(owned->command, std::move(owned->payload));
    run_and_answer(*entry, shell, args, owned->responder);
  });
  return true;
}

// The mapping has three cases: an error fails with its message, an empty optional becomes JSON
// null, and a present string becomes a JSON string.
Result<Json> respond_optional_string(const Result<std::optional<std::string>>& result) {
  if (!result) return fail(result.error());
  if (!*result) return Json(nullptr);
  return Json(**result);
}

}  // namespace orv
