#include <cerrno>

#include "platform/disk_errors.hpp"

namespace orv::platform {

std::optional<std::string_view> disk_error_description(const std::error_code& error) {
  // errno values, whether they came through the system or the generic category.
  if (error.category() != std::system_category() && error.category() != std::generic_category()) return std::nullopt;
  switch (error.value()) {
    case ENOTCONN:  // a FUSE filesystem whose daemon is gone
    case ENODEV:    // the device under the filesystem is gone
      return DISK_GONE_TEXT;
    case ENOMEDIUM:
      return NO_MEDIUM_TEXT;
    case EIO:
      return DISK_IO_ERROR_TEXT;
    default:
      return std::nullopt;
  }
}

}  // namespace orv::platform
