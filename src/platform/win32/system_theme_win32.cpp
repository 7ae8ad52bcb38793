// The system theme from the current user's Personalize key: the DWORD
// `SystemUsesLightTheme` (missing or 0: dark). Changes are watched with
// RegNotifyChangeKeyValue on the key's own values. The notification is armed
// before each read, so a change between the read and the wait is not lost.
// current() and wait_for_change() are called on one thread (the watcher's):
// Windows ties a registry notification to the thread that asked for it.
#include <windows.h>

#include "platform/desktop_status.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform {

namespace {

constexpr const wchar_t* kPersonalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* kLightThemeValue = L"SystemUsesLightTheme";

class PersonalizeKeyTheme : public SystemThemeSource {
 public:
  PersonalizeKeyTheme(win32::RegistryKey key, win32::Handle changed)
      : key_(std::move(key)), changed_(std::move(changed)) {}

  std::optional<Theme> current() override {
    arm();
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    LSTATUS status = ::RegQueryValueExW(key_.get(), kLightThemeValue, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                        &size);
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value)) return std::nullopt;
    return value == 0 ? Theme::Dark : Theme::Light;
  }

  bool wait_for_change() override {
    if (!armed_ && !arm()) return false;
    const bool changed = ::WaitForSingleObject(changed_.get(), INFINITE) == WAIT_OBJECT_0;
    armed_ = false;
    return changed;
  }

 private:
  // Asks for the next change of any value of the key itself (not of its subkeys).
  bool arm() {
    if (armed_) return true;
    ::ResetEvent(changed_.get());
    armed_ = ::RegNotifyChangeKeyValue(key_.get(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, changed_.get(), TRUE) ==
             ERROR_SUCCESS;
    return armed_;
  }

  win32::RegistryKey key_;
  win32::Handle changed_;
  bool armed_ = false;
};

}  // namespace

std::unique_ptr<SystemThemeSource> make_system_theme_source() {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kPersonalizeKey, 0, KEY_QUERY_VALUE | KEY_NOTIFY, &key) != ERROR_SUCCESS)
    return nullptr;
  win32::RegistryKey owned(key);
  win32::Handle changed(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!changed) return nullptr;
  return std::make_unique<PersonalizeKeyTheme>(std::move(owned), std::move(changed));
}

}  // namespace orv::platform
