// Start at sign-in through the current user's Run key, with the matching
// StartupApproved value that marks the entry as enabled in the Windows
// start-up list.
#include <windows.h>

#include <array>

#include "platform/autostart.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform {

namespace {

using win32::RegistryKey;
using win32::widen;

// open_key opens both keys under HKEY_CURRENT_USER, so an entry affects only the signed-in user.
constexpr const wchar_t* kRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kApprovedKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// 02 then eleven zero bytes: "enabled".
constexpr std::array<BYTE, 12> kApprovedEnabled{0x02};

// ERROR_FILE_NOT_FOUND maps to NotFound and every other code to Other; the message joins the step
// that failed with the system's text for the code.
std::unexpected<AutostartError> failure(const char* what, LSTATUS code) {
  const auto kind = code == ERROR_FILE_NOT_FOUND ? AutostartErrorKind::NotFound : AutostartErrorKind::Other;
  return std::unexpected(AutostartError{kind, std::string(what) + ": " + win32::os_error_text(static_cast<DWORD>(code))});
}

// On success the handle comes back wrapped in a RegistryKey. On failure the raw status comes back,
// so callers can tell a missing key from other errors.
std::expected<RegistryKey, LSTATUS> open_key(const wchar_t* path, REGSAM access) {
  HKEY key = nullptr;
  LSTATUS status = ::RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, access, &key);
  if (status != ERROR_SUCCESS) return std::unexpected(status);
  return RegistryKey(key);
}

class RunKeyAutostart final : public AutostartService {
 public:
  // The Run value is written first and the approval second. When the approval write fails, the Run
  // value stays written and the call still reports failure.
  std::expected<void, AutostartError> enable(const AutostartEntry& entry) override {
    // The quoted path, one space, the arguments joined by spaces: with no
    // arguments the quoted path and one trailing space.
    std::wstring command = L"\"" + entry.executable.wstring() + L"\" ";
    for (size_t i = 0; i < entry.arguments.size(); ++i) {
      if (i) command += L' ';
      command += widen(entry.arguments[i]);
    }
    auto run = open_key(kRunKey, KEY_SET_VALUE);
    if (!run) return failure("cannot open the Run key", run.error());
    const std::wstring name = widen(entry.name);
    // The byte count includes the terminating null: a command of 10 wide characters is written as
    // 22 bytes.
    LSTATUS status = ::RegSetValueExW(run->get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                      static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) return failure("cannot write the Run value", status);
    // Re-enables an entry the user switched off; a missing key is left missing.
    if (auto approved = open_key(kApprovedKey, KEY_SET_VALUE)) {
      status = ::RegSetValueExW(approved->get(), name.c_str(), 0, REG_BINARY, kApprovedEnabled.data(),
                                static_cast<DWORD>(kApprovedEnabled.size()));
      if (status != ERROR_SUCCESS) return failure("cannot write the StartupApproved value", status);
    }
    return {};
  }

  // Only the Run value is deleted and the StartupApproved value stays. A name that was never
  // written fails with NotFound.
  std::expected<void, AutostartError> disable(const AutostartEntry& entry) override {
    auto run = open_key(kRunKey, KEY_SET_VALUE);
    if (!run) return failure("cannot open the Run key", run.error());
    LSTATUS status = ::RegDeleteValueW(run->get(), widen(entry.name).c_str());
    if (status != ERROR_SUCCESS) return failure("cannot delete the Run value", status);
    return {};
  }

  // A missing Run key and a missing value both mean not enabled. StartupApproved is not read, so
  // an entry the user switched off still answers true.
  std::expected<bool, AutostartError> is_enabled(const AutostartEntry& entry) override {
    auto run = open_key(kRunKey, KEY_QUERY_VALUE);
    if (!run) {
      if (run.error() == ERROR_FILE_NOT_FOUND) return false;
      return failure("cannot open the Run key", run.error());
    }
    // The null outputs ask only whether the value exists, not its type or data.
    LSTATUS status = ::RegQueryValueExW(run->get(), widen(entry.name).c_str(), nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_FILE_NOT_FOUND) return false;
    if (status != ERROR_SUCCESS) return failure("cannot read the Run value", status);
    return true;
  }
};

}  // namespace

// The service holds no state; each call opens its keys afresh.
std::unique_ptr<AutostartService> make_autostart_service() { return std::make_unique<RunKeyAutostart>(); }

}  // namespace orv::platform
