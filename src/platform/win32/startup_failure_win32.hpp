// The start-up failure box of the Win32 backend. Included only by files under
// platform/win32/ and their tests.
#pragma once

#include <string>

namespace orv::platform::win32 {

struct StartupFailureBox {
  std::wstring title;
  std::wstring text;
  bool offers_download = false;  // Yes opens the runtime's download page
};

// What the box says for `reason`: the missing WebView2 runtime with its
// download page one button away, anything else under "Orvesta başlatılamadı.".
StartupFailureBox startup_failure_box(const std::string& product_name, const std::string& reason,
                                      bool runtime_missing, const std::string& download_page);

// True when standard error leads somewhere (a console, a file, a pipe).
bool standard_error_is_read();

// Shows the box unless standard error is read or a box was shown already;
// Yes on the download offer opens the page with the system's handler.
void show_startup_failure(const std::string& reason, bool runtime_missing);

}  // namespace orv::platform::win32
