// Facts about the machine that error reports carry as context.
#pragma once

#include <string>

namespace orv::platform {

struct SystemInfo {
  std::string os_name;         // "Linux", "Windows"
  std::string os_version;      // kernel release or Windows version number
  std::string kernel_version;  // the kernel's build text
  std::string arch;            // "x86_64"
};

// Read once and cached; safe from any thread.
const SystemInfo& system_info();

}  // namespace orv::platform
