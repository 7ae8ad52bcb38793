/*
 * Shows the user why the program could not start, at most once per process and only when the
 * process has no standard error handle. report_startup_failure asks the WebView2 loader whether
 * the reason means the runtime is missing. startup_failure_box then builds one of two boxes: a
 * yes/no warning that offers the download page, or a plain error that carries the reason. A yes
 * answer opens that page through the shell.
 */
#include "platform/win32/startup_failure_win32.hpp"

#include <windows.h>
#include <shellapi.h>

#include <atomic>

#include "build_settings.hpp"
#include "platform/startup_failure.hpp"
#include "platform/win32/webview2/webview2_loader.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform {
namespace win32 {

namespace {
constexpr const char* kProductName = "Orvesta";
constexpr const char* kRuntimeMissingText =
    "Orvesta için Microsoft Edge WebView2 Çalışma Zamanı gerekiyor, ancak bu bilgisayarda yüklü değil.";
constexpr const char* kOpenDownloadPageText = "İndirme sayfası şimdi açılsın mı?";
constexpr const char* kCouldNotStartText = "Orvesta başlatılamadı.";

// Set by the first call that gets past the standard error check. The exchange makes later or
// concurrent calls return without a box.
std::atomic<bool> g_box_shown{false};
}  // namespace

StartupFailureBox startup_failure_box(const std::string& product_name, const std::string& reason,
                                      bool runtime_missing, const std::string& download_page) {
  if (runtime_missing)
    return {widen(product_name),
            widen(std::string(kRuntimeMissingText) + "\n\n" + kOpenDownloadPageText + "\n" + download_page), true};
  return {widen(product_name), widen(std::string(kCouldNotStartText) + "\n\n" + reason), false};
}

bool standard_error_is_read() {
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  // A null or invalid handle means there is nowhere to write the failure, so the box is shown.
  return handle && handle != INVALID_HANDLE_VALUE;
}

void show_startup_failure(const std::string& reason, bool runtime_missing) {
  if (standard_error_is_read() || g_box_shown.exchange(true)) return;
  const std::string page = build::kWebView2DownloadPage;
  const auto box = startup_failure_box(kProductName, reason, runtime_missing, page);
  const UINT buttons = box.offers_download ? MB_YESNO | MB_ICONWARNING : MB_OK | MB_ICONERROR;
  const int answer = ::MessageBoxW(nullptr, box.text.c_str(), box.title.c_str(), buttons | MB_SETFOREGROUND);
  if (box.offers_download && answer == IDYES) {
    SHELLEXECUTEINFOW open{};
    open.cbSize = sizeof(open);
    // Makes ShellExecuteExW finish handing the page to the shell before this function returns.
    open.fMask = SEE_MASK_NOASYNC;
    open.lpVerb = L"open";
    const std::wstring address = widen(page);
    open.lpFile = address.c_str();
    open.nShow = SW_SHOWNORMAL;
    ::ShellExecuteExW(&open);
  }
}

}  // namespace win32

void report_startup_failure(const std::string& reason) {
  win32::show_startup_failure(reason, webview2::is_runtime_missing(reason));
}

}  // namespace orv::platform
