/*
 * Finds the user's roaming application-data folder and profile folder through
 * SHGetKnownFolderPath, and the running program's own file through GetModuleFileNameW; each answer
 * is empty when the system gives none.
 */
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "platform/known_folders.hpp"

namespace orv::platform {

namespace {

// The wide string SHGetKnownFolderPath gives, taken whole as the path.
std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  HRESULT result = ::SHGetKnownFolderPath(id, 0, nullptr, &path);
  std::optional<std::filesystem::path> folder;
  // A failed call, a null pointer and an empty string all leave the answer empty, and the shell's
  // buffer is freed on every path.
  if (SUCCEEDED(result) && path && *path) folder = std::filesystem::path(path);
  ::CoTaskMemFree(path);
  return folder;
}

}  // namespace

std::optional<std::filesystem::path> user_config_root() { return known_folder(FOLDERID_RoamingAppData); }

std::optional<std::filesystem::path> user_home() { return known_folder(FOLDERID_Profile); }

std::optional<std::filesystem::path> current_executable() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    // A length equal to the buffer size means the name was cut, so 260 units grow to 520 and the
    // call repeats.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);  // truncated: try a larger buffer
  }
}

}  // namespace orv::platform
