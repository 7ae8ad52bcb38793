#include <cstdio>
#include <cstring>

#include "app_version.hpp"
#include "app/run.hpp"

int main(int argc, char** argv) {
  // The installer asks a freshly unpacked copy for its version before it
  // swaps it in; nothing else starts for that.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", orv::app_version());
    return 0;
  }
  return orv::desktop_main(argc, argv);
}
