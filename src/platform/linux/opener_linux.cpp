// URLs through GIO's default handler; folders through the desktop's file
// manager (org.freedesktop.FileManager1), else the default handler of the
// folder's file:// URI.
#include <gio/gio.h>

#include <memory>
#include <string>

#include "platform/opener.hpp"

namespace orv::platform {

namespace {

// These deleters release each GLib object or string handed back, on every return path.
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GCharFree {
  void operator()(gchar* text) const { g_free(text); }
};
using CharPtr = std::unique_ptr<gchar, GCharFree>;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct VariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};

Status launch_default_for_uri(const char* uri) {
  GError* raw = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &raw)) return {};
  ErrorPtr error(raw);
  // GLib may fail without setting an error, hence the fixed text.
  return fail(error ? error->message : "no handler could be started");
}

// True when a file manager took the request.
bool show_folder_over_dbus(const char* uri) {
  // A bus or call failure only makes this return false, so the caller falls back to the default
  // handler; both errors are freed and otherwise ignored.
  GError* raw = nullptr;
  ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  ErrorPtr bus_error(raw);
  if (!bus) return false;
  // The "^as" format takes a NULL-terminated array of strings.
  const gchar* uris[] = {uri, nullptr};
  raw = nullptr;
  std::unique_ptr<GVariant, VariantUnref> reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowFolders", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &raw));
  ErrorPtr call_error(raw);
  return reply != nullptr;
}

class GioOpener : public Opener {
 public:
  Status open_url(const std::string& url) override { return launch_default_for_uri(url.c_str()); }

  Status open_folder(const std::filesystem::path& folder) override {
    GError* raw = nullptr;
    // g_filename_to_uri takes only absolute paths, so a relative folder is resolved against the
    // current working folder first.
    CharPtr uri(g_filename_to_uri(std::filesystem::absolute(folder).c_str(), nullptr, &raw));
    ErrorPtr error(raw);
    if (!uri) return fail(error ? error->message : "the folder has no file URI");
    // The file manager is preferred; its failure falls through to the default handler of the same
    // URI.
    if (show_folder_over_dbus(uri.get())) return {};
    return launch_default_for_uri(uri.get());
  }
};

}  // namespace

std::unique_ptr<Opener> make_opener() { return std::make_unique<GioOpener>(); }

}  // namespace orv::platform
