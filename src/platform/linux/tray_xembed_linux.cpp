// The tray in the X11 system tray (XEmbed) through GtkStatusIcon, which knows
// the icon's place on the screen: presses, double presses and releases of any
// button become tray events with the icon's rectangle in logical pixels; the
// context-menu gesture opens the GTK menu.
#include <atomic>

#include "platform/linux/tray_linux.hpp"
#include "shell/shell.hpp"

namespace orv::platform {

namespace {

// GDK button 3 maps to Right and 2 to Middle; 1 and any other number, such as the extra side
// buttons 8 and 9, fall back to Left.
TrayButton button_of(guint button) {
  if (button == 3) return TrayButton::Right;
  if (button == 2) return TrayButton::Middle;
  return TrayButton::Left;
}

class XembedTray : public TrayService {
 public:
  explicit XembedTray(Shell& shell) : shell_(shell) {}

  Result<void> create(const TrayDefinition& definition) override {
    // Only one tray per service: a second call fails whatever id it names, and nothing from the
    // first tray is changed.
    if (created_) return fail("the tray " + definition.id + " already exists");
    definition_ = definition;
    GdkPixbuf* pixbuf = pixbuf_from_rgba(definition.icon);
    // Returning here happens before any GTK object exists, so created_ stays false and a later
    // create can try again.
    if (!pixbuf) return fail("the tray icon's picture could not be built");
    icon_ = gtk_status_icon_new_from_pixbuf(pixbuf);
    // The local pixbuf reference is dropped once the status icon has been built from it.
    g_object_unref(pixbuf);
    gtk_status_icon_set_title(icon_, shell_.context().identity.product_name.c_str());
    gtk_status_icon_set_name(icon_, shell_.context().identity.identifier.c_str());
    gtk_status_icon_set_tooltip_text(icon_, definition.tooltip.c_str());
    // The callback reads definition_.on_menu when an item is picked, not when the menu is built,
    // so clearing it in withdraw silences the menu without rebuilding it.
    menu_ = build_gtk_tray_menu(definition_.menu, [this](const std::string& id) {
      if (definition_.on_menu) definition_.on_menu(shell_, id);
    });
    // Sinking the floating reference keeps the menu alive between popups, since it is never packed
    // into a container that would own it.
    g_object_ref_sink(menu_);

    // GDK sends a plain press for each press and an extra 2BUTTON_PRESS on the second one, so a
    // double press reports Click, then DoubleClick. Triple presses are not reported.
    g_signal_connect(icon_, "button-press-event", G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* press, gpointer data) -> gboolean {
                       auto* self = static_cast<XembedTray*>(data);
                       if (press->type == GDK_BUTTON_PRESS)
                         self->report(TrayEventKind::Click, press, /*button_up=*/false);
                       else if (press->type == GDK_2BUTTON_PRESS)
                         self->report(TrayEventKind::DoubleClick, press, false);
                       // FALSE lets GTK go on with its own handling, which is what still raises
                       // popup-menu for the context gesture.
                       return FALSE;
                     }),
                     this);
    // Every release, of any button and after single or double presses alike, reports a Click with
    // button_up set.
    g_signal_connect(icon_, "button-release-event", G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* release, gpointer data) -> gboolean {
                       static_cast<XembedTray*>(data)->report(TrayEventKind::Click, release, /*button_up=*/true);
                       return FALSE;
                     }),
                     this);
    g_signal_connect(icon_, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer data) {
                       auto* self = static_cast<XembedTray*>(data);
                       // When the definition opens the menu on left click, the context gesture
                       // opens nothing here.
                       if (self->definition_.menu_on_left_click) return;
                       // The current event is a copy owned by this code, or null when no event is
                       // being handled; the menu then pops up without a trigger.
                       GdkEvent* trigger = gtk_get_current_event();
                       gtk_menu_popup_at_pointer(GTK_MENU(self->menu_), trigger);
                       if (trigger) gdk_event_free(trigger);
                     }),
                     this);
    // The icon is shown only after every signal is connected, so no early press is lost.
    gtk_status_icon_set_visible(icon_, TRUE);
    created_ = true;
    return {};
  }

  // Existence is checked on the calling thread, and the GTK call is deferred to the UI thread. The
  // image is captured by value because the lambda runs later. If no pixbuf can be built, the old
  // picture stays and the call still succeeds.
  Result<void> set_icon(const std::string& id, const RgbaImage& icon) override {
    if (!exists(id)) return fail("no tray " + id);
    shell_.run_on_ui_thread([this, icon] {
      if (GdkPixbuf* pixbuf = pixbuf_from_rgba(icon)) {
        gtk_status_icon_set_from_pixbuf(icon_, pixbuf);
        g_object_unref(pixbuf);
      }
    });
    return {};
  }

  Result<void> set_tooltip(const std::string& id, const std::string& tooltip) override {
    if (!exists(id)) return fail("no tray " + id);
    shell_.run_on_ui_thread([this, tooltip] { gtk_status_icon_set_tooltip_text(icon_, tooltip.c_str()); });
    return {};
  }

  // created_ is atomic so this check can run on any thread.
  bool exists(const std::string& id) override { return created_ && id == definition_.id; }

  // UI thread. The icon leaves the system tray; clicks no longer reach the program.
  void withdraw() override {
    // A withdraw before create does nothing. After withdraw, created_ stays true, so exists and
    // the setters still accept the id.
    if (!icon_) return;
    gtk_status_icon_set_visible(icon_, FALSE);
    // With both callbacks cleared, report and the menu callback return early for any event still
    // queued.
    definition_.on_event = nullptr;
    definition_.on_menu = nullptr;
  }

 private:
  void report(TrayEventKind kind, GdkEventButton* button, bool button_up) {
    if (!definition_.on_event) return;
    TrayIconEvent event;
    event.kind = kind;
    event.button = button_of(button->button);
    event.button_up = button_up;
    GdkRectangle area{};
    // The icon's rectangle is used when GTK knows it. Otherwise the pointer's root position with a
    // zero size is used, e.g. a press at (812, 4) gives position (812, 4) and size 0×0.
    if (gtk_status_icon_get_geometry(icon_, nullptr, &area, nullptr)) {
      event.position = {double(area.x), double(area.y), false};
      event.size = {double(area.width), double(area.height), false};
    } else {
      event.position = {button->x_root, button->y_root, false};
      event.size = {0, 0, false};
    }
    definition_.on_event(shell_, event);
  }

  Shell& shell_;
  TrayDefinition definition_;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
  // Atomic because exists reads it from threads other than the UI thread.
  std::atomic<bool> created_{false};
};

}  // namespace

std::unique_ptr<TrayService> make_xembed_tray(Shell& shell) { return std::make_unique<XembedTray>(shell); }

}  // namespace orv::platform
