/*
 * Shows folder pickers and message boxes through GTK, and desktop notifications through libnotify.
 * Each dialog is parented to the active toplevel, runs modally until answered, and calls its
 * callback before returning. The notification factory initialises libnotify only if no earlier
 * call has, then hands out a service that reports permission as always granted.
 */
#include <gtk/gtk.h>
#include <libnotify/notify.h>

#include "platform/desktop_dialogs.hpp"

namespace orv::platform {

namespace {

// Returns the last active toplevel in the list, or null, which leaves the dialog without a parent;
// freeing the list leaves the windows themselves alone.
GtkWindow* active_window() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* active = nullptr;
  for (GList* item = windows; item; item = item->next)
    if (gtk_window_is_active(GTK_WINDOW(item->data))) active = GTK_WINDOW(item->data);
  g_list_free(windows);
  return active;
}

// Dialogs run modally on the UI thread, where the bridge calls them.
class GtkDialogs : public Dialogs {
 public:
  void pick_folder(const std::string& title, std::function<void(Result<std::optional<std::string>>)> done) override {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        title.empty() ? nullptr : title.c_str(), active_window(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    // Blocks in a nested loop until the user answers or dismisses the chooser.
    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser));
    std::optional<std::string> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
      if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
        chosen = path;
        g_free(path);
      }
    }
    g_object_unref(chooser);
    // Receives nullopt for any response but accept, or when the chooser gives no filename.
    done(chosen);
  }

  void message(const MessageDialogOptions& options, std::function<void(Result<std::string>)> done) override {
    GtkMessageType type = GTK_MESSAGE_INFO;
    // Any other kind, the empty string included, stays an information dialog.
    if (options.kind == "warning") type = GTK_MESSAGE_WARNING;
    if (options.kind == "error") type = GTK_MESSAGE_ERROR;
    GtkWidget* dialog = gtk_message_dialog_new(active_window(), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                               options.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
    if (options.cancel_label) gtk_dialog_add_button(GTK_DIALOG(dialog), options.cancel_label->c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Any other response, such as closing the dialog or pressing Escape, reports the cancel label,
    // or the OK label when there is no cancel button. So done always gets one of the button
    // labels: with no cancel button, a dismissed dialog still reports ok_label.
    if (response == GTK_RESPONSE_OK) return done(options.ok_label);
    done(options.cancel_label.value_or(options.ok_label));
  }
};

class LibnotifyNotifications : public NotificationService {
 public:
  NotificationPermission permission() override { return NotificationPermission::Granted; }
  NotificationPermission request_permission() override { return NotificationPermission::Granted; }
  Result<void> show(const std::string& title, const std::string& body, const std::optional<std::string>& sound) override {
    NotifyNotification* note = notify_notification_new(title.c_str(), body.empty() ? nullptr : body.c_str(), nullptr);
    if (sound) notify_notification_set_hint(note, "sound-name", g_variant_new_string(sound->c_str()));
    GError* error = nullptr;
    const gboolean shown = notify_notification_show(note, &error);
    g_object_unref(note);
    if (!shown) {
      // The message is copied out before the error is freed.
      std::string message = error ? error->message : "the notification could not be shown";
      if (error) g_error_free(error);
      return fail(message);
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<Dialogs> make_dialogs() { return std::make_unique<GtkDialogs>(); }

Result<std::unique_ptr<NotificationService>> make_notification_service(const std::string& application_name) {
  // Init is tried only when libnotify is not yet initialised; if it fails, no service is made.
  if (!notify_is_initted() && !notify_init(application_name.c_str()))
    return fail("the desktop notification service could not be reached");
  return std::unique_ptr<NotificationService>(std::make_unique<LibnotifyNotifications>());
}

}  // namespace orv::platform
