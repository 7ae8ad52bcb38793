/*
 * Rebuilds the arguments from the process's wide command line, split by CommandLineToArgvW and
 * narrowed to std::string; when the split fails, argv is copied as given instead.
 */
#include <windows.h>

#include <shellapi.h>

#include "platform/command_line.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return {argv, argv + argc};
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(win32::narrow(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

}  // namespace orv::platform
