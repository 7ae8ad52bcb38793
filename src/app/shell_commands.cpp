/*
 * Two commands for the interface: one reports the main-window shortcut and whether setup could
 * register it, and the other opens a link or a folder.
 */
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "app/command_bodies.hpp"
#include "app/shortcut_status.hpp"

namespace orv::commands {

Result<Json> global_shortcut_status(Shell& shell, const CommandArgs&) {
  const auto* stored = shell.state().get<ShortcutStatusState>();
  ShortcutStatus status{std::string(kMainWindowAccelerator),
                        stored ? stored->state : ShortcutState::Unavailable};
  return to_json(status);
}

Result<Json> open_url_in_browser(Shell& shell, const CommandArgs& args) {
  auto url = args.get<std::string>("url");
  auto* opener = shell.services().opener;
  if (!opener) return fail(fmt::format("Tarayıcı açılamadı: {}", "no URL opener is registered"));
  std::error_code error;
  // The error_code form never throws; a missing path or a failed check counts as not a folder, so
  // the text is opened as a URL.
  const bool is_folder = std::filesystem::is_directory(std::filesystem::path(url), error);
  Status opened = is_folder ? opener->open_folder(url) : opener->open_url(url);
  if (!opened) return fail(fmt::format("Tarayıcı açılamadı: {}", opened.error()));
  return Json(nullptr);
}

}  // namespace orv::commands
