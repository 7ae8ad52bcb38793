// Chooses the tray backend for this session and reports a desktop without any
// tray host once, on standard error.
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include "platform/linux/tray_linux.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/desktop_status.hpp"

namespace orv::platform {

namespace {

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

}  // namespace

std::unique_ptr<TrayService> make_tray_service(Shell& shell) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus && name_has_owner(bus, "org.kde.StatusNotifierWatcher")) return make_sni_tray(shell, bus);
  if (bus) g_object_unref(bus);

  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) {
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(xdisplay));
    if (XGetSelectionOwner(xdisplay, XInternAtom(xdisplay, selection.c_str(), False)) == None)
      std::fprintf(stderr,
                   "No tray host is running (no StatusNotifierWatcher on the session bus, no X11 system tray): "
                   "the tray icon appears once an X11 system tray starts\n");
    return make_xembed_tray(shell);
  }
  std::fprintf(stderr,
               "No tray host is running (no StatusNotifierWatcher on the session bus, and this is not an X11 "
               "session): the program runs without a tray icon\n");
  return std::make_unique<HiddenTray>();
}

}  // namespace orv::platform
