// The errors of a pulled, empty or failing disk reach the page in Turkish with
// the file's name and the system's error number; other errors keep the
// system's own text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "file_ops/copy_flags.hpp"
#include "file_ops/copy_worker.hpp"
#include "file_ops/text.hpp"
#include "file_ops_support.hpp"
#include "platform/fake/fake_file_io.hpp"
#include "platform/fake/fake_shell.hpp"

namespace {

using namespace orv::file_ops;
using namespace orv::test;

struct ErrnoText {
  int code;
  const char* text;
};

TEST(DiskErrorText, RemovedEmptyAndFailingDisksAreToldInTurkish) {
  const std::vector<ErrnoText> cases{
      {ENOTCONN, "disk çıkarıldı ya da bağlantısı kesildi (os error 107)"},
      {ENODEV, "disk çıkarıldı ya da bağlantısı kesildi (os error 19)"},
      {ENOMEDIUM, "sürücüde kart yok (os error 123)"},
      {EIO, "giriş/çıkış hatası — disk çıkarılmış ya da arızalı olabilir (os error 5)"},
      // Errors the user can act on in other ways keep the system's text.
      {ENOENT, "No such file or directory (os error 2)"},
      {ENOSPC, "No space left on device (os error 28)"},
  };
  for (const ErrnoText& c : cases) {
    EXPECT_EQ(os_error_text(std::error_code(c.code, std::system_category())), c.text) << c.code;
    EXPECT_EQ(os_error_text(std::error_code(c.code, std::generic_category())), c.text) << c.code;
  }
}

// A card pulled in the middle of a clip: the read fails as a FUSE card's does
// once its daemon is gone, and the message names the clip.
TEST(DiskErrorText, PulledCardNamesTheFileInTurkish) {
  COPY_CANCELLED = false;
  TempDir tmp;
  std::vector<MediaFile> files{card_file(tmp / "card" / "MVI_0001.MP4", 3000, 1),
                               card_file(tmp / "card" / "MVI_0002.MP4", 3 * 1024 * 1024, 2)};
  orv::platform::FakeFileIo io;
  io.read_hook = [&](const fs::path& path, int, uint64_t offset, std::span<std::byte>) {
    return path == files[1].path && offset >= 1024 * 1024 ? std::error_code(ENOTCONN, std::system_category())
                                                          : std::error_code();
  };
  orv::platform::FakeShell shell;
  auto results = copy_worker(files, {assignment_for(tmp / "dest", 0, 1)}, true, false, shell, io);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_THAT(results[0].errors,
              ::testing::ElementsAre("Okuma hatası (MVI_0002.MP4): disk çıkarıldı ya da bağlantısı kesildi (os error 107)"));
}

}  // namespace
