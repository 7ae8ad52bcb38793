// URLs and folders through the Windows shell. Neither call waits for the
// program that opens them.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <system_error>

#include "platform/opener.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform {

namespace {

using win32::widen;

Status shell_execute(const std::wstring& target, const wchar_t* verb) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOASYNC;
  info.hwnd = nullptr;
  info.lpVerb = verb;
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) return fail(win32::last_error_text());
  return {};
}

bool is_folder(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// COM for the calling thread while the shell call runs.
struct ComScope {
  HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ~ComScope() {
    if (SUCCEEDED(result)) ::CoUninitialize();
  }
};

class ShellOpener final : public Opener {
 public:
  Status open_url(const std::string& url) override {
    const std::wstring target = widen(url);
    ComScope com;
    // A folder on disk opens in Explorer; anything else with its default verb.
    return shell_execute(target, is_folder(target) ? L"explore" : nullptr);
  }

  Status open_folder(const std::filesystem::path& folder) override {
    std::error_code error;
    const std::wstring absolute = std::filesystem::absolute(folder, error).wstring();
    const std::wstring path = error ? folder.wstring() : absolute;
    ComScope com;
    // The folder as both the window and its one selected item; Explorer with
    // the "explore" verb when the shell cannot do that.
    if (PIDLIST_ABSOLUTE item = ::ILCreateFromPathW(path.c_str())) {
      PCUITEMID_CHILD child = reinterpret_cast<PCUITEMID_CHILD>(item);
      HRESULT shown = ::SHOpenFolderAndSelectItems(item, 1, &child, 0);
      ::ILFree(item);
      if (SUCCEEDED(shown)) return {};
    }
    return shell_execute(path, L"explore");
  }
};

}  // namespace

std::unique_ptr<Opener> make_opener() { return std::make_unique<ShellOpener>(); }

}  // namespace orv::platform
