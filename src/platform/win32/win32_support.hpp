// Small helpers every Win32 backend file shares: UTF-8 <-> UTF-16, the
// system's text for an error code, and owning wrappers for handles.
// Included only by files under platform/win32/.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

namespace orv::platform::win32 {

// UTF-8 to UTF-16; invalid input becomes U+FFFD.
std::wstring widen(std::string_view text);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view text);

// "The system cannot find the file specified. (os error 2)": the system's
// message for the code without trailing white space.
std::string os_error_text(DWORD code);
inline std::string last_error_text() { return os_error_text(::GetLastError()); }
inline std::error_code last_error_code() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : handle_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~Handle() { reset(); }

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void reset(HANDLE handle = nullptr) {
    if (*this) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

class RegistryKey {
 public:
  RegistryKey() = default;
  explicit RegistryKey(HKEY key) : key_(key) {}
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  RegistryKey(RegistryKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
  ~RegistryKey() {
    if (key_) ::RegCloseKey(key_);
  }
  HKEY get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace orv::platform::win32
