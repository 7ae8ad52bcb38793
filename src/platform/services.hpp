// The shell's services and the operating-system services the native core uses.
// Each is an interface with a Linux implementation (platform/linux), a fake
// (platform/fake) and later a Win32 one. A null pointer in `Services` means the
// service was not registered.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/core_types.hpp"
#include "base/geometry.hpp"

namespace orv::platform {

class Shell;

// ---- global shortcut -------------------------------------------------------
enum class ShortcutEventState { Pressed, Released };
using ShortcutHandler =
    std::function<void(Shell&, const std::string& accelerator, ShortcutEventState)>;

class GlobalShortcutService {
 public:
  virtual ~GlobalShortcutService() = default;
  // Presses and releases go to the handler the service was created with.
  virtual Status register_accelerator(const std::string& accelerator) = 0;
  virtual Status unregister_accelerator(const std::string& accelerator) = 0;
  virtual bool is_registered(const std::string& accelerator) = 0;
};

// ---- deep links ------------------------------------------------------------
class DeepLinkService {
 public:
  virtual ~DeepLinkService() = default;
  // The links the process was started with (or last handed by a second launch).
  virtual Result<std::vector<std::string>> current() = 0;
  // A second launch's arguments (program path first); may emit deep-link://new-url.
  virtual void handle_second_launch(const std::vector<std::string>& arguments) = 0;
};

// ---- start at sign-in ------------------------------------------------------
struct AutostartEntry {
  std::string name;                 // shown in the desktop's start-up list
  std::filesystem::path executable;
  std::vector<std::string> arguments;
};

enum class AutostartErrorKind { NotFound, Other };
struct AutostartError {
  AutostartErrorKind kind = AutostartErrorKind::Other;
  std::string message;
};

class AutostartService {
 public:
  virtual ~AutostartService() = default;
  virtual std::expected<void, AutostartError> enable(const AutostartEntry& entry) = 0;
  virtual std::expected<void, AutostartError> disable(const AutostartEntry& entry) = 0;
  virtual std::expected<bool, AutostartError> is_enabled(const AutostartEntry& entry) = 0;
};

// ---- opening URLs and folders ----------------------------------------------
class Opener {
 public:
  virtual ~Opener() = default;
  // Hands a URL to the system's default handler; does not wait for it.
  virtual Status open_url(const std::string& url) = 0;
  // Shows an existing folder in the file manager.
  virtual Status open_folder(const std::filesystem::path& folder) = 0;
};

// ---- dialogs ---------------------------------------------------------------
struct MessageDialogOptions {
  std::string title;
  std::string message;
  std::string kind = "info";  // "info", "warning" or "error"
  std::string ok_label = "OK";
  std::optional<std::string> cancel_label;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Both answer through the callback, on the UI thread.
  virtual void pick_folder(const std::string& title,
                           std::function<void(Result<std::optional<std::string>>)> done) = 0;
  // The callback gets the pressed button's label.
  virtual void message(const MessageDialogOptions& options,
                       std::function<void(Result<std::string>)> done) = 0;
};

// ---- desktop notifications -------------------------------------------------
enum class NotificationPermission { Granted, Denied, Prompt };

class NotificationService {
 public:
  virtual ~NotificationService() = default;
  virtual NotificationPermission permission() = 0;
  virtual NotificationPermission request_permission() = 0;
  virtual Status show(const std::string& title, const std::string& body,
                      const std::optional<std::string>& sound) = 0;
};

// ---- tray ------------------------------------------------------------------
// One menu entry; a separator has no id or text.
struct TrayMenuEntry {
  std::string id;
  std::string text;
  bool separator = false;
};

enum class TrayButton { Left, Right, Middle };
enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };

// Where the icon is, as the desktop reported it: in physical pixels or in
// logical (scaled) ones, position and size each on their own.
struct TrayPoint {
  double x = 0;
  double y = 0;
  bool physical = true;
};
struct TraySize {
  double width = 0;
  double height = 0;
  bool physical = true;
};

struct TrayIconEvent {
  TrayEventKind kind = TrayEventKind::Click;
  TrayButton button = TrayButton::Left;
  bool button_up = true;  // clicks only
  TrayPoint position;
  TraySize size;
};

struct TrayDefinition {
  std::string id;
  RgbaImage icon;
  std::string tooltip;
  std::vector<TrayMenuEntry> menu;
  bool menu_on_left_click = false;
  // Both are called on the UI thread.
  std::function<void(Shell&, const std::string& item_id)> on_menu;
  std::function<void(Shell&, const TrayIconEvent&)> on_event;
};

// Safe from any thread; changes are applied on the UI thread.
class TrayService {
 public:
  virtual ~TrayService() = default;
  virtual Status create(const TrayDefinition& definition) = 0;
  virtual Status set_icon(const std::string& id, const RgbaImage& icon) = 0;
  virtual Status set_tooltip(const std::string& id, const std::string& tooltip) = 0;
  virtual bool exists(const std::string& id) = 0;
  // Takes the icon off the desktop for good (the tray moved to another host).
  // The object stays alive: changes it has already queued may still run.
  virtual void withdraw() {}
};

// The unread count on the application's launcher or taskbar entry, where the
// desktop shows one (docks and task managers); 0 takes it away.
class LauncherBadge {
 public:
  virtual ~LauncherBadge() = default;
  virtual Status set_count(uint64_t count) = 0;
};

// ---- updater ---------------------------------------------------------------
struct UpdateInfo {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> date;
};

class UpdaterService {
 public:
  virtual ~UpdaterService() = default;
  virtual Result<std::optional<UpdateInfo>> check() = 0;
};

// ---- credential store ------------------------------------------------------
// NotFound: no entry under that name. Unavailable: the store itself could not
// be reached or the entry could not be opened. NoAnswer: the store did not
// answer within the call's limit (it may be there, slow or hung). Other: the
// operation failed.
enum class CredentialErrorKind { NotFound, Unavailable, NoAnswer, Other };
struct CredentialError {
  CredentialErrorKind kind = CredentialErrorKind::Other;
  std::string message;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The secret blob stored under (service, user).
  virtual std::expected<std::vector<uint8_t>, CredentialError> read(const std::string& service,
                                                                    const std::string& user) = 0;
  virtual std::expected<void, CredentialError> write(const std::string& service,
                                                     const std::string& user,
                                                     const std::vector<uint8_t>& blob) = 0;
  virtual std::expected<void, CredentialError> remove(const std::string& service,
                                                      const std::string& user) = 0;
};

// ---- volumes (listing, ejection) -------------------------------------------
class VolumeApi;  // platform/volumes.hpp

// ---- idle time, system theme -------------------------------------------------
// A millisecond tick counter that wraps at 2^32 and the tick of the user's last
// keyboard or mouse input on it: the idle time is their 32-bit difference.
struct InputTicks {
  uint32_t now_ms = 0;
  uint32_t last_input_ms = 0;
};

class IdleTimeSource {
 public:
  virtual ~IdleTimeSource() = default;
  // Safe from any thread; fails when the desktop does not tell.
  virtual Result<InputTicks> last_input() = 0;
};

class SystemThemeSource {
 public:
  virtual ~SystemThemeSource() = default;
  // The desktop's app theme; none when it cannot be read.
  virtual std::optional<Theme> current() = 0;
  // Blocks until the theme setting may have changed; false when watching failed
  // and no change will ever be reported.
  virtual bool wait_for_change() = 0;
};

struct Services {
  GlobalShortcutService* global_shortcut = nullptr;
  DeepLinkService* deep_links = nullptr;
  AutostartService* autostart = nullptr;
  Opener* opener = nullptr;
  Dialogs* dialogs = nullptr;
  NotificationService* notifications = nullptr;
  TrayService* tray = nullptr;
  LauncherBadge* launcher_badge = nullptr;
  UpdaterService* updater = nullptr;
  CredentialStore* credentials = nullptr;
  VolumeApi* volumes = nullptr;
  IdleTimeSource* idle_time = nullptr;
  SystemThemeSource* system_theme = nullptr;
};

}  // namespace orv::platform
