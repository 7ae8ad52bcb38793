// Desktop notifications on Windows: the notification area's balloon on the
// program's tray icon (a plain Win32 program has no toast registration), and
// the named sound played from the sound scheme beside it. Permission is the
// tray icon's presence: without an icon there is nowhere to show one.
#include <windows.h>
#include <mmsystem.h>

#include "platform/desktop_dialogs.hpp"
#include "platform/win32/desktop_dialogs_win32.hpp"
#include "platform/win32/shell_tray_win32.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform {

namespace win32 {

std::optional<std::wstring> notification_sound_alias(const std::optional<std::string>& name) {
  if (!name || name->empty()) return std::nullopt;
  if (*name == "Default" || *name == "default") return L"Notification.Default";
  constexpr std::string_view kEventPrefix = "ms-winsoundevent:";
  std::string_view event = *name;
  if (event.starts_with(kEventPrefix)) event.remove_prefix(kEventPrefix.size());
  if (event.empty()) return std::nullopt;
  return widen(std::string(event));
}

}  // namespace win32

namespace {

// SND_SYSTEM, which mingw-w64's header lacks: the sound follows the volume of
// system sounds, as a notification's should.
constexpr DWORD kSystemSoundVolume = 0x00200000;

class BalloonNotifications final : public NotificationService {
 public:
  NotificationPermission permission() override {
    return win32::tray_icon_shown() ? NotificationPermission::Granted : NotificationPermission::Denied;
  }
  NotificationPermission request_permission() override { return permission(); }

  Status show(const std::string& title, const std::string& body, const std::optional<std::string>& sound) override {
    if (auto shown = win32::show_tray_balloon(title, body); !shown) return shown;
    // A sound the scheme does not have stays silent (no fallback beep); a
    // machine without audio does not make the notification fail.
    if (auto alias = win32::notification_sound_alias(sound))
      ::PlaySoundW(alias->c_str(), nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT | kSystemSoundVolume);
    return {};
  }
};

}  // namespace

Result<std::unique_ptr<NotificationService>> make_notification_service(const std::string&) {
  return std::unique_ptr<NotificationService>(std::make_unique<BalloonNotifications>());
}

}  // namespace orv::platform
