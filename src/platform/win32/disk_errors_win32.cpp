/*
 * Maps a few Win32 error codes to shared texts: a device that is gone, a drive with no medium, or
 * a disk I/O failure. Any other code, or a code outside the system category, gives no text.
 */
#include <windows.h>

#include "platform/disk_errors.hpp"

namespace orv::platform {

std::optional<std::string_view> disk_error_description(const std::error_code& error) {
  if (error.category() != std::system_category()) return std::nullopt;
  switch (static_cast<DWORD>(error.value())) {
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_REMOVED:
      return DISK_GONE_TEXT;
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE:
      return NO_MEDIUM_TEXT;
    case ERROR_IO_DEVICE:
    case ERROR_GEN_FAILURE:
      return DISK_IO_ERROR_TEXT;
    default:
      return std::nullopt;
  }
}

}  // namespace orv::platform
