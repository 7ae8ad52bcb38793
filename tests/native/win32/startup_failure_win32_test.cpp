// The start-up failure box, as a user who starts the program from its
// shortcut meets it: the helper plays the program's start-up with no
// standard handles at all (a GUI program's lot), the test reads the box it
// shows and presses its buttons.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "build_settings.hpp"
#include "platform/win32/win32_support.hpp"
#include "test_paths.hpp"
#include "win32_test_support.hpp"

namespace {

using orv::platform::win32::narrow;
using orv::test::program_folder;
using orv::test::quote;

// A started helper, ended in any case when the test leaves.
struct Helper {
  PROCESS_INFORMATION process{};
  bool started = false;
  ~Helper() {
    if (!started) return;
    if (::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(process.hProcess, 99);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  // Exit code, or STILL_ACTIVE when it did not end in time.
  DWORD wait(DWORD timeout_ms) const {
    DWORD code = STILL_ACTIVE;
    if (::WaitForSingleObject(process.hProcess, timeout_ms) == WAIT_OBJECT_0) ::GetExitCodeProcess(process.hProcess, &code);
    return code;
  }
};

// Started with null standard handles, as Explorer starts a GUI program.
void start_without_standard_handles(Helper& helper, const std::wstring& kind) {
  std::wstring command = quote((program_folder() / L"win32_test_helper.exe").wstring()) + L" startup-failure " + kind;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  helper.started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                                    nullptr, &startup, &helper.process) != FALSE;
}

struct Box {
  HWND window = nullptr;
  std::string title, text;
};

// The helper's message box (dialog class #32770), waited for at most 20 s.
Box wait_for_box(DWORD process_id) {
  struct Search {
    DWORD process_id;
    HWND found = nullptr;
  } search{process_id};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!search.found && std::chrono::steady_clock::now() < deadline) {
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto* wanted = reinterpret_cast<Search*>(data);
          DWORD owner = 0;
          ::GetWindowThreadProcessId(window, &owner);
          wchar_t class_name[16] = {};
          ::GetClassNameW(window, class_name, 16);
          if (owner != wanted->process_id || std::wstring(class_name) != L"#32770" || !::IsWindowVisible(window))
            return TRUE;
          wanted->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Box box{search.found, {}, {}};
  if (!box.window) return box;
  wchar_t text[2048] = {};
  ::GetWindowTextW(box.window, text, 2048);
  box.title = narrow(text);
  // A message box's text is its static control 0xFFFF.
  text[0] = 0;
  ::GetDlgItemTextW(box.window, 0xFFFF, text, 2048);
  box.text = narrow(text);
  return box;
}

std::string opened_addresses() {
  std::string path = std::string("Z:") + orv::test::binary_dir() + "/wine-opened.log";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(StartupFailure, TheMissingRuntimeIsToldInTurkishWithTheDownloadPageOneButtonAway) {
  const std::string page = orv::build::kWebView2DownloadPage;
  const auto opened_before = opened_addresses();
  Helper helper;
  start_without_standard_handles(helper, L"runtime");
  ASSERT_TRUE(helper.started);
  const Box box = wait_for_box(helper.process.dwProcessId);
  ASSERT_TRUE(box.window) << "no box was shown";
  EXPECT_EQ(box.title, "Orvesta");
  EXPECT_NE(box.text.find("Orvesta için Microsoft Edge WebView2 Çalışma Zamanı gerekiyor, ancak bu bilgisayarda yüklü değil."),
            std::string::npos)
      << box.text;
  EXPECT_NE(box.text.find(page), std::string::npos) << box.text;
  EXPECT_EQ(box.text.find("WebView2 runtime is missing"), std::string::npos) << "the English diagnostic stays in the log";
  HWND yes = ::GetDlgItem(box.window, IDYES);
  ASSERT_TRUE(yes) << "the box offers no Yes button";
  EXPECT_TRUE(::GetDlgItem(box.window, IDNO));
  ::PostMessageW(yes, BM_CLICK, 0, 0);
  // One box only: the start-up's own report after the shell's box adds none.
  EXPECT_EQ(helper.wait(20000), 101u) << "the helper did not end after the box";

  std::string opened;
  for (int i = 0; i < 100; ++i) {
    opened = opened_addresses();
    if (opened.size() > opened_before.size() && opened.find(page, opened_before.size()) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(opened.find(page, opened_before.size()), std::string::npos) << "the download page was not opened:\n" << opened;
}

TEST(StartupFailure, OtherReasonsAreShownInTheBoxWhenNobodyReadsStandardError) {
  const auto opened_before = opened_addresses();
  Helper helper;
  start_without_standard_handles(helper, L"other");
  ASSERT_TRUE(helper.started);
  const Box box = wait_for_box(helper.process.dwProcessId);
  ASSERT_TRUE(box.window) << "no box was shown";
  EXPECT_EQ(box.title, "Orvesta");
  EXPECT_EQ(box.text.rfind("Orvesta başlatılamadı.", 0), 0u) << box.text;
  EXPECT_NE(box.text.find("no dialogs on this desktop"), std::string::npos) << box.text;
  EXPECT_FALSE(::GetDlgItem(box.window, IDYES)) << "nothing to download here";
  HWND ok = ::GetDlgItem(box.window, IDOK);
  ASSERT_TRUE(ok);
  ::PostMessageW(ok, BM_CLICK, 0, 0);
  EXPECT_EQ(helper.wait(20000), 101u);
  EXPECT_EQ(opened_addresses(), opened_before);
}

}  // namespace
