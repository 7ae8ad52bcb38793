// Shared pieces of the Win32 service tests: running the helper process, and
// the folders Wine maps for the tests.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

// The folder of the running test program.
inline std::filesystem::path program_folder() {
  wchar_t buffer[MAX_PATH];
  DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return std::filesystem::path(std::wstring(buffer, length)).parent_path();
}

inline std::wstring quote(const std::wstring& argument) { return L"\"" + argument + L"\""; }

struct Finished {
  bool started = false;
  DWORD exit_code = 0;
};

// Runs the helper beside the test program with `arguments` and waits for it.
inline Finished run_helper(const std::vector<std::wstring>& arguments, DWORD timeout_ms = 60000) {
  std::wstring command = quote((program_folder() / L"win32_test_helper.exe").wstring());
  for (const auto& argument : arguments) command += L" " + quote(argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return {};
  Finished finished{true, STILL_ACTIVE};
  if (::WaitForSingleObject(process.hProcess, timeout_ms) == WAIT_OBJECT_0)
    ::GetExitCodeProcess(process.hProcess, &finished.exit_code);
  else
    ::TerminateProcess(process.hProcess, 99);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return finished;
}

// A fresh folder under the system's temporary folder.
inline std::filesystem::path fresh_folder(const std::string& name) {
  auto folder = std::filesystem::temp_directory_path() /
                (name + "-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount64()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace orv::test
