// Finding the WebView2 runtime: the loader WebView2Loader.dll beside the
// executable (a release puts it there), and the installed runtime's version
// from its documented registry entry. Only the loader's documented export is
// used to create an environment.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/core_types.hpp"
#include "platform/win32/webview2/webview2_interfaces.hpp"

namespace orv::platform::webview2 {

inline constexpr const wchar_t* kLoaderFileName = L"WebView2Loader.dll";
// The runtime's client key, under HKLM\SOFTWARE\WOW6432Node (per machine on
// 64-bit Windows), HKLM\SOFTWARE and HKCU\Software (per user).
inline constexpr const wchar_t* kRuntimeClientKey =
    L"Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// What the choice reads, so tests can stand in for the registry and the disk.
struct RuntimeProbe {
  std::function<bool(const std::filesystem::path&)> file_exists;
  // The REG_SZ `value` of `root\subkey`, or nothing.
  std::function<std::optional<std::wstring>(HKEY root, const std::wstring& subkey, const std::wstring& value)>
      read_string;
};
RuntimeProbe system_runtime_probe();

// The installed runtime's version ("pv"), or nothing when no entry names one
// (an empty value and "0.0.0.0" mean not installed).
std::optional<std::string> installed_runtime_version(const RuntimeProbe& probe);

struct RuntimeChoice {
  std::filesystem::path loader;                 // the DLL to load
  std::optional<std::string> runtime_version;  // as the registry names it
};

// The loader beside the program, or a failure whose text says what is
// missing: the runtime itself, or (with a runtime installed) the loader.
Result<RuntimeChoice> choose_runtime(const std::filesystem::path& program_folder, const RuntimeProbe& probe);

// The loaded loader and its entry point; the DLL stays loaded for the process.
struct LoadedRuntime {
  HMODULE module = nullptr;
  CreateEnvironmentWithOptionsFn create_environment = nullptr;
  std::optional<std::string> runtime_version;
};
Result<LoadedRuntime> load_runtime(const std::filesystem::path& program_folder, const RuntimeProbe& probe);

// The failure text for an environment creation that failed with `error`
// (a missing runtime is reported as such).
std::string environment_failure_text(HRESULT error);

// True when a start-up failure text says that no WebView2 runtime is installed.
bool is_runtime_missing(const std::string& failure);

}  // namespace orv::platform::webview2
