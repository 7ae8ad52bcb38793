/*
 * Reports the kernel's uname fields, read once on the first call and kept for the process; if
 * uname fails, only the OS name is set.
 */
#include "platform/system_info.hpp"

#include <sys/utsname.h>

namespace orv::platform {

const SystemInfo& system_info() {
  static const SystemInfo info = [] {
    SystemInfo result;
    utsname name{};
    if (uname(&name) == 0) {
      result.os_name = name.sysname;
      result.os_version = name.release;
      result.kernel_version = name.version;
      result.arch = name.machine;
    } else {
      result.os_name = "Linux";
    }
    return result;
  }();
  return info;
}

}  // namespace orv::platform
