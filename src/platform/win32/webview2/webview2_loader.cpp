/*
 * Finds and loads the WebView2 loader DLL and reads the installed runtime's version from the
 * registry. installed_runtime_version and choose_runtime read the disk and registry only through a
 * RuntimeProbe, which system_runtime_probe fills with real reads. load_runtime runs
 * choose_runtime, then loads the chosen DLL and looks up its entry point.
 */
#include "platform/win32/webview2/webview2_loader.hpp"

#include <array>

#include "platform/win32/win32_support.hpp"

namespace orv::platform::webview2 {

namespace {

// is_runtime_missing matches this exact text, so every message that reports a missing runtime must
// contain it unchanged.
constexpr const char* kRuntimeMissing =
    "the WebView2 runtime is missing: install the Microsoft Edge WebView2 Runtime, then start the program again";

std::optional<std::wstring> read_registry_string(HKEY root, const std::wstring& subkey, const std::wstring& value) {
  // Sized read: the first call asks for the length.
  DWORD bytes = 0;
  if (::RegGetValueW(root, subkey.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  // The extra character leaves room for a terminator if the stored string lacks one; if the value
  // grew between the two calls, the second call fails and nothing is returned.
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = DWORD(text.size() * sizeof(wchar_t));
  if (::RegGetValueW(root, subkey.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

}  // namespace

RuntimeProbe system_runtime_probe() {
  return {
      .file_exists = [](const std::filesystem::path& path) {
        std::error_code error;
        // The error_code overload returns false instead of throwing, so an unreadable path counts
        // as absent.
        return std::filesystem::is_regular_file(path, error);
      },
      .read_string = read_registry_string,
  };
}

std::optional<std::string> installed_runtime_version(const RuntimeProbe& probe) {
  const std::wstring key = kRuntimeClientKey;
  const std::array<std::pair<HKEY, std::wstring>, 3> places = {{
      {HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\" + key},
      {HKEY_LOCAL_MACHINE, L"SOFTWARE\\" + key},
      {HKEY_CURRENT_USER, L"Software\\" + key},
  }};
  for (const auto& [root, subkey] : places) {
    auto version = probe.read_string(root, subkey, L"pv");
    if (version && !version->empty() && *version != L"0.0.0.0") return win32::narrow(*version);
  }
  return std::nullopt;
}

Result<RuntimeChoice> choose_runtime(const std::filesystem::path& program_folder, const RuntimeProbe& probe) {
  RuntimeChoice choice{program_folder / kLoaderFileName, installed_runtime_version(probe)};
  // A loader beside the program is enough even when the registry names no version; runtime_version
  // then stays empty.
  if (probe.file_exists(choice.loader)) return choice;
  if (!choice.runtime_version) return fail(kRuntimeMissing);
  // The installed runtime is reached only through the loader's documented
  // entry point, so without the loader the program cannot use it.
  return fail("WebView2Loader.dll is missing beside the program (WebView2 runtime " + *choice.runtime_version +
              " is installed): reinstall the program");
}

Result<LoadedRuntime> load_runtime(const std::filesystem::path& program_folder, const RuntimeProbe& probe) {
  auto choice = choose_runtime(program_folder, probe);
  if (!choice) return fail(choice.error());
  // With an absolute path, this flag makes Windows look for the DLL's own dependencies in its
  // folder first.
  HMODULE module = ::LoadLibraryExW(choice->loader.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return fail("WebView2Loader.dll could not be loaded: " + win32::last_error_text());
  auto entry = reinterpret_cast<CreateEnvironmentWithOptionsFn>(
      reinterpret_cast<void*>(::GetProcAddress(module, kCreateEnvironmentExport)));
  if (!entry) {
    ::FreeLibrary(module);
    return fail(std::string("WebView2Loader.dll has no ") + kCreateEnvironmentExport);
  }
  return LoadedRuntime{module, entry, choice->runtime_version};
}

std::string environment_failure_text(HRESULT error) {
  // The loader answers "file not found" when it finds no runtime to start.
  if (error == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return kRuntimeMissing;
  return "the WebView2 environment could not be created: " + win32::os_error_text(DWORD(error));
}

bool is_runtime_missing(const std::string& failure) { return failure.find(kRuntimeMissing) != std::string::npos; }

}  // namespace orv::platform::webview2
