#include "base/small_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>

namespace orv::platform {

namespace fs = std::filesystem;

namespace {

// What each read asks for past the measured size.
constexpr uint64_t kReadStep = 64 * 1024;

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
  // The measured size is only where reading starts: a file may have grown
  // since, and the kernel's files say they are empty. Reading goes on to the
  // end, or to one byte past the bound, which shows the file is too large.
  const uint64_t limit = max_bytes == UINT64_MAX ? max_bytes : max_bytes + 1;
  std::string text;
  uint64_t step = std::min<uint64_t>(size + 1, limit);
  while (text.size() < limit) {
    const size_t have = text.size();
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(step, limit - have));
    text.resize(have + wanted);
    in.read(text.data() + have, static_cast<std::streamsize>(wanted));
    if (in.bad()) return fault(SmallFileFault::ReadFailed, std::make_error_code(std::errc::io_error));
    const size_t got = static_cast<size_t>(in.gcount());
    text.resize(have + got);
    if (got < wanted) break;  // the end of the file
    step = kReadStep;
  }
  if (text.size() > max_bytes) return fault(SmallFileFault::TooLarge);
  return text;
}

}  // namespace orv::platform
