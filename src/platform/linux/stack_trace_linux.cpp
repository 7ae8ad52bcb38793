/*
 * Captures the calling thread's return addresses with backtrace and only later turns them into
 * frames, each with its module path and, where dladdr finds a dynamic symbol, a demangled function
 * name.
 */
#include "platform/stack_trace.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace orv::platform {

std::vector<uintptr_t> capture_stack(size_t skip, size_t max_frames) {
  // Room for the requested frames plus the skipped ones and this function's own frame, so at most
  // max_frames addresses come back.
  std::vector<void*> frames(max_frames + skip + 1);
  int count = backtrace(frames.data(), static_cast<int>(frames.size()));
  std::vector<uintptr_t> addresses;
  for (int i = static_cast<int>(skip) + 1; i < count; ++i)
    addresses.push_back(reinterpret_cast<uintptr_t>(frames[static_cast<size_t>(i)]));
  return addresses;
}

std::vector<StackFrame> symbolize(const std::vector<uintptr_t>& addresses) {
  std::vector<StackFrame> frames;
  frames.reserve(addresses.size());
  for (uintptr_t address : addresses) {
    StackFrame frame{address, {}, {}};
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address), &info) != 0) {
      if (info.dli_fname) frame.module = info.dli_fname;
      if (info.dli_sname) {
        int status = 0;
        std::unique_ptr<char, decltype(&std::free)> demangled(
            abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), &std::free);
        // A name that __cxa_demangle rejects, such as a plain C symbol, stays as dladdr gave it.
        frame.function = status == 0 && demangled ? demangled.get() : info.dli_sname;
      }
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace orv::platform
