// Process entry: prepares the process, assembles the application on the shell
// and gives the main thread to the event loop.
#pragma once

#include <string>
#include <vector>

namespace orv {

// Whether to run under a WebDriver's remote control: only when asked with
// --automation and only in a build made for tests, since the mode also turns
// on throw-away storage and free navigation.
bool automation_mode(const std::vector<std::string>& arguments, bool build_allows_automation);

// The executable's entry; returns the event loop's exit code.
int desktop_main(int argc, char** argv);

}  // namespace orv
