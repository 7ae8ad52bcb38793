// The Linux tray backends behind make_tray_service: a StatusNotifierItem over
// D-Bus with its menu through libdbusmenu (KDE Plasma, Xfce, Cinnamon, Budgie,
// GNOME with its tray extension) and the X11 system tray (XEmbed, through
// GtkStatusIcon) where no StatusNotifierWatcher runs. UI thread only, except
// where TrayService says otherwise.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/services.hpp"

namespace orv::platform {

std::unique_ptr<TrayService> make_sni_tray(Shell& shell, GDBusConnection* bus);
std::unique_ptr<TrayService> make_xembed_tray(Shell& shell);

// A GTK popup menu of the entries; `chosen` gets the id of the item clicked.
GtkWidget* build_gtk_tray_menu(const std::vector<TrayMenuEntry>& entries,
                               std::function<void(const std::string& id)> chosen);

// A pixbuf holding a copy of the pixels.
GdkPixbuf* pixbuf_from_rgba(const RgbaImage& image);

}  // namespace orv::platform
