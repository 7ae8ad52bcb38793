#include <csignal>
#include <cstdlib>
#include <fstream>

#include "platform_facts.hpp"

namespace orv::test {

std::string error_text_for_file_in_a_file() { return "Not a directory (os error 20)"; }

UnreadableSpace path_without_free_space(const std::filesystem::path& scratch) {
  std::ofstream(scratch / "plain") << "x";
  return {scratch / "plain" / "x", "Not a directory (os error 20)"};
}

std::string system_library_in_stacks() { return "libc.so"; }

FatalFault provoked_fault() { return {"SIGSEGV", "Segmentation fault"}; }

void provoke_fault() {
  std::raise(SIGSEGV);
  std::abort();
}

bool symlinks_may_be_refused() { return false; }

}  // namespace orv::test
