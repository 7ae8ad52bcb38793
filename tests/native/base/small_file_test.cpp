// Reading a small file whole, with a bound: what is there, up to the bound and
// not a byte beyond it, and each fault as its own value.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/small_file.hpp"

namespace orv::platform {
namespace {

namespace fs = std::filesystem;

// Each test gets a folder of its own under the temp directory, named with two random numbers, and
// the folder is removed with everything in it when the test ends.
class SmallFileCases : public ::testing::Test {
 protected:
  SmallFileCases() {
    std::random_device device;
    folder = fs::temp_directory_path() / ("orv-small-file-" + std::to_string(device()) + std::to_string(device()));
    fs::create_directories(folder);
  }
  ~SmallFileCases() override {
    // Errors from removing the folder are ignored so that cleanup cannot fail a test.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  // Writes in binary mode so bytes such as \r\n and \0 stay as they are, and replaces any earlier
  // file with the same name.
  fs::path write(const std::string& name, const std::string& content) {
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  fs::path folder;
};

TEST_F(SmallFileCases, TheWholeFileUpToTheBound) {
  // The length is passed explicitly because the literal holds a \0, where a plain C string would
  // end.
  const std::string binary("{\"a\":1}\0\r\n\xff end", 14);
  struct Case {
    const char* what;
    std::string content;
    uint64_t bound;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"empty, any bound", "", 100},
      {"exactly the bound", "0123456789", 10},
      {"under the bound", "{\"theme\":\"dark\"}", 1024},
      {"bytes of every kind, read as they are", binary, 64},
  };
  // Every case rewrites the same "file" and reads it back with its bound; a success carries the
  // content byte for byte.
  for (const auto& each : cases) {
    auto read = read_small_file(write("file", each.content), each.bound);
    ASSERT_TRUE(read) << each.what;
    EXPECT_EQ(*read, each.content) << each.what;
  }
}

TEST_F(SmallFileCases, OneByteOverTheBoundIsTooLargeAndNothingIsGiven) {
  // Eleven bytes against a bound of 10 is refused whole, not cut to ten.
  auto read = read_small_file(write("file", "0123456789x"), 10);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().fault, SmallFileFault::TooLarge);

  // With a bound of 0 only an empty file can be read.
  auto empty_bound = read_small_file(write("file", "x"), 0);
  ASSERT_FALSE(empty_bound);
  EXPECT_EQ(empty_bound.error().fault, SmallFileFault::TooLarge);
}

TEST_F(SmallFileCases, AMissingFileAndAMissingFolder) {
  // A missing parent folder gives the same Missing fault as a missing file.
  for (const fs::path& path : {folder / "absent.json", folder / "no-folder" / "absent.json"}) {
    auto read = read_small_file(path, 1024);
    ASSERT_FALSE(read) << path;
    EXPECT_EQ(read.error().fault, SmallFileFault::Missing) << path;
  }
}

TEST_F(SmallFileCases, AFolderInTheFilesPlaceIsNotAFile) {
  fs::create_directory(folder / "settings.json");
  auto read = read_small_file(folder / "settings.json", 1024);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().fault, SmallFileFault::NotAFile);
  // The fault carries the system error as well, here is_a_directory.
  EXPECT_EQ(read.error().error, std::make_error_code(std::errc::is_a_directory));
}

}  // namespace
}  // namespace orv::platform
