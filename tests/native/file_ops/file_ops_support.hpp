// Shared helpers of the media tests: a unique temporary folder per test, files
// with reproducible contents, and records in the shape the page sends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "file_ops/media_types.hpp"

namespace orv::test {

namespace fs = std::filesystem;

// Owns a fresh folder under the system temp directory, named from the running test's suite and
// name plus a random number. The destructor deletes the folder and everything in it, and copying
// is deleted so that two objects never remove the same folder.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "-" + info->name() : "orv";
    // Names of parameterized tests contain '/', which would otherwise add folder levels to the
    // path.
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = fs::temp_directory_path() / ("orv-fileops-" + name + "-" + std::to_string(random()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    fs::remove_all(path_, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& part) const { return path_ / part; }

 private:
  fs::path path_;
};

// The same size and seed always give the same bytes, so a test can rebuild a file's expected
// contents; each byte is the low 8 bits of one mt19937 draw.
inline std::string pattern(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A card file with reproducible contents, listed as list_media_files would.
inline file_ops::MediaFile card_file(const fs::path& path, size_t size, uint32_t seed) {
  write_file(path, pattern(size, seed));
  // The timestamp and kind are fixed values, and the recorded size is the requested one.
  return {path.filename().string(), path.string(), size, 1700000000, "video"};
}

inline file_ops::CopyAssignment assignment_for(const fs::path& base, uint64_t start, uint64_t end,
                                               std::string card = "CARD1") {
  return {"Acme", "Spring Shoot", "250314", std::move(card), base.string(), start, end};
}

}  // namespace orv::test
