// A stand-in for the installed program in the update tests: answers
// --version as the real program does; started otherwise, it adds its version
// to started.log beside itself (written whole, then renamed into place), and
// says so when the program it replaced still ran (the helper that plays that
// program holds a named mutex while it lives, as the real one holds its
// single-instance mutex).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", ORV_STAND_IN_VERSION);
    return 0;
  }
  wchar_t buffer[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  const std::filesystem::path log = std::filesystem::path(std::wstring(buffer, length)).parent_path() / L"started.log";
  const std::filesystem::path written = log.wstring() + L".new";
  std::stringstream before;
  before << std::ifstream(log, std::ios::binary).rdbuf();
  HANDLE old_program = ::OpenMutexW(SYNCHRONIZE, FALSE, L"Local\\orvesta-update-test-old-program");
  std::ofstream(written, std::ios::binary) << before.str() << ORV_STAND_IN_VERSION
                                           << (old_program ? " while the old program ran" : "") << "\n";
  if (old_program) ::CloseHandle(old_program);
  return ::MoveFileExW(written.c_str(), log.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
