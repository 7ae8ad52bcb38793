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
//   packaging_test_helper run-program PROGRAM
//       starts PROGRAM as start-program does and leaves it running: prints
//       "ready" once its start-up message box shows (it then holds its single
//       instance and its loader), never answers the box, and prints the exit
//       code once something else has ended it; exits 1 when it did not end
//       within a minute (it is then ended)
//   packaging_test_helper run-command COMMAND-LINE
//       runs a command line as a deployment tool does (CreateProcess, no
//       shell) and exits with its exit code (99 when it did not end within
//       two minutes)
//   packaging_test_helper hold-file PATH SECONDS
//       keeps PATH open without sharing for SECONDS, as a web view helper
//       process holds its cache; prints "ready" once it is open
//   packaging_test_helper click-through SETUP
//       runs SETUP with its pages, as a user who presses the default button
//       on every page and Cancel in every retry box: prints each page's
//       visible texts ("[x] " or "[ ] " before a check box's) whenever they
//       change, "box: " and the text of each retry box, and at the end the
//       setup's exit code; exits 1 when it did not end within a minute
//   packaging_test_helper icons FILE
//       prints the images of FILE's first icon group, one "WIDTHxHEIGHT BITS
//       BYTES" line each
#include <windows.h>
#include <tlhelp32.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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

// Starts a program without standard handles at all, as a program started
// from the shell has.
std::optional<PROCESS_INFORMATION> start_as_explorer(const char* program) {
  std::wstring command = L"\"" + std::filesystem::path(program).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                        &startup, &started)) {
    std::fprintf(stderr, "the program could not be started: %lu\n", ::GetLastError());
    return std::nullopt;
  }
  ::CloseHandle(started.hThread);
  return started;
}

// The program's start-up message box, waited for up to a minute; none when
// the program ended first.
HWND wait_for_box(const PROCESS_INFORMATION& started) {
  BoxSearch search{started.dwProcessId};
  for (int round = 0; round < 600 && !search.box; ++round) {
    if (::WaitForSingleObject(started.hProcess, 100) == WAIT_OBJECT_0) break;
    ::EnumWindows(find_box, reinterpret_cast<LPARAM>(&search));
  }
  return search.box;
}

// Waits up to a minute for the program to end and prints its exit code;
// false (and the program ended) when it did not.
bool report_end(const PROCESS_INFORMATION& started) {
  bool ended = true;
  if (::WaitForSingleObject(started.hProcess, 60000) != WAIT_OBJECT_0) {
    std::printf("the program did not end\n");
    ::TerminateProcess(started.hProcess, 9);
    ended = false;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(started.hProcess, &code);
  std::printf("exit code: %lu\n", code);
  ::CloseHandle(started.hProcess);
  return ended;
}

int run_program(int argc, char** argv) {
  if (argc < 3) return 2;
  auto started = start_as_explorer(argv[2]);
  if (!started) return 3;
  if (!wait_for_box(*started)) {
    std::printf("no message box\n");
    report_end(*started);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return report_end(*started) ? 0 : 1;
}

int run_command(int argc, char** argv) {
  if (argc < 3) return 2;
  std::wstring command = std::filesystem::path(argv[2]).wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    std::fprintf(stderr, "the command could not be started: %lu\n", ::GetLastError());
    return 98;
  }
  ::CloseHandle(started.hThread);
  DWORD code = 99;
  if (::WaitForSingleObject(started.hProcess, 120000) == WAIT_OBJECT_0) {
    ::GetExitCodeProcess(started.hProcess, &code);
  } else {
    std::fprintf(stderr, "the command did not end within two minutes\n");
    ::TerminateProcess(started.hProcess, 99);
  }
  ::CloseHandle(started.hProcess);
  return int(code);
}

int hold_file(int argc, char** argv) {
  if (argc < 4) return 2;
  HANDLE file = ::CreateFileW(std::filesystem::path(argv[2]).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "could not open %s: %lu\n", argv[2], ::GetLastError());
    return 3;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  ::Sleep(DWORD(std::atoi(argv[3])) * 1000);
  ::CloseHandle(file);
  return 0;
}

#pragma pack(push, 2)
struct IconGroupEntry {
  BYTE width;
  BYTE height;
  BYTE colours;
  BYTE reserved;
  WORD planes;
  WORD bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

BOOL CALLBACK first_group(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR context) {
  auto* found = reinterpret_cast<LPWSTR*>(context);
  *found = IS_INTRESOURCE(name) ? name : _wcsdup(name);
  return FALSE;
}

int icons(int argc, char** argv) {
  if (argc < 3) return 2;
  HMODULE module = ::LoadLibraryExW(std::filesystem::path(argv[2]).c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) {
    std::fprintf(stderr, "could not open %s: %lu\n", argv[2], ::GetLastError());
    return 3;
  }
  LPWSTR name = nullptr;
  ::EnumResourceNamesW(module, RT_GROUP_ICON, first_group, reinterpret_cast<LONG_PTR>(&name));
  HRSRC resource = name ? ::FindResourceW(module, name, RT_GROUP_ICON) : nullptr;
  const auto* group = resource ? static_cast<const BYTE*>(::LockResource(::LoadResource(module, resource))) : nullptr;
  if (!group) {
    std::fprintf(stderr, "%s has no icon group\n", argv[2]);
    return 4;
  }
  WORD count = 0;
  std::memcpy(&count, group + 4, sizeof(count));
  for (WORD index = 0; index < count; ++index) {
    IconGroupEntry entry;
    std::memcpy(&entry, group + 6 + index * sizeof(IconGroupEntry), sizeof(entry));
    std::printf("%ux%u %u %lu\n", entry.width ? entry.width : 256u, entry.height ? entry.height : 256u, entry.bits,
                static_cast<unsigned long>(entry.bytes));
  }
  return 0;
}

struct SetupWindows {
  DWORD process;
  HWND main = nullptr;
  HWND retry_box = nullptr;
};

BOOL CALLBACK find_setup_windows(HWND window, LPARAM context) {
  auto* found = reinterpret_cast<SetupWindows*>(context);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  wchar_t window_class[16] = {};
  ::GetClassNameW(window, window_class, 16);
  if (owner != found->process || std::wcscmp(window_class, L"#32770") != 0 || !::IsWindowVisible(window)) return TRUE;
  // A message box with Retry and Cancel, or the setup's own window.
  if (::GetDlgItem(window, IDRETRY))
    found->retry_box = window;
  else if (::GetDlgItem(window, IDOK))
    found->main = window;
  return TRUE;
}

BOOL CALLBACK collect_texts(HWND window, LPARAM context) {
  auto* texts = reinterpret_cast<std::string*>(context);
  if (!::IsWindowVisible(window)) return TRUE;
  wchar_t window_class[32] = {};
  ::GetClassNameW(window, window_class, 32);
  const std::string text = narrow(window_text(window));
  if (text.empty()) return TRUE;
  const LONG style = ::GetWindowLongW(window, GWL_STYLE);
  const LONG kind = style & BS_TYPEMASK;
  if (_wcsicmp(window_class, L"Button") == 0 && (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX))
    *texts += (::SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED ? "[x] " : "[ ] ");
  *texts += text + " | ";
  return TRUE;
}

int click_through(int argc, char** argv) {
  if (argc < 3) return 2;
  std::wstring command = L"\"" + std::filesystem::path(argv[2]).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    std::fprintf(stderr, "the setup could not be started: %lu\n", ::GetLastError());
    return 3;
  }
  ::CloseHandle(started.hThread);
  std::string last_page;
  int stable_rounds = 0;   // polls that found the page as it was
  int stopped_rounds = 0;  // polls with only Cancel enabled: the setup stopped
  bool ended = false;
  for (int round = 0; round < 600; ++round) {
    if (::WaitForSingleObject(started.hProcess, 100) == WAIT_OBJECT_0) {
      ended = true;
      break;
    }
    SetupWindows found{started.dwProcessId};
    ::EnumWindows(find_setup_windows, reinterpret_cast<LPARAM>(&found));
    if (found.main) {
      std::string page;
      ::EnumChildWindows(found.main, collect_texts, reinterpret_cast<LPARAM>(&page));
      if (page != last_page) {
        std::printf("page: %s\n", page.c_str());
        std::fflush(stdout);
        last_page = page;
        stable_rounds = 0;
      } else {
        ++stable_rounds;
      }
    }
    if (found.retry_box) {
      HWND text = ::GetDlgItem(found.retry_box, 0xFFFF);
      std::printf("box: %s\n", text ? narrow(window_text(text)).c_str() : "");
      std::fflush(stdout);
      ::PostMessageW(found.retry_box, WM_COMMAND, IDCANCEL, 0);
      ::Sleep(300);
      continue;
    }
    // A page is answered once it has been drawn whole: its texts stayed the same for three polls.
    if (!found.main || stable_rounds < 3) continue;
    // The default button once enabled; a setup that stopped leaves only Cancel (Close).
    HWND next = ::GetDlgItem(found.main, IDOK);
    HWND cancel = ::GetDlgItem(found.main, IDCANCEL);
    if (next && ::IsWindowEnabled(next) && ::IsWindowVisible(next)) {
      ::PostMessageW(found.main, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(next));
      stable_rounds = 0;
      stopped_rounds = 0;
    } else if (cancel && ::IsWindowEnabled(cancel) && ::IsWindowVisible(cancel)) {
      if (++stopped_rounds == 20)
        ::PostMessageW(found.main, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
    } else {
      stopped_rounds = 0;
    }
  }
  if (!ended) {
    std::printf("the setup did not end\n");
    ::TerminateProcess(started.hProcess, 9);
  }
  DWORD code = 0;
  ::GetExitCodeProcess(started.hProcess, &code);
  std::printf("exit code: %lu\n", code);
  ::CloseHandle(started.hProcess);
  return ended ? 0 : 1;
}

int start_program(int argc, char** argv) {
  if (argc < 3) return 2;
  auto started_or = start_as_explorer(argv[2]);
  if (!started_or) return 3;
  const auto started = *started_or;
  // The box is the program's last act: it ends once it is answered. Either
  // the box shows or the program ends without one (a failure here).
  BoxSearch search{started.dwProcessId, wait_for_box(started)};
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
  if (!report_end(started)) result = 1;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "hold-instance") == 0) return hold_instance(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "credential") == 0) return credential(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "start-program") == 0) return start_program(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "run-program") == 0) return run_program(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "run-command") == 0) return run_command(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "hold-file") == 0) return hold_file(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "icons") == 0) return icons(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "click-through") == 0) return click_through(argc, argv);
  std::fprintf(stderr, "usage: packaging_test_helper hold-instance|credential|start-program|run-program|run-command|hold-file|icons|click-through ...\n");
  return 2;
}
