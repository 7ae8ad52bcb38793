// The unread count on the launcher entry: the com.canonical.Unity.LauncherEntry
// `Update` signal that docks and task managers (Dash to Dock, Plank, KDE's task
// manager, ...) read, addressed by the application's desktop entry.
#include <gio/gio.h>

#include <string>

#include "platform/desktop_status.hpp"

namespace orv::platform {

namespace {

// Publishes the unread count for one desktop entry; the entry's URI and object path are fixed at
// construction and reused by every update.
class UnityLauncherBadge : public LauncherBadge {
 public:
  explicit UnityLauncherBadge(std::string desktop_entry) : app_uri_("application://" + std::move(desktop_entry)) {
    object_path_ = "/com/canonical/unity/launcherentry/" + std::to_string(g_str_hash(app_uri_.c_str()));
  }

  // The session bus is fetched on each call and its reference dropped afterwards; count-visible is
  // false at zero, so a count of 0 hides the badge.
  Result<void> set_count(uint64_t count) override {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) return take_error(error);
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(gint64(count)));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
    // A null destination broadcasts the signal to every listener on the bus; the builder's
    // contents go into the signal's body.
    const gboolean sent =
        g_dbus_connection_emit_signal(bus, nullptr, object_path_.c_str(), "com.canonical.Unity.LauncherEntry", "Update",
                                      g_variant_new("(sa{sv})", app_uri_.c_str(), &properties), &error);
    g_object_unref(bus);
    if (!sent) return take_error(error);
    return {};
  }

 private:
  // Copies the message before freeing the error, so the caller owns nothing.
  static Result<void> take_error(GError* error) {
    std::string message = error ? error->message : "the session bus could not be reached";
    if (error) g_error_free(error);
    return fail(message);
  }

  std::string app_uri_;
  std::string object_path_;
};

}  // namespace

std::unique_ptr<LauncherBadge> make_launcher_badge(const std::string& desktop_entry) {
  return std::make_unique<UnityLauncherBadge>(desktop_entry);
}

}  // namespace orv::platform
