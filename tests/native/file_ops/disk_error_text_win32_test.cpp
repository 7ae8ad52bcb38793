// The errors of a pulled, empty or failing disk are told in Turkish with the
// system's error number; other errors keep the system's own text.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <system_error>
#include <vector>

#include "file_ops/text.hpp"

namespace {

using orv::file_ops::os_error_text;

struct CodeText {
  DWORD code;
  const char* text;
};

TEST(DiskErrorText, RemovedEmptyAndFailingDisksAreToldInTurkish) {
  const std::vector<CodeText> cases{
      {ERROR_DEVICE_NOT_CONNECTED, "disk çıkarıldı ya da bağlantısı kesildi (os error 1167)"},
      {ERROR_DEV_NOT_EXIST, "disk çıkarıldı ya da bağlantısı kesildi (os error 55)"},
      {ERROR_DEVICE_REMOVED, "disk çıkarıldı ya da bağlantısı kesildi (os error 1617)"},
      {ERROR_NOT_READY, "sürücüde kart yok (os error 21)"},
      {ERROR_NO_MEDIA_IN_DRIVE, "sürücüde kart yok (os error 1112)"},
      {ERROR_IO_DEVICE, "giriş/çıkış hatası — disk çıkarılmış ya da arızalı olabilir (os error 1117)"},
      {ERROR_GEN_FAILURE, "giriş/çıkış hatası — disk çıkarılmış ya da arızalı olabilir (os error 31)"},
  };
  for (const CodeText& c : cases)
    EXPECT_EQ(os_error_text(std::error_code(static_cast<int>(c.code), std::system_category())), c.text) << c.code;
  // Any other error keeps the system's text.
  const std::string missing = os_error_text(std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()));
  EXPECT_TRUE(missing.ends_with("(os error 2)")) << missing;
  EXPECT_EQ(missing.find("disk"), std::string::npos) << missing;
}

}  // namespace
