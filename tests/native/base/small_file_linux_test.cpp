// What Linux can put where a small file is expected: a pipe and a device
// (never opened), a file whose read fails, and files of the kernel that say
// they are empty but are not.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>

#include "base/small_file.hpp"

namespace orv::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SmallFileLinuxCases : public ::testing::Test {
 protected:
  SmallFileLinuxCases() {
    std::random_device device;
    folder = fs::temp_directory_path() / ("orv-small-file-linux-" + std::to_string(device()) + std::to_string(device()));
    fs::create_directories(folder);
  }
  ~SmallFileLinuxCases() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  fs::path folder;
};

// Opening a pipe for reading waits for a writer, and a device may never end.
TEST_F(SmallFileLinuxCases, APipeOrADeviceIsNotAFileAndIsNotOpened) {
  const fs::path pipe = folder / "settings.json";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const fs::path& path : {pipe, fs::path("/dev/zero"), fs::path("/dev/null")}) {
    auto read = std::async(std::launch::async, [&] { return read_small_file(path, 1024); });
    if (read.wait_for(10s) != std::future_status::ready) {
      std::ofstream(pipe) << "{}";  // lets a waiting open of the pipe through
      FAIL() << path << ": the read waited";
    }
    auto result = read.get();
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error().fault, SmallFileFault::NotAFile) << path;
  }
}

// /proc/self/mem is a regular file whose first page cannot be read: the read
// itself fails, as on a failing disk. (The tests run as root, to whom a file
// without read permission is readable.)
TEST_F(SmallFileLinuxCases, AFileWhoseReadFailsIsAReadFault) {
  auto read = read_small_file("/proc/self/mem", 1024);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().fault, SmallFileFault::ReadFailed);
  EXPECT_TRUE(read.error().error);
}

// A file's measured size is where reading starts, not where it ends: the
// kernel's files say they are empty, and a file may grow after it was measured.
// Either way the reader gives all there is up to the bound, never a prefix.
TEST_F(SmallFileLinuxCases, AFileLongerThanItsMeasuredSizeIsReadWhole) {
  ASSERT_EQ(fs::file_size("/proc/self/status"), 0u);
  auto status = read_small_file("/proc/self/status", 1 << 20);
  ASSERT_TRUE(status) << static_cast<int>(status.error().fault);
  EXPECT_EQ(status->rfind("Name:", 0), 0u) << *status;
  EXPECT_NE(status->find("\nPid:"), std::string::npos) << *status;

  auto bounded = read_small_file("/proc/self/status", 8);
  ASSERT_FALSE(bounded);
  EXPECT_EQ(bounded.error().fault, SmallFileFault::TooLarge);
}

}  // namespace
}  // namespace orv::platform
