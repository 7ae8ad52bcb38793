// A second process for the Win32 service tests:
//   win32_test_helper second-launch IDENTIFIER FOLDER ARGUMENT...
//       acquires the single instance from FOLDER; exits 0 when handed over,
//       3 when it would run as a normal instance, 4 when it became primary
//   win32_test_helper crash KIND REPORT
//       installs the crash handler, writes the report it gets into REPORT and
//       then faults: KIND is null-write, trap or abort
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/crash_signals.hpp"
#include "platform/fake/fake_shell.hpp"
#include "platform/single_instance.hpp"

namespace {

int second_launch(int argc, char** argv) {
  if (argc < 4) return 2;
  ::SetCurrentDirectoryA(argv[3]);
  std::vector<std::string> arguments;
  for (int i = 4; i < argc; ++i) arguments.emplace_back(argv[i]);
  orv::platform::FakeShell shell;
  auto acquired = orv::platform::acquire_single_instance(shell, argv[2], arguments,
                                                         [](orv::platform::Shell&, const auto&, const auto&) {});
  if (!acquired) {
    std::fprintf(stderr, "%s\n", acquired.error().c_str());
    return 5;
  }
  switch (acquired->role) {
    case orv::platform::InstanceRole::HandedOver: return 0;
    case orv::platform::InstanceRole::Standalone: return 3;
    case orv::platform::InstanceRole::Primary: return 4;
  }
  return 6;
}

int crash(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string kind = argv[2];
  const std::string report = argv[3];
  auto installed = orv::platform::install_crash_signal_handlers(
      [report](const orv::platform::CrashSignal& signal) {
        std::ofstream out(report, std::ios::binary | std::ios::trunc);
        out << signal.name << "\n" << signal.description << "\n" << signal.number << "\n" << signal.stack.size() << "\n";
      },
      std::chrono::seconds(10));
  if (!installed) return 7;
  if (kind == "null-write") {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  } else if (kind == "trap") {
    __builtin_trap();
  } else if (kind == "abort") {
    std::abort();
  }
  return 8;
}

}  // namespace

int main(int argc, char** argv) {
  // No error dialog boxes when the fault reaches the system.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  if (argc >= 2 && std::strcmp(argv[1], "second-launch") == 0) return second_launch(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "crash") == 0) return crash(argc, argv);
  return 2;
}
