// Telling the user that the program could not start. The reason has already
// gone to standard error; a GUI program started from its shortcut has none,
// so where nobody reads it the backend shows it (once per process).
#pragma once

#include <string>

namespace orv::platform {

void report_startup_failure(const std::string& reason);

}  // namespace orv::platform
