/*
 * Builds the program's description of the operating system once, on the first call, and returns
 * that same cached object on every later call. It fills the OS name, a version string from ntdll's
 * RtlGetVersion looked up at run time, and the processor architecture of the machine.
 */
#include <windows.h>

#include <fmt/format.h>

#include "platform/system_info.hpp"

namespace orv::platform {

namespace {

// RtlGetVersion reports the real version; GetVersionEx answers what the
// manifest claims.
struct VersionRecord {
  ULONG size;
  ULONG major;
  ULONG minor;
  ULONG build;
  ULONG platform;
  WCHAR service_pack[128];
};
using RtlGetVersionFn = LONG(WINAPI*)(VersionRecord*);

}  // namespace

const SystemInfo& system_info() {
  static const SystemInfo info = [] {
    SystemInfo result;
    result.os_name = "Windows";
    VersionRecord version{};
    // RtlGetVersion reads this size field to learn which record layout it may fill.
    version.size = sizeof(version);
    if (HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
      auto get_version = reinterpret_cast<RtlGetVersionFn>(
          reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
      // If the lookup or the call fails, os_version and kernel_version keep whatever SystemInfo
      // starts with.
      if (get_version && get_version(&version) == 0) {
        // For a version 10.0 with build 19045 this gives "10.0.19045", and kernel_version gets
        // "19045".
        result.os_version = fmt::format("{}.{}.{}", version.major, version.minor, version.build);
        result.kernel_version = fmt::format("{}", version.build);
      }
    }
    // The native call reports the machine's architecture rather than that of an emulated 32-bit
    // process.
    SYSTEM_INFO system{};
    ::GetNativeSystemInfo(&system);
    switch (system.wProcessorArchitecture) {
      case PROCESSOR_ARCHITECTURE_AMD64: result.arch = "x86_64"; break;
      case PROCESSOR_ARCHITECTURE_ARM64: result.arch = "aarch64"; break;
      case PROCESSOR_ARCHITECTURE_INTEL: result.arch = "x86"; break;
      default: result.arch = "unknown";
    }
    return result;
  }();
  return info;
}

}  // namespace orv::platform
