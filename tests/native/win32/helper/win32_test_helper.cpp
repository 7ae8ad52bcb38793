// A second process for the Win32 service tests:
//   win32_test_helper second-launch IDENTIFIER FOLDER ARGUMENT...
//       acquires the single instance from FOLDER; exits 0 when handed over,
//       3 when it would run as a normal instance, 4 when it became primary
//   win32_test_helper crash KIND REPORT
//       installs the crash handler, adds each report it gets to REPORT and
//       then faults: KIND is null-write, trap or abort; handled reads memory
//       that is not there through a call that catches the fault and ends with
//       exit code 0, handled-then-trap does that and then traps
//   win32_test_helper update EXECUTABLE FEED PUBLIC_KEY RESULT
//       plays the installed program EXECUTABLE through one update: the
//       updater service asks FEED, then downloads and installs what it
//       offers; writes {check, install, exitRequested} as JSON into RESULT
//       and ends, as the program does once the setup has taken over (holding
//       a named mutex until then, which the stand-in program looks for)
//   win32_test_helper startup-failure KIND
//       starts the desktop shell as the program does, from a folder without
//       WebView2Loader.dll (KIND runtime: no runtime is installed either) or
//       with a service that refuses to start (KIND other), and reports the
//       failure as the program's start-up does; exits 101 after it
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <future>

#include "platform/crash_signals.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/startup_failure.hpp"
#include "platform/fake/fake_shell.hpp"
#include "platform/single_instance.hpp"
#include "platform/update_install.hpp"
#include "updater/updater.hpp"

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
        std::ofstream out(report, std::ios::binary | std::ios::app);
        out << signal.name << "\n" << signal.description << "\n" << signal.number << "\n" << signal.stack.size() << "\n";
      },
      std::chrono::seconds(10));
  if (!installed) return 7;
  if (kind == "handled" || kind == "handled-then-trap") {
    // Reserved, never committed: reading it faults, and IsBadReadPtr takes
    // that fault in a handler of its own, as the system's code routinely does.
    void* reserved = ::VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
    if (!reserved || !::IsBadReadPtr(reserved, 4)) return 9;
    ::VirtualFree(reserved, 0, MEM_RELEASE);
    if (kind == "handled") return 0;
    __builtin_trap();
  }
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

struct Answer {
  bool ok = false;
  orv::Json value;
};

Answer call_service(orv::platform::FakeShell& shell, const orv::platform::ServiceRouter& router,
                    const std::string& key, orv::Json args) {
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  orv::platform::ServiceCall call{key, std::move(args), "main",
                                  orv::platform::Responder([promise](bool ok, const orv::Json& value) {
                                    promise->set_value({ok, value});
                                  })};
  (*router.find(key))(shell, call);
  return future.get();
}

int update(int argc, char**) {
  if (argc != 6) return 2;
  // The paths as given (the narrow arguments hold only the system code page).
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide || count != 6) return 2;
  const std::filesystem::path executable = wide[2], result_file = wide[5];
  const std::wstring feed_text = wide[3], key_text = wide[4];
  ::LocalFree(wide);
  using namespace orv::platform;
  // Held while this process lives, as the program holds its single-instance
  // mutex: the stand-in program reports it when started too early.
  HANDLE running = ::CreateMutexW(nullptr, TRUE, L"Local\\orvesta-update-test-old-program");
  if (!running) return 3;
  const std::string feed(feed_text.begin(), feed_text.end());  // ASCII
  FakeShell shell;
  InstallerSettings settings;
  settings.package_name = shell.context().package_name;
  settings.target = update_target();
  settings.arch = update_arch();
  UpdaterOptions options;
  options.settings.endpoints = {feed};
  options.settings.public_key = std::string(key_text.begin(), key_text.end());  // base64
  options.scope = {feed.substr(0, feed.find('/', std::strlen("http://"))) + "/*"};
  options.current_version = "1.1.0";
  options.target = settings.target;
  options.arch = settings.arch;
  options.installer = make_update_installer(installed_copy_of(executable, settings.package_name), settings);
  ServiceRouter router;
  register_updater_service(router, std::move(options));

  orv::Json result = orv::Json::object();
  Answer checked = call_service(shell, router, "updater|check", orv::Json::object());
  result["check"] = {{"ok", checked.ok}, {"value", checked.value}};
  if (checked.ok && checked.value.is_object()) {
    Answer installed = call_service(shell, router, "updater|download_and_install", {{"rid", checked.value["rid"]}});
    result["install"] = {{"ok", installed.ok}, {"value", installed.value}};
  }
  shell.runtime().drain();  // the installer hears of the answer after it
  result["exitRequested"] = shell.exit_code() ? orv::Json(*shell.exit_code()) : orv::Json(nullptr);
  std::ofstream(result_file, std::ios::binary) << result.dump();
  // A program takes a moment to shut down; a setup that did not wait for
  // that would start the new program while this one still runs.
  if (result["exitRequested"].is_number()) ::Sleep(2000);
  return 0;
}

int startup_failure(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string kind = argv[2];
  orv::platform::AppContext context;
  context.identity = {"Orvesta", "1.1.0", "com.quillfen.mirvane.startupfailure"};
  orv::platform::DesktopShellParts parts;
  if (kind == "other")
    parts.setup.services = {
        {"dialogs", [](orv::platform::Shell&) -> orv::Status { return orv::fail("no dialogs on this desktop"); }}};
  auto code = orv::platform::run_desktop_shell(std::move(context), std::move(parts), {});
  if (code) return 3;  // the shell was expected to fail
  orv::platform::report_startup_failure("error while running the application: " + code.error());
  return 101;
}

}  // namespace

int main(int argc, char** argv) {
  // No error dialog boxes when the fault reaches the system.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  if (argc >= 2 && std::strcmp(argv[1], "second-launch") == 0) return second_launch(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "crash") == 0) return crash(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "update") == 0) return update(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "startup-failure") == 0) return startup_failure(argc, argv);
  return 2;
}
