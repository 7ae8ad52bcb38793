/*
 * Creates the tray icon and routes its events. Menu picks become window actions or emitted events.
 * Left button-up clicks go through a click record guarded by clicks_mutex: a native double click,
 * or a second click within kDoubleClickWindowMs, opens the main window. A lone click stores the
 * icon's rectangle and hands the popup to a blocking task stamped with the click time.
 */
#include "tray/tray.hpp"

#include <cstdio>
#include <cstdlib>

#include "tray/badge.hpp"
#include "tray/popup.hpp"
#include "tray/tray_state.hpp"

namespace orv::tray {

using platform::Shell;
using platform::TrayIconEvent;

namespace {

// The result is clamped at 0, so a clock that steps backwards reads as no time passed instead of a
// huge unsigned gap.
uint64_t elapsed_since(uint64_t now, uint64_t then) { return now > then ? now - then : 0; }

bool within_double_click(uint64_t now, uint64_t then) {
  return then != 0 && elapsed_since(now, then) < kDoubleClickWindowMs;
}

Status report_tray_failure(const std::string& error) {
  std::fprintf(stderr, "Failed to create tray: %s\n", error.c_str());
  return fail(error);
}

}  // namespace

std::vector<platform::TrayMenuEntry> tray_menu() {
  return {
      {"show", "Uygulamayı Aç"},
      {"settings", "Ayarlar"},
      {"", "", true},
      {"logout", "Oturumu Kapat"},
      {"", "", true},
      {"quit", "Çıkış"},
  };
}

Status build_main_tray(Shell& shell) {
  auto icon = tray_icon_image(/*dark=*/true);
  if (!icon) {
    // A built-in resource is missing: nothing sensible can follow.
    std::fprintf(stderr, "Failed to load tray icon\n");
    std::fflush(stderr);
    std::abort();
  }
  auto* service = shell.services().tray;
  // A missing tray service is reported and returned as a failure, unlike a missing icon, which
  // aborts.
  if (!service) return report_tray_failure("the tray service is not registered");

  platform::TrayDefinition definition;
  definition.id = std::string(kTrayId);
  definition.icon = std::move(*icon);
  definition.tooltip = shell.context().identity.product_name;
  definition.menu = tray_menu();
  // Left clicks must not open the menu, so they reach on_tray_icon_event for the popup and
  // double-click logic.
  definition.menu_on_left_click = false;
  definition.on_menu = on_tray_menu_event;
  definition.on_event = on_tray_icon_event;
  if (auto created = service->create(definition); !created) return report_tray_failure(created.error());
  return {};
}

void on_tray_menu_event(Shell& shell, const std::string& item_id) {
  if (item_id == "show") {
    show_main_window(shell);
  } else if (item_id == "settings") {
    show_main_window(shell);
    shell.emit("menu://settings", Json(nullptr));
  } else if (item_id == "logout") {
    shell.emit("tray-logout", Json(nullptr));
  } else if (item_id == "quit") {
    shell.request_exit(0);
  }
}

void on_tray_icon_event(Shell& shell, const TrayIconEvent& event) {
  using platform::TrayEventKind;
  TrayState& state = tray_state(shell);

  if (event.kind == TrayEventKind::DoubleClick) {
    {
      std::lock_guard lock(state.clicks_mutex);
      // Clearing the pending single click and stamping the double click lets the button-up click
      // that follows be swallowed below.
      state.clicks.last_click_ms = 0;
      state.clicks.last_double_click_ms = state.clock();
    }
    open_main_from_tray(shell);
    return;
  }
  if (event.kind != TrayEventKind::Click) return;  // pointer enter, move, leave
  if (event.button != platform::TrayButton::Left || !event.button_up) return;

  uint64_t clicked_at = 0;
  {
    std::unique_lock lock(state.clicks_mutex);
    const uint64_t now = state.clock();
    if (within_double_click(now, state.clicks.last_double_click_ms)) {
      // The button-up click that trails a double click.
      state.clicks.last_double_click_ms = 0;
      return;
    }
    // Example: a click at 1000 ms stores 1000 and spawns the popup task; another at 1200 ms falls
    // within 300 ms, so it clears the record and opens the main window; one at 1400 ms would start
    // a new single click.
    if (within_double_click(now, state.clicks.last_click_ms)) {
      state.clicks.last_click_ms = 0;
      // The click lock is released before the window calls, which take rect_mutex and touch the
      // shell.
      lock.unlock();
      open_main_from_tray(shell);
      return;
    }
    state.clicks.last_click_ms = now;
    clicked_at = now;
  }
  {
    // The rectangle is written before the task is spawned, so the popup has this click's icon
    // position.
    std::lock_guard lock(state.rect_mutex);
    state.rect = TrayRect{event.position.x, event.position.y, event.size.width, event.size.height,
                          event.position.physical};
  }
  spawn_tray_task(shell, [&shell, clicked_at] { show_notifications_popup(shell, clicked_at); });
}

void show_main_window(Shell& shell) {
  auto main = shell.window("main");
  if (!main) return;
  (void)main->show();
  (void)main->unminimize();
  (void)main->set_focus();
}

void open_main_from_tray(Shell& shell) {
  TrayState& state = tray_state(shell);
  {
    std::lock_guard lock(state.rect_mutex);
    state.rect.reset();
  }
  if (auto popup = shell.window("notifications")) (void)popup->hide();
  show_main_window(shell);
}

}  // namespace orv::tray
