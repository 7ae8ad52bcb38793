// Stacks through CaptureStackBackTrace. The debug information mingw writes is
// not one the system's symbol reader understands, so frames carry the module
// and stay unnamed; reports are symbolised offline (addr2line on the module).
#include <windows.h>

#include "platform/stack_trace.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform {

std::vector<uintptr_t> capture_stack(size_t skip, size_t max_frames) {
  std::vector<void*> frames(max_frames);
  // Frame 0 of the capture is this function.
  USHORT count = ::CaptureStackBackTrace(static_cast<DWORD>(skip + 1), static_cast<DWORD>(frames.size()),
                                         frames.data(), nullptr);
  std::vector<uintptr_t> addresses;
  addresses.reserve(count);
  for (USHORT i = 0; i < count; ++i) addresses.push_back(reinterpret_cast<uintptr_t>(frames[i]));
  return addresses;
}

std::vector<StackFrame> symbolize(const std::vector<uintptr_t>& addresses) {
  std::vector<StackFrame> frames;
  frames.reserve(addresses.size());
  for (uintptr_t address : addresses) {
    StackFrame frame{address, {}, {}};
    HMODULE module = nullptr;
    if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCWSTR>(address), &module)) {
      wchar_t name[MAX_PATH];
      DWORD length = ::GetModuleFileNameW(module, name, MAX_PATH);
      if (length) frame.module = win32::narrow(std::wstring_view(name, length));
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace orv::platform
