// What the portable tests expect of the system they run on, where Linux and
// Windows differ: the system's error texts, the library every stack passes
// through, the fault a crash test provokes, what the file system allows.
// One implementation per system (platform_facts_linux.cpp, _win32.cpp).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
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

// A named pipe, as another program may leave one where a file is expected.
// Linux: a FIFO at `wanted`. Windows, where no folder holds one: a pipe of the
// pipe file system (`path` is then \\.\pipe\..., not `wanted`), whose server
// end stays open while `keep` lives.
struct NamedPipe {
  std::filesystem::path path;
  std::shared_ptr<void> keep;
};
std::optional<NamedPipe> make_named_pipe(const std::filesystem::path& wanted);
// Lets a reader that waits while opening the pipe at `path` go on, so a
// failed case leaves no thread behind waiting.
void release_pipe_readers(const std::filesystem::path& path);

}  // namespace orv::test
