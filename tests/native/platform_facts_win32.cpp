#include <windows.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform_facts.hpp"

namespace orv::test {

namespace {

// As the program words a failure: the system's message without trailing white
// space, then the code.
std::string text_of(DWORD code) {
  std::string message = std::system_category().message(static_cast<int>(code));
  while (!message.empty() && (message.back() == ' ' || message.back() == '\r' || message.back() == '\n' ||
                              message.back() == '\t'))
    message.pop_back();
  return message + " (os error " + std::to_string(code) + ")";
}

}  // namespace

std::string error_text_for_file_in_a_file() { return text_of(ERROR_PATH_NOT_FOUND); }

// A path under a file still lies on a volume here; a drive letter that is not
// mapped has none.
UnreadableSpace path_without_free_space(const std::filesystem::path&) {
  const DWORD drives = ::GetLogicalDrives();
  char letter = 'Z';
  while (letter > 'C' && (drives & (1u << (letter - 'A')))) --letter;
  return {std::filesystem::path(std::string(1, letter) + ":\\x"), text_of(ERROR_PATH_NOT_FOUND)};
}

std::string system_library_in_stacks() { return "kernel32.dll"; }

FatalFault provoked_fault() { return {"EXCEPTION_ACCESS_VIOLATION", "Access violation"}; }

void provoke_fault() {
  ::RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  std::abort();
}

bool symlinks_may_be_refused() { return true; }

// Under Wine only: Wine names the Linux path of a Windows one and starts
// Linux programs, so mkfifo makes the pipe.
bool make_named_pipe(const std::filesystem::path& path) {
  using UnixName = char* (*)(const wchar_t*);
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  auto unix_name = kernel ? reinterpret_cast<UnixName>(
                                reinterpret_cast<void*>(::GetProcAddress(kernel, "wine_get_unix_file_name")))
                          : nullptr;
  if (!unix_name) return false;
  char* name = unix_name(path.c_str());
  if (!name) return false;
  std::wstring command = L"/usr/bin/mkfifo -m 600 \"" + std::filesystem::path(name).wstring() + L"\"";
  ::HeapFree(::GetProcessHeap(), 0, name);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  const bool ended = ::WaitForSingleObject(process.hProcess, 10'000) == WAIT_OBJECT_0;
  if (!ended) ::TerminateProcess(process.hProcess, 1);
  DWORD exit_code = 1;
  const bool made = ended && ::GetExitCodeProcess(process.hProcess, &exit_code) && exit_code == 0;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return made;
}

// Opening a pipe's path does not wait here.
void release_pipe_readers(const std::filesystem::path&) {}

std::string briefing_pipe_refusal() { return "Brifing dosyası bulunamadı"; }

}  // namespace orv::test
