/*
 * Exposes the settings as two commands. One loads the file, with defaults on any problem, as JSON;
 * the other decodes the settings argument and saves it.
 */
#include "settings/settings.hpp"
#include "app/command_bodies.hpp"

namespace orv::commands {

Result<Json> get_settings(Shell& shell, const CommandArgs&) {
  return settings::settings_json(settings::load_settings(shell));
}

Result<Json> save_settings(Shell& shell, const CommandArgs& args) {
  auto record = settings::decode_settings(args.raw("settings"));
  // A record that does not decode is thrown as an argument error. A failed save is returned
  // instead.
  if (!record) throw ArgumentError(invalid_args_message("settings", args.command(), record.error()));
  if (auto saved = settings::save_settings(shell, *record); !saved) return fail(saved.error());
  return Json(nullptr);
}

}  // namespace orv::commands
