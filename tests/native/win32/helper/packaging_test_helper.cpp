// The installer tests' Windows side (packaging/windows/test-*):
//   packaging_test_helper hold-instance IDENTIFIER [ignore-quit]
//       plays the running program where the real one cannot run (Wine has no
//       WebView2 runtime): from its own folder it loads WebView2Loader.dll as
//       the program does, takes the single instance through the program's
//       own code, prints "ready" and ends with 0 once asked to quit (WM_CLOSE
//       to the instance window); with ignore-quit it never ends by itself
//   packaging_test_helper credential write|exists|remove SERVICE USER
//       writes or removes a credential of the program's form, or exits 0
//       when it is there and 1 when not
//   packaging_test_helper start-program PROGRAM
//       starts PROGRAM without standard handles (as Explorer does), waits for
//       its message box, prints its text and the WebView2Loader.dll the
//       process has loaded, presses OK and prints the exit code; exits 0 when
//       a box was read and the program ended after it
#include <windows.h>
#include <tlhelp32.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/credentials.hpp"
#include "platform/fake/fake_shell.hpp"
#include "platform/single_instance.hpp"
#include "platform/win32/win32_support.hpp"

namespace {

using orv::platform::win32::narrow;

// Records the program's exit request, which the real shell turns into the end
// of its loop.
class QuitRecorder final : public orv::platform::FakeShell {
 public:
  explicit QuitRecorder(bool ignore) : ignore_(ignore) {}
  void request_exit(int code) override {
    FakeShell::request_exit(code);
    std::lock_guard lock(mutex_);
    asked_ = !ignore_;
    changed_.notify_all();
  }
  void wait_until_asked() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return asked_; });
  }

 private:
  bool ignore_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false;
};

std::filesystem::path own_folder() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size())));
  return std::filesystem::path(path).parent_path();
}

int hold_instance(int argc, char** argv) {
  if (argc < 3) return 2;
  const bool ignore = argc > 3 && std::strcmp(argv[3], "ignore-quit") == 0;
  // Held for the process, as the program holds the loader it uses.
  const auto loader = own_folder() / L"WebView2Loader.dll";
  if (std::filesystem::exists(loader) && !::LoadLibraryW(loader.c_str())) {
    std::fprintf(stderr, "the loader beside the program could not be loaded\n");
    return 5;
  }
  QuitRecorder shell(ignore);
  auto instance = orv::platform::acquire_single_instance(shell, argv[2], {}, [](auto&, const auto&, const auto&) {});
  if (!instance || instance->role != orv::platform::InstanceRole::Primary) {
    std::fprintf(stderr, "not the running instance: %s\n", instance ? "another one runs" : instance.error().c_str());
    return 4;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  shell.wait_until_asked();
  return 0;
}

int credential(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string action = argv[2];
  auto store = orv::platform::make_credential_store();
  if (action == "write") {
    const std::vector<uint8_t> blob = {'t', 0, 'o', 0, 'k', 0};
    return store->write(argv[3], argv[4], blob) ? 0 : 3;
  }
  if (action == "exists") return store->read(argv[3], argv[4]) ? 0 : 1;
  if (action == "remove") {
    store->remove(argv[3], argv[4]);  // gone either way
    return 0;
  }
  return 2;
}

struct BoxSearch {
  DWORD process;
  HWND box = nullptr;
};

BOOL CALLBACK find_box(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<BoxSearch*>(context);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  wchar_t window_class[16] = {};
  ::GetClassNameW(window, window_class, 16);
  if (owner != search->process || std::wcscmp(window_class, L"#32770") != 0 || !::IsWindowVisible(window))
    return TRUE;
  search->box = window;
  return FALSE;
}

std::wstring window_text(HWND window) {
  std::wstring text(size_t(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(size_t(::GetWindowTextW(window, text.data(), int(text.size()))));
  return text;
}

// The WebView2Loader.dll the process has loaded, if any.
std::optional<std::wstring> loaded_loader(DWORD process) {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process);
  if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::wstring> found;
  MODULEENTRY32W module{};
  module.dwSize = sizeof(module);
  for (BOOL more = ::Module32FirstW(snapshot, &module); more; more = ::Module32NextW(snapshot, &module))
    if (_wcsicmp(module.szModule, L"WebView2Loader.dll") == 0) found = module.szExePath;
  ::CloseHandle(snapshot);
  return found;
}

int start_program(int argc, char** argv) {
  if (argc < 3) return 2;
  std::wstring command = L"\"" + std::filesystem::path(argv[2]).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  // No standard handles at all, as a program started from the shell has.
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                        &startup, &started)) {
    std::fprintf(stderr, "the program could not be started: %lu\n", ::GetLastError());
    return 3;
  }
  ::CloseHandle(started.hThread);
  // The box is the program's last act: it ends once it is answered. Either
  // the box shows or the program ends without one (a failure here).
  BoxSearch search{started.dwProcessId};
  for (int round = 0; round < 600 && !search.box; ++round) {
    if (::WaitForSingleObject(started.hProcess, 100) == WAIT_OBJECT_0) break;
    ::EnumWindows(find_box, reinterpret_cast<LPARAM>(&search));
  }
  int result = 0;
  if (search.box) {
    // The message is the box's static text (control 0xFFFF).
    HWND text = ::GetDlgItem(search.box, 0xFFFF);
    std::printf("title: %s\n", narrow(window_text(search.box)).c_str());
    std::printf("text: %s\n", text ? narrow(window_text(text)).c_str() : "");
    auto loader = loaded_loader(started.dwProcessId);
    std::printf("loader: %s\n", loader ? narrow(*loader).c_str() : "");
    ::PostMessageW(search.box, WM_COMMAND, IDOK, 0);
  } else {
    std::printf("no message box\n");
    result = 1;
  }
  if (::WaitForSingleObject(started.hProcess, 60000) != WAIT_OBJECT_0) {
    std::printf("the program did not end\n");
    ::TerminateProcess(started.hProcess, 9);
    result = 1;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(started.hProcess, &code);
  std::printf("exit code: %lu\n", code);
  ::CloseHandle(started.hProcess);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "hold-instance") == 0) return hold_instance(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "credential") == 0) return credential(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "start-program") == 0) return start_program(argc, argv);
  std::fprintf(stderr, "usage: packaging_test_helper hold-instance|credential|start-program ...\n");
  return 2;
}
