// What the portable tests expect of the system they run on, where Linux and
// Windows differ: the system's error texts, the library every stack passes
// through, the fault a crash test provokes, what the file system allows.
// One implementation per system (platform_facts_linux.cpp, _win32.cpp).
#pragma once

#include <filesystem>
#include <string>

namespace orv::test {

// "Not a directory (os error 20)": the system's text, as the program reports
// it, for creating a file inside a "folder" that is a plain file.
std::string error_text_for_file_in_a_file();

// A path whose free space cannot be read, and the system's text for why;
// `scratch` is an empty folder the test owns.
struct UnreadableSpace {
  std::filesystem::path path;
  std::string error_text;
};
UnreadableSpace path_without_free_space(const std::filesystem::path& scratch);

// Part of the module name of the system library that every thread's stack
// passes through ("libc.so"), lower case.
std::string system_library_in_stacks();

// The fault the crash tests provoke, as the crash handler names it.
struct FatalFault {
  const char* name;
  const char* description;
};
FatalFault provoked_fault();
[[noreturn]] void provoke_fault();

// Creating symbolic links may be refused to an ordinary process (Windows
// without the privilege or developer mode; Wine has none at all).
bool symlinks_may_be_refused();

}  // namespace orv::test
