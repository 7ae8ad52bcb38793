// The Win32 desktop shell (windows, WebView2, tray) is not built yet; the
// executable says so and stops instead of running without windows.
#include "platform/desktop_shell.hpp"

namespace orv::platform {

Result<int> run_desktop_shell(AppContext, DesktopShellParts, DesktopShellOptions) {
  return fail("the Windows desktop shell (windows and web view) is not part of this build yet");
}

}  // namespace orv::platform
