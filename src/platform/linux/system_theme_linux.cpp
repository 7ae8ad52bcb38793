// The desktop's app theme: the freedesktop appearance setting `color-scheme`
// read and watched through the settings portal (org.freedesktop.portal.Settings,
// `SettingChanged`); where the portal does not answer or has no preference,
// GTK's dark-theme preference (`gtk-application-prefer-dark-theme` in the
// user's GTK settings file, or a theme whose name says dark). Signals arrive
// on the UI thread, where the source is made; the watcher thread waits.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/desktop_status.hpp"

namespace orv::platform {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

// Unwraps variants inside variants (the portal's older Read answers v in v).
GVariant* innermost(GVariant* value) {
  g_variant_ref(value);
  while (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  return value;
}

// 0 no preference, 1 prefers dark, 2 prefers light; none when the portal does not answer.
std::optional<uint32_t> read_portal_color_scheme(GDBusConnection* bus) {
  for (const char* method : {"ReadOne", "Read"}) {
    GVariant* reply = g_dbus_connection_call_sync(bus, kPortalName, kPortalPath, kSettingsInterface, method,
                                                  g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
    if (!reply) continue;
    GVariant* boxed = g_variant_get_child_value(reply, 0);
    GVariant* value = innermost(boxed);
    std::optional<uint32_t> scheme;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) scheme = g_variant_get_uint32(value);
    g_variant_unref(value);
    g_variant_unref(boxed);
    g_variant_unref(reply);
    if (scheme) return scheme;
  }
  return std::nullopt;
}

// From the user's GTK 3 settings file: none when it does not say.
std::optional<bool> gtk_file_prefers_dark() {
  const std::string path = std::string(g_get_user_config_dir()) + "/gtk-3.0/settings.ini";
  GKeyFile* file = g_key_file_new();
  std::optional<bool> dark;
  if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
    GError* error = nullptr;
    const gboolean value = g_key_file_get_boolean(file, "Settings", "gtk-application-prefer-dark-theme", &error);
    if (!error) dark = bool(value);
    if (error) g_error_free(error);
  }
  g_key_file_free(file);
  return dark;
}

// The theme GTK was given by the desktop (XSETTINGS or the settings file); UI thread.
std::optional<bool> gtk_theme_name_is_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return std::nullopt;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-theme-name", &name, nullptr);
  if (!name) return std::nullopt;
  gchar* lower = g_ascii_strdown(name, -1);
  const bool dark = g_strrstr(lower, "dark") != nullptr;
  g_free(lower);
  g_free(name);
  return dark;
}

class DesktopTheme : public SystemThemeSource {
 public:
  explicit DesktopTheme(GDBusConnection* bus) : bus_(bus) {
    if (bus_)
      subscription_ = g_dbus_connection_signal_subscribe(
          bus_, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kAppearance, G_DBUS_SIGNAL_FLAGS_NONE,
          +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data) {
            const gchar* space = nullptr;
            const gchar* key = nullptr;
            g_variant_get_child(parameters, 0, "&s", &space);
            g_variant_get_child(parameters, 1, "&s", &key);
            if (key && g_strcmp0(key, kColorScheme) == 0) static_cast<DesktopTheme*>(data)->changed();
          },
          this, nullptr);
    if (GtkSettings* settings = gtk_settings_get_default())
      g_signal_connect(settings, "notify::gtk-theme-name",
                       G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) { static_cast<DesktopTheme*>(data)->changed(); }),
                       this);
  }

  std::optional<Theme> current() override {
    {
      std::lock_guard lock(mutex_);
      seen_ = changes_;
    }
    if (bus_) {
      if (auto scheme = read_portal_color_scheme(bus_); scheme && *scheme != 0)
        return *scheme == 1 ? Theme::Dark : Theme::Light;
    }
    const std::optional<bool> in_file = gtk_file_prefers_dark();
    const std::optional<bool> by_name = theme_name_on_ui_thread();
    if (!in_file && !by_name) return std::nullopt;
    return in_file.value_or(false) || by_name.value_or(false) ? Theme::Dark : Theme::Light;
  }

  bool wait_for_change() override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return changes_ != seen_; });
    return true;
  }

 private:
  // GtkSettings belongs to the UI thread; the watcher thread asks it there.
  static std::optional<bool> theme_name_on_ui_thread() {
    using Promise = std::promise<std::optional<bool>>;
    auto promise = std::make_shared<Promise>();
    auto answer = promise->get_future();
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          (*static_cast<std::shared_ptr<Promise>*>(data))->set_value(gtk_theme_name_is_dark());
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Promise>(promise), +[](gpointer data) { delete static_cast<std::shared_ptr<Promise>*>(data); });
    return answer.get();
  }

  void changed() {
    {
      std::lock_guard lock(mutex_);
      ++changes_;
    }
    changed_.notify_all();
  }

  GDBusConnection* bus_;
  guint subscription_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t changes_ = 0;
  uint64_t seen_ = 0;
};

}  // namespace

std::unique_ptr<SystemThemeSource> make_system_theme_source() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus && !gtk_settings_get_default()) return nullptr;
  return std::make_unique<DesktopTheme>(bus);
}

}  // namespace orv::platform
