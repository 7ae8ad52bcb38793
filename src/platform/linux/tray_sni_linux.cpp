// The tray as a StatusNotifierItem: the item object on the session bus under a
// name of its own, registered with the StatusNotifierWatcher (again whenever
// the watcher restarts), the menu served by libdbusmenu. `Activate` is the
// left click, at the pointer position the host gives; `SecondaryActivate` the
// middle one; a host that asks for `ContextMenu` gets the GTK menu at the
// pointer. The tooltip's first line is its title, the rest its description.
#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/linux/tray_linux.hpp"
#include "shell/shell.hpp"

namespace orv::platform {

namespace {

// Object paths and names on the session bus that hosts look for; the menu path is also what the
// Menu property hands out.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The item's pixmaps are ARGB32 in network byte order.
GVariant* pixmap_variant(const RgbaImage* image) {
  // An empty array is what the host gets when there is no image or one side is zero, which the
  // overlay, attention and tooltip pixmaps use.
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  if (image && image->width && image->height) {
    std::string argb(image->rgba.size(), '\0');
    // Each RGBA pixel is rotated to A,R,G,B; for example bytes 10,20,30,255 become 255,10,20,30. A
    // trailing partial pixel stays as zero bytes.
    for (size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
      argb[i] = char(image->rgba[i + 3]);
      argb[i + 1] = char(image->rgba[i]);
      argb[i + 2] = char(image->rgba[i + 1]);
      argb[i + 3] = char(image->rgba[i + 2]);
    }
    // g_variant_new_fixed_array copies the bytes, so argb may go out of scope; the builder takes
    // the new variant through @ay.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&pixmaps, "(ii@ay)", gint32(image->width), gint32(image->height), bytes);
  }
  return g_variant_builder_end(&pixmaps);
}

// Serves one StatusNotifierItem; create must run first, on the UI thread. The object is the user
// data of GDBus and dbusmenu callbacks that stay connected, so it has to outlive them.
class SniTray : public TrayService {
 public:
  SniTray(Shell& shell, GDBusConnection* bus) : shell_(shell), bus_(bus) {}
  ~SniTray() override {
    // The tray lives until the process ends; nothing is torn down.
  }

  // Steps run in order: the D-Bus object, the bus name, both menus, then the watcher watch.
  // created_ is set last, so exists stays false for a tray left half built by a failed step.
  Result<void> create(const TrayDefinition& definition) override {
    if (created_) return fail("the tray " + definition.id + " already exists");
    definition_ = definition;
    icon_ = definition.icon;
    tooltip_ = definition.tooltip;
    // With the instance number fixed at 1, the process holds one such name, and a retry after a
    // failure asks for the same name again.
    bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";

    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, &error);
    if (!node) return take_error(error);
    // Static because GDBus keeps this pointer for as long as the object stays registered. No
    // property setter is given, so every property is read-only.
    static const GDBusInterfaceVTable vtable = {&SniTray::on_method, &SniTray::on_get_property, nullptr, {}};
    // interfaces[0] is the only interface in kItemXml; the registration holds its own reference to
    // it, which lets the node be released just after.
    object_id_ = g_dbus_connection_register_object(bus_, kItemPath, node->interfaces[0], &vtable, this, nullptr, &error);
    g_dbus_node_info_unref(node);
    if (!object_id_) return take_error(error);

    if (auto named = request_bus_name(); !named) {
      // A tray that could not be built is dropped by its owner: nothing on the
      // bus may keep pointing at it, and a later attempt needs the path free.
      g_dbus_connection_unregister_object(bus_, object_id_);
      object_id_ = 0;
      return named;
    }

    build_menu();
    gtk_menu_ = build_gtk_tray_menu(definition_.menu, [this](const std::string& id) { choose(id); });
    // Takes the floating reference of the new menu, so gtk_menu_ stays valid for ContextMenu while
    // the tray lives.
    g_object_ref_sink(gtk_menu_);

    // Registers now if the watcher runs and again whenever it comes back.
    watch_id_ = g_bus_watch_name_on_connection(
        bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) { static_cast<SniTray*>(data)->register_item(); },
        nullptr, this, nullptr);
    created_ = true;
    return {};
  }

  Result<void> set_icon(const std::string& id, const RgbaImage& icon) override {
    if (!exists(id)) return fail("no tray " + id);
    // The value is stored and announced on the UI thread, where the property reads are served;
    // callers on other threads only queue the change, and the lambda holds its own copy of the
    // image.
    shell_.run_on_ui_thread([this, icon] {
      icon_ = icon;
      // NewIcon carries no data; the host reads IconPixmap again when it receives it.
      emit_signal("NewIcon");
    });
    return {};
  }

  Result<void> set_tooltip(const std::string& id, const std::string& tooltip) override {
    if (!exists(id)) return fail("no tray " + id);
    shell_.run_on_ui_thread([this, tooltip] {
      tooltip_ = tooltip;
      emit_signal("NewToolTip");
    });
    return {};
  }

  // created_ is atomic because set_icon and set_tooltip check it before handing work to the UI
  // thread, so they may be called from elsewhere.
  bool exists(const std::string& id) override { return created_ && id == definition_.id; }

 private:
  // Turns a GError into a failure and frees it; a null error gives a generic message.
  static Result<void> take_error(GError* error) {
    std::string message = error ? error->message : "unknown D-Bus failure";
    if (error) g_error_free(error);
    return fail(message);
  }

  // With flag 0x4 the bus daemon answers at once instead of queuing this process for a name
  // someone else holds. Reply 2 (queued) or 3 (exists) fails.
  Result<void> request_bus_name() {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", bus_name_.c_str(), 0x4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) return take_error(error);
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    // 1: now the owner; 4: already the owner (an earlier attempt of this process).
    if (result != 1 && result != 4) return fail("the bus name " + bus_name_ + " is taken");
    return {};
  }

  // Mirrors definition_.menu into a dbusmenu tree served at kMenuPath. Each non-separator item
  // holds its own copy of the entry id as object data, freed with the item, which the activation
  // handler reads back.
  void build_menu() {
    menu_server_ = dbusmenu_server_new(kMenuPath);
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    for (const auto& entry : definition_.menu) {
      DbusmenuMenuitem* item = dbusmenu_menuitem_new();
      if (entry.separator) {
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
      } else {
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, entry.text.c_str());
        dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
        g_object_set_data_full(G_OBJECT(item), "orv-id", g_strdup(entry.id.c_str()), g_free);
        g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                         G_CALLBACK(+[](DbusmenuMenuitem* activated, guint, gpointer data) {
                           const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(activated), "orv-id"));
                           if (id) static_cast<SniTray*>(data)->choose(id);
                         }),
                         this);
      }
      dbusmenu_menuitem_child_append(root, item);
      // The parent took its own reference when the item was appended, so the local one is dropped;
      // the server does the same for the root below.
      g_object_unref(item);
    }
    dbusmenu_server_set_root(menu_server_, root);
    g_object_unref(root);
  }

  // Both menus, the dbusmenu one and the GTK popup, end here; without an on_menu handler a choice
  // does nothing.
  void choose(const std::string& id) {
    if (definition_.on_menu) definition_.on_menu(shell_, id);
  }

  // Reports a button release at the point the host gave. The host gives no icon bounds, so the
  // size is sent as 0 by 0.
  void click(TrayButton button, gint32 x, gint32 y) {
    if (!definition_.on_event) return;
    TrayIconEvent event;
    event.kind = TrayEventKind::Click;
    event.button = button;
    event.button_up = true;
    event.position = {double(x), double(y), true};
    event.size = {0, 0, true};
    definition_.on_event(shell_, event);
  }

  // Asynchronous, so the watcher-appeared callback does not block the UI thread. A refusal is only
  // printed; nothing retries until the watcher name appears again.
  void register_item() {
    g_dbus_connection_call(bus_, kWatcherName, "/StatusNotifierWatcher", kWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                           +[](GObject* source, GAsyncResult* result, gpointer) {
                             GError* error = nullptr;
                             GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                             if (reply) g_variant_unref(reply);
                             if (error) {
                               std::fprintf(stderr, "The tray host refused the tray icon: %s\n", error->message);
                               g_error_free(error);
                             }
                           },
                           nullptr);
  }

  // A null destination broadcasts the signal to every listener on the bus, which is how hosts
  // learn of the change.
  void emit_signal(const char* name) {
    g_dbus_connection_emit_signal(bus_, nullptr, kItemPath, kItemInterface, name, nullptr, nullptr);
  }

  // Builds each property from current state on every read. Unknown names give null, which
  // on_get_property turns into an UnknownProperty error. Status is always Active, and the icon
  // names are empty so that hosts draw the pixmaps.
  GVariant* property(const gchar* name) {
    const std::string key = name;
    const std::string& product = shell_.context().identity.product_name;
    if (key == "Category") return g_variant_new_string("ApplicationStatus");
    if (key == "Id") return g_variant_new_string(shell_.context().identity.identifier.c_str());
    if (key == "Title") return g_variant_new_string(product.c_str());
    if (key == "Status") return g_variant_new_string("Active");
    if (key == "WindowId") return g_variant_new_int32(0);
    if (key == "IconPixmap") return pixmap_variant(&icon_);
    if (key == "OverlayIconPixmap" || key == "AttentionIconPixmap") return pixmap_variant(nullptr);
    if (key == "IconName" || key == "OverlayIconName" || key == "AttentionIconName" || key == "AttentionMovieName")
      return g_variant_new_string("");
    if (key == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (key == "Menu") return g_variant_new_object_path(kMenuPath);
    if (key == "ToolTip") {
      // Example: "Sync\nTwo tasks" gives title "Sync" and description "Two tasks"; with no newline
      // the whole text is the title and the description is empty.
      const size_t line_end = tooltip_.find('\n');
      const std::string title = tooltip_.substr(0, line_end);
      const std::string description = line_end == std::string::npos ? "" : tooltip_.substr(line_end + 1);
      return g_variant_new("(s@a(iiay)ss)", "", pixmap_variant(nullptr), title.c_str(), description.c_str());
    }
    return nullptr;
  }

  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                   GError** error, gpointer data) {
    GVariant* value = static_cast<SniTray*>(data)->property(name);
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return value;
  }

  // Scroll, and any other method, gets the same empty reply and is otherwise ignored.
  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<SniTray*>(data);
    const std::string name = method;
    gint32 x = 0, y = 0;
    if (name == "Activate" || name == "SecondaryActivate" || name == "ContextMenu")
      g_variant_get(parameters, "(ii)", &x, &y);
    // Answer first: the click may open windows or end the process.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (name == "Activate") {
      self->click(TrayButton::Left, x, y);
    } else if (name == "SecondaryActivate") {
      self->click(TrayButton::Middle, x, y);
    } else if (name == "ContextMenu") {
      // The x and y from the host are not used here; the menu opens at the pointer with no
      // triggering event.
      gtk_menu_popup_at_pointer(GTK_MENU(self->gtk_menu_), nullptr);
    }
  }

  Shell& shell_;
  GDBusConnection* bus_;
  TrayDefinition definition_;
  RgbaImage icon_;
  std::string tooltip_;
  std::string bus_name_;
  guint object_id_ = 0;
  guint watch_id_ = 0;
  DbusmenuServer* menu_server_ = nullptr;
  // The reference taken by g_object_ref_sink in create; null until then.
  GtkWidget* gtk_menu_ = nullptr;
  std::atomic<bool> created_{false};
};

}  // namespace

// Only constructs the tray; nothing on the bus changes until create is called.
std::unique_ptr<TrayService> make_sni_tray(Shell& shell, GDBusConnection* bus) {
  return std::make_unique<SniTray>(shell, bus);
}

GtkWidget* build_gtk_tray_menu(const std::vector<TrayMenuEntry>& entries,
                               std::function<void(const std::string& id)> chosen) {
  GtkWidget* menu = gtk_menu_new();
  // The callback lives on the heap, owned by the menu's object data, and is deleted when the menu
  // is finalized. Each item's handler gets the raw pointer, which stays valid as long as the menu
  // lives.
  auto* callback = new std::function<void(const std::string&)>(std::move(chosen));
  g_object_set_data_full(G_OBJECT(menu), "orv-chosen", callback,
                         [](gpointer p) { delete static_cast<std::function<void(const std::string&)>*>(p); });
  for (const auto& entry : entries) {
    // Separators get neither an id nor an activate handler, so they cannot report a choice.
    GtkWidget* item = entry.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entry.text.c_str());
    if (!entry.separator) {
      g_object_set_data_full(G_OBJECT(item), "orv-id", g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* activated, gpointer data) {
                         const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(activated), "orv-id"));
                         if (id) (*static_cast<std::function<void(const std::string&)>*>(data))(id);
                       }),
                       callback);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  // Shows the items now, so a later popup of the menu displays them.
  gtk_widget_show_all(menu);
  return menu;
}

// g_bytes_new copies the pixels, so the pixbuf does not depend on image after return.
// gdk_pixbuf_new_from_bytes keeps its own reference, so this one is released. The row stride of
// width times 4 means tightly packed 8-bit RGBA rows with alpha.
GdkPixbuf* pixbuf_from_rgba(const RgbaImage& image) {
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(image.width),
                                                int(image.height), int(image.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace orv::platform
