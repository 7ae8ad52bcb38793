// The user's idle time: the XScreenSaver extension on X11, the Mutter idle
// monitor over D-Bus in a GNOME (Wayland) session; on a Wayland session the
// idle monitor is asked first, since X11 only sees input to X clients there.
// Either answer is laid on a 32-bit millisecond tick counter, as the portable
// code expects. A desktop with neither is reported once on standard error.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/desktop_status.hpp"

namespace orv::platform {

namespace {

class DesktopIdleTime : public IdleTimeSource {
 public:
  DesktopIdleTime() {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    wayland_first_ = (session && std::string_view(session) == "wayland") || std::getenv("WAYLAND_DISPLAY");
  }
  ~DesktopIdleTime() override {
    if (display_) XCloseDisplay(display_);
  }

  Result<InputTicks> last_input() override {
    std::lock_guard lock(mutex_);
    std::optional<uint64_t> idle_ms = wayland_first_ ? mutter_idle_ms() : x11_idle_ms();
    if (!idle_ms) idle_ms = wayland_first_ ? x11_idle_ms() : mutter_idle_ms();
    if (!idle_ms) {
      if (!reported_) {
        reported_ = true;
        std::fprintf(stderr,
                     "The idle time is unavailable on this desktop (no XScreenSaver extension, no Mutter idle "
                     "monitor): presence reports send 0\n");
      }
      return fail("the desktop does not report the idle time");
    }
    const auto now = uint32_t(uint64_t(g_get_monotonic_time() / 1000));
    return InputTicks{now, uint32_t(now - uint32_t(*idle_ms))};
  }

 private:
  std::optional<uint64_t> x11_idle_ms() {
    if (!display_ && !x11_tried_) {
      x11_tried_ = true;
      if (std::getenv("DISPLAY")) display_ = XOpenDisplay(nullptr);
      int event_base = 0, error_base = 0;
      if (display_ && !XScreenSaverQueryExtension(display_, &event_base, &error_base)) {
        XCloseDisplay(display_);
        display_ = nullptr;
      }
    }
    if (!display_) return std::nullopt;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info) return std::nullopt;
    std::optional<uint64_t> idle;
    if (XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info)) idle = info->idle;
    XFree(info);
    return idle;
  }

  std::optional<uint64_t> mutter_idle_ms() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return std::nullopt;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                                  "org.gnome.Mutter.IdleMonitor", "GetIdletime", nullptr,
                                                  G_VARIANT_TYPE("(t)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr,
                                                  nullptr);
    g_object_unref(bus);
    if (!reply) return std::nullopt;
    guint64 idle = 0;
    g_variant_get(reply, "(t)", &idle);
    g_variant_unref(reply);
    return idle;
  }

  std::mutex mutex_;
  bool wayland_first_ = false;
  bool x11_tried_ = false;
  bool reported_ = false;
  Display* display_ = nullptr;
};

}  // namespace

std::unique_ptr<IdleTimeSource> make_idle_time_source() { return std::make_unique<DesktopIdleTime>(); }

}  // namespace orv::platform
