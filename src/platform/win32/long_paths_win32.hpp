// The extended-length form of Win32 paths. Included only by files under
// platform/win32/ and their tests.
#pragma once

#include <cstddef>
#include <string>

namespace orv::platform::win32 {

// CreateDirectoryW's limit (MAX_PATH less room for an 8.3 name), the
// shortest of the old limits: a path this long or longer takes the extended form.
inline constexpr size_t kOldPathLimit = 248;

// `path` in the form every file call takes past the old limit: an absolute
// drive path "C:\..." becomes "\\?\C:\...", a share "\\server\share\..."
// becomes "\\?\UNC\server\share\...", with "/" turned to "\" and "." and ".."
// resolved (the system does neither in that form). Shorter paths, relative
// ones and paths already in a device form come back unchanged.
std::wstring extended_length_path(const std::wstring& path);

}  // namespace orv::platform::win32
