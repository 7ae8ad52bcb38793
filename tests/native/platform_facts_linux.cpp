/*
 * Linux answers to the questions the tests ask the platform: the text of the error for a path
 * under a file, a path whose free space cannot be read, a fault to provoke and how it is reported,
 * and how named pipes are made and how readers blocked on them are let go.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

#include "platform_facts.hpp"

namespace orv::test {

std::string error_text_for_file_in_a_file() { return "Not a directory (os error 20)"; }

UnreadableSpace path_without_free_space(const std::filesystem::path& scratch) {
  // A plain file is written first so that the path beneath it fails to resolve with ENOTDIR, the
  // error that the returned text names.
  std::ofstream(scratch / "plain") << "x";
  return {scratch / "plain" / "x", "Not a directory (os error 20)"};
}

std::string system_library_in_stacks() { return "libc.so"; }

FatalFault provoked_fault() { return {"SIGSEGV", "Segmentation fault"}; }

void provoke_fault() {
  std::raise(SIGSEGV);
  // If the signal returns, as it can when a handler lets it go on, abort still ends the process.
  std::abort();
}

bool symlinks_may_be_refused() { return false; }

std::optional<NamedPipe> make_named_pipe(const std::filesystem::path& wanted) {
  if (::mkfifo(wanted.c_str(), 0600) != 0) return std::nullopt;
  // A FIFO is a node in the file system, so there is no handle for the caller to own.
  return NamedPipe{wanted, nullptr};
}

// A writer that opens without waiting completes a reader's waiting open.
void release_pipe_readers(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
}

}  // namespace orv::test
