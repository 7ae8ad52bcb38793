#include "base/small_file.hpp"

#include <cerrno>
#include <fstream>

namespace orv::platform {

namespace fs = std::filesystem;

namespace {

std::unexpected<SmallFileError> fault(SmallFileFault kind, std::error_code error = {}) {
  return std::unexpected(SmallFileError{kind, error});
}

}  // namespace

std::expected<std::string, SmallFileError> read_small_file(const fs::path& path, uint64_t max_bytes) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) return fault(SmallFileFault::Missing, error);
  if (error) return fault(SmallFileFault::ReadFailed, error);
  // Opening a pipe would wait for a writer, and a device may never end.
  if (!fs::is_regular_file(status))
    return fault(SmallFileFault::NotAFile, std::make_error_code(fs::is_directory(status)
                                                                    ? std::errc::is_a_directory
                                                                    : std::errc::invalid_argument));
  const uintmax_t size = fs::file_size(path, error);
  if (error) return fault(SmallFileFault::ReadFailed, error);
  if (size > max_bytes) return fault(SmallFileFault::TooLarge);

  // istream::read turns a failing read into badbit; it does not throw.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return fault(SmallFileFault::ReadFailed, std::error_code(errno ? errno : EACCES, std::generic_category()));
  // One byte more than the size shows a file that grew since it was measured.
  std::string text(static_cast<size_t>(size) + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return fault(SmallFileFault::ReadFailed, std::make_error_code(std::errc::io_error));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > max_bytes) return fault(SmallFileFault::TooLarge);
  return text;
}

}  // namespace orv::platform
