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

// Makes a named pipe (a FIFO) at `path`, as another program may leave one in
// a folder; false where no folder can hold one (Windows itself; Wine maps its
// folders onto Linux ones, which can).
bool make_named_pipe(const std::filesystem::path& path);
// Lets a reader that waits while opening the pipe at `path` go on, so a
// failed case leaves no thread behind waiting.
void release_pipe_readers(const std::filesystem::path& path);
// What read_briefing answers for such a pipe: Linux opens it and sees it is
// no file; Windows' status query does not report it as existing at all.
std::string briefing_pipe_refusal();

}  // namespace orv::test
