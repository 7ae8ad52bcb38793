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

std::optional<NamedPipe> make_named_pipe(const std::filesystem::path&) {
  static int made = 0;
  const std::wstring name = L"\\\\.\\pipe\\orv-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(++made);
  HANDLE server = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                     nullptr);
  if (server == INVALID_HANDLE_VALUE) return std::nullopt;
  return NamedPipe{std::filesystem::path(name), std::shared_ptr<void>(server, [](void* handle) {
                     ::CloseHandle(handle);
                   })};
}

// Opening a pipe's path does not wait here.
void release_pipe_readers(const std::filesystem::path&) {}

}  // namespace orv::test
