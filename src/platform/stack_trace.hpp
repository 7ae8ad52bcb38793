// The calling thread's stack, for error reports. Safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv::platform {

struct StackFrame {
  uintptr_t address = 0;
  std::string function;  // demangled where the symbol is known, else empty
  std::string module;    // the executable or shared library holding the address
};

// Return addresses, innermost first, without this function's own frame and the
// `skip` frames above it.
std::vector<uintptr_t> capture_stack(size_t skip = 0, size_t max_frames = 64);

// Names for addresses, in the same order.
std::vector<StackFrame> symbolize(const std::vector<uintptr_t>& addresses);

}  // namespace orv::platform
