// The desktop shell start-up calls: GTK 3 + WebKitGTK on Linux
// (linux/gtk_shell_linux.cpp), Win32 on Windows (win32/shell_win32.cpp).
// No toolkit type appears here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_context.hpp"
#include "shell/bridge.hpp"
#include "shell/shell.hpp"

namespace orv::platform {

struct DesktopShellOptions {
  // Lets WebKitWebDriver drive the views (automation allowed, views created for
  // the driver, ephemeral website data); the program is otherwise the same.
  bool automation = false;
  std::vector<std::string> arguments;  // the command line, program path first
};

// Everything start-up hands the shell besides the context.
struct DesktopShellParts {
  ShellSetup setup;
  ServiceRouter service_commands;
  PermissionCheck permission_check;
};

// Builds the application (services in order, the configured windows), runs the
// event loop on the calling thread and answers the loop's exit code.
// Fails when the toolkit cannot start (no display, for one).
Result<int> run_desktop_shell(AppContext context, DesktopShellParts parts, DesktopShellOptions options);

}  // namespace orv::platform
