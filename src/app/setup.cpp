/*
 * Runs the start-up sequence once the event loop is ready. It builds the tray and its theme
 * watcher, registers the global shortcut, sets up the deep-link inbox with the launch link,
 * registers the event listeners and starts the long-lived threads. It then removes an older
 * start-at-sign-in entry, applies the auto-start setting and finally starts a short thread that
 * shows the main window. The shortcut status and the inbox are left in the shell's state store for
 * later readers. Each step goes through SetupHooks so tests can replace it, and a missing service
 * or a thread that cannot start goes to hooks.fatal.
 */
#include "app/setup.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "settings/settings.hpp"
#include "deep_link_inbox/deep_link_inbox.hpp"
#include "file_ops/volume_watch.hpp"
#include "app/error_tracking.hpp"
#include "app/resume_watch.hpp"
#include "app/shortcut_status.hpp"
#include "app/window_events.hpp"
#include "platform/known_folders.hpp"
#include "presence/ticks.hpp"
#include "tray/badge.hpp"
#include "tray/tray.hpp"
#include "tray/tray_events.hpp"

namespace orv {

using platform::Shell;

// setup_app starts these in vector order, so reordering this list changes start order.
std::vector<BackgroundThread> default_background_threads() {
  return {
      {"notification_poll_loop", [](Shell& shell) { presence::notification_poll_loop(shell); }},
      {"pomodoro_sync_loop", [](Shell& shell) { presence::pomodoro_sync_loop(shell); }},
      {"timer_sync_loop", [](Shell& shell) { presence::timer_sync_loop(shell); }},
      {"presence_heartbeat_loop", [](Shell& shell) { presence::presence_heartbeat_loop(shell); }},
      {"resume_watch_loop", [](Shell& shell) { resume_watch_loop(shell); }},
      {"volume_watch_loop", [](Shell& shell) { file_ops::volume_watch_loop(shell); }},
  };
}

std::span<const LegacyAutostartName> legacy_autostart_names() {
  // The array has static storage, so the returned span stays valid for the whole program; a
  // product with no row here has no older entry to remove.
  static constexpr std::array<LegacyAutostartName, 2> names{{
      {"Orvesta", "Quillfen."},
      {"Orvesta Dev", "Quillfen. Dev"},
  }};
  return names;
}

void fatal_error(std::string_view message) {
  // The %.*s format takes an explicit length, because a string_view need not end in a null byte.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  // abort does not flush stdio streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

SetupHooks SetupHooks::defaults() {
  SetupHooks hooks;
  hooks.build_tray = tray::build_main_tray;
  hooks.system_theme_watch = [](Shell& shell) { tray::system_theme_watch_loop(shell); };
  hooks.background_threads = default_background_threads();
  // This is a lambda rather than the function itself, because show_main_after_start is overloaded
  // and the lambda selects the one-argument form.
  hooks.show_main_after_start = [](Shell& shell) { orv::show_main_after_start(shell); };
  hooks.fatal = fatal_error;
  return hooks;
}

namespace {

// body is copied into the thread rather than referenced: setup_app(shell) passes a temporary
// SetupHooks that is destroyed when setup returns, while the thread keeps running.
void spawn_or_die(Shell& shell, const SetupHooks& hooks, const std::function<void(Shell&)>& body) {
  // The shell outlives every thread: it lives until the process exits.
  if (!shell.spawn_thread([&shell, body] { body(shell); })) hooks.fatal("failed to spawn thread");
}

ShortcutState register_main_shortcut(Shell& shell, const SetupHooks& hooks) {
  auto* shortcuts = shell.services().global_shortcut;
  if (!shortcuts) hooks.fatal("the global shortcut service is not registered");
  Status registered = shortcuts->register_accelerator(std::string(kMainWindowAccelerator));
  // A refused registration is not fatal: it is printed and recorded as Unavailable, and this
  // function never yields Unsupported.
  if (registered) return ShortcutState::Active;
  std::fprintf(stderr, "Failed to register global shortcut: %s\n", registered.error().c_str());
  return ShortcutState::Unavailable;
}

void offer_startup_deep_link(Shell& shell, const SetupHooks& hooks) {
  auto* deep_links = shell.services().deep_links;
  if (!deep_links) hooks.fatal("the deep-link service is not registered");
  auto links = deep_links->current();
  // No pending link, or an empty list, leaves the inbox empty; of several links only the first is
  // offered.
  if (!links || links->empty()) return;
  // When no inbox is in the state store, the link is dropped.
  auto* inbox = shell.state().get<deep_link_inbox::DeepLinkInbox>();
  // The interface cannot be ready yet, so this only stores the pending link.
  if (inbox) (void)deep_link_inbox::offer_deep_link(*inbox, links->front());
}

void register_listeners(Shell& shell) {
  shell.listen("deep-link://new-url", deep_link_inbox::on_deep_link_new_url);
  shell.listen("update-tray-badge", tray::on_update_tray_badge);
  shell.listen("theme-changed", tray::on_theme_changed);
  shell.listen("timer-state", tray::on_timer_state);
  shell.listen("office-pomodoro-state", tray::on_office_pomodoro_state);
  shell.listen("open-in-main-window", deep_link_inbox::on_open_in_main_window);
}

void report_legacy_removal_failure(std::string_view name, const std::string& error) {
  std::fprintf(stderr, "%s\n", fmt::format("Failed to delete the autostart entry named {}: {}", name, error).c_str());
  error_tracking::capture_message(fmt::format("Desktop: failed to delete the autostart entry named {}: {}", name, error),
                                  error_tracking::Level::Warning);
}

}  // namespace

void remove_legacy_autostart_entry(Shell& shell) {
  const std::string& product = shell.context().identity.product_name;
  for (const auto& pair : legacy_autostart_names()) {
    // Only the first row whose product name matches is acted on; every path below returns, so
    // later rows are never checked.
    if (pair.product_name != product) continue;
    auto executable = platform::current_executable();
    if (!executable) {
      report_legacy_removal_failure(pair.older_entry_name, "the path of the running executable is unavailable");
      return;
    }
    auto* autostart = shell.services().autostart;
    if (!autostart) {
      report_legacy_removal_failure(pair.older_entry_name, "the start-at-sign-in service is not registered");
      return;
    }
    // The entry is identified by the older name and the current executable path; the third field
    // is left empty.
    platform::AutostartEntry entry{std::string(pair.older_entry_name), *executable, {}};
    auto removed = autostart->disable(entry);
    if (!removed && removed.error().kind != platform::AutostartErrorKind::NotFound)
      report_legacy_removal_failure(pair.older_entry_name, removed.error().message);
    return;
  }
}

void setup_app(Shell& shell) { setup_app(shell, SetupHooks::defaults()); }

void setup_app(Shell& shell, const SetupHooks& hooks) {
  // The theme watcher is started only when build_tray reports success.
  if (hooks.build_tray(shell)) spawn_or_die(shell, hooks, hooks.system_theme_watch);

  const ShortcutState shortcut = register_main_shortcut(shell, hooks);
  shell.state().put(ShortcutStatusState{shortcut});
  // The inbox must be stored before offer_startup_deep_link, which looks it up and drops the link
  // if it is absent.
  shell.state().put(deep_link_inbox::DeepLinkInbox{});

  offer_startup_deep_link(shell, hooks);
  register_listeners(shell);

  for (const auto& thread : hooks.background_threads) spawn_or_die(shell, hooks, thread.body);

  remove_legacy_autostart_entry(shell);

  settings::apply_auto_start(shell, settings::load_settings(shell).auto_start);

  // This is the last step, so the thread that waits and then shows main starts only after the rest
  // of setup has run.
  spawn_or_die(shell, hooks, hooks.show_main_after_start);
}

}  // namespace orv
