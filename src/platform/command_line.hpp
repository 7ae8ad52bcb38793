// The process's command line as UTF-8 text, program path first. On Windows
// argv is in the ANSI code page, so the wide command line is read instead.
#pragma once

#include <string>
#include <vector>

namespace orv::platform {

std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace orv::platform
