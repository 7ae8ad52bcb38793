// Process entry: prepares the process, assembles the application on the shell
// and gives the main thread to the event loop.
#pragma once

namespace orv {

// The executable's entry; returns the event loop's exit code.
int desktop_main(int argc, char** argv);

}  // namespace orv
