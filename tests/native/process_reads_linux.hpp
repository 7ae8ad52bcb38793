// The bytes this process has read from files so far (the kernel's `rchar`),
// for tests that show a file was not read. Linux only.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace orv::test {

inline uint64_t bytes_read_by_process() {
  std::ifstream io("/proc/self/io");
  std::string name;
  uint64_t value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  return 0;
}

}  // namespace orv::test
