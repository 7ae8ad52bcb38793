// Chooses the tray backend for this session, reports a desktop without any
// tray host once on standard error, and moves the tray onto a
// StatusNotifierWatcher that starts later.
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include "platform/linux/tray_linux.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/desktop_status.hpp"
#include "shell/tray_host_switch.hpp"

namespace orv::platform {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

bool name_has_owner(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// The icon's state without a picture anywhere: the program runs on with its
// badge, tooltip and theme state as if a tray showed them.
class HiddenTray : public TrayService {
 public:
  Result<void> create(const TrayDefinition& definition) override {
    id_ = definition.id;
    created_ = true;
    return {};
  }
  Result<void> set_icon(const std::string&, const RgbaImage&) override { return {}; }
  Result<void> set_tooltip(const std::string&, const std::string&) override { return {}; }
  bool exists(const std::string& id) override { return created_ && id == id_; }

 private:
  std::string id_;
  std::atomic<bool> created_{false};
};

// Moves the tray onto the StatusNotifierWatcher when one starts after the
// program; lives as long as the process.
struct WatcherArrival {
  Shell* shell;
  GDBusConnection* bus;
  TrayHostSwitch* tray;
  bool moved = false;
};

void move_when_the_watcher_starts(Shell& shell, GDBusConnection* bus, TrayHostSwitch& tray) {
  auto* arrival = new WatcherArrival{&shell, bus, &tray};
  g_bus_watch_name_on_connection(
      bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        auto* self = static_cast<WatcherArrival*>(data);
        if (self->moved) return;  // the item re-registers by itself from now on
        if (auto moved = self->tray->move_to(make_sni_tray(*self->shell, self->bus)); !moved) {
          std::fprintf(stderr, "The tray icon could not move to the StatusNotifierWatcher: %s\n", moved.error().c_str());
          return;
        }
        self->moved = true;
      },
      nullptr, arrival, nullptr);
}

}  // namespace

std::unique_ptr<TrayService> make_tray_service(Shell& shell) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus && name_has_owner(bus, kWatcherName)) return make_sni_tray(shell, bus);

  std::unique_ptr<TrayService> first;
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) {
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(xdisplay));
    if (XGetSelectionOwner(xdisplay, XInternAtom(xdisplay, selection.c_str(), False)) == None)
      std::fprintf(stderr,
                   "No tray host is running (no StatusNotifierWatcher on the session bus, no X11 system tray): "
                   "the tray icon appears once a StatusNotifierWatcher or an X11 system tray starts\n");
    first = make_xembed_tray(shell);
  } else {
    std::fprintf(stderr,
                 "No tray host is running (no StatusNotifierWatcher on the session bus, and this is not an X11 "
                 "session): the tray icon appears once a StatusNotifierWatcher starts\n");
    first = std::make_unique<HiddenTray>();
  }
  if (!bus) return first;
  auto tray = std::make_unique<TrayHostSwitch>(std::move(first));
  move_when_the_watcher_starts(shell, bus, *tray);
  return tray;
}

}  // namespace orv::platform
