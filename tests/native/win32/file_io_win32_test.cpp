#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/file_io.hpp"
#include "win32_test_support.hpp"

namespace {

using orv::platform::ReadCache;

std::vector<std::byte> pattern(size_t size) {
  std::vector<std::byte> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::byte>((i * 131 + i / 4096) & 0xFF);
  return bytes;
}

void write_file(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads everything through `buffer_size`-byte reads, as the copy engine does.
std::vector<std::byte> read_all(orv::platform::InputFile& file, size_t buffer_size) {
  std::vector<std::byte> all, buffer(buffer_size);
  for (;;) {
    auto got = file.read(buffer);
    EXPECT_TRUE(got) << got.error().message();
    if (!got || *got == 0) return all;
    all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<long>(*got));
  }
}

class Win32FileIo : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = orv::test::fresh_folder("orv-file-io"); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
  orv::platform::FileIo& io_ = orv::platform::native_file_io();
};

// The unbuffered reads go in whole aligned chunks; every size around the
// sector and chunk edges must still come back byte for byte.
TEST_F(Win32FileIo, ReadsFromTheMediumGiveEveryByteWhateverTheSize) {
  const size_t sizes[] = {0, 1, 511, 4095, 4096, 4097, 1024 * 1024, 1024 * 1024 + 3, 3 * 1024 * 1024 - 1};
  const size_t buffers[] = {1024 * 1024, 1000};
  for (size_t size : sizes) {
    const auto bytes = pattern(size);
    const auto path = folder_ / ("file-" + std::to_string(size));
    write_file(path, bytes);
    for (size_t buffer : buffers) {
      for (ReadCache cache : {ReadCache::Normal, ReadCache::FromMedium}) {
        auto file = io_.open_read(path, cache);
        ASSERT_TRUE(file) << file.error().message();
        EXPECT_EQ((*file)->length().value(), size);
        EXPECT_EQ(read_all(**file, buffer), bytes) << "size " << size << " buffer " << buffer;
      }
    }
  }
}

TEST_F(Win32FileIo, UnbufferedSeekToAnyOffsetReadsFromThere) {
  const auto bytes = pattern(3 * 4096 + 100);
  const auto path = folder_ / "seek";
  write_file(path, bytes);
  auto file = io_.open_read(path, ReadCache::FromMedium);
  ASSERT_TRUE(file);
  for (size_t offset : {size_t{0}, size_t{4096}, size_t{5000}, bytes.size() - 7, bytes.size()}) {
    ASSERT_FALSE((*file)->seek(offset));
    EXPECT_EQ(read_all(**file, 4096), std::vector<std::byte>(bytes.begin() + static_cast<long>(offset), bytes.end()))
        << offset;
  }
}

// What the read-back of a verified copy relies on: after the written copy
// changed on disk, the read from the medium sees the change.
TEST_F(Win32FileIo, ReadBackSeesAFileChangedAfterItWasWritten) {
  const auto path = folder_ / "copy";
  const auto written = pattern(64 * 1024);
  {
    auto out = io_.create(path);
    ASSERT_TRUE(out);
    ASSERT_FALSE((*out)->write_all(written));
    ASSERT_FALSE((*out)->sync());
  }
  {
    std::fstream change(path, std::ios::binary | std::ios::in | std::ios::out);
    change.seekp(40000);
    change.put(static_cast<char>(static_cast<unsigned char>(written[40000]) ^ 0xFF));
  }
  auto file = io_.open_read(path, ReadCache::FromMedium);
  ASSERT_TRUE(file);
  auto read = read_all(**file, 1024 * 1024);
  ASSERT_EQ(read.size(), written.size());
  EXPECT_NE(read, written);
  EXPECT_EQ(read[40000], written[40000] ^ std::byte{0xFF});
}

TEST_F(Win32FileIo, FailuresCarryTheSystemCodes) {
  auto missing = io_.open_read(folder_ / "missing", ReadCache::FromMedium);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().value(), ERROR_FILE_NOT_FOUND);

  write_file(folder_ / "from", pattern(10));
  write_file(folder_ / "to", pattern(20));
  EXPECT_EQ(io_.rename_no_replace(folder_ / "from", folder_ / "to").value(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(std::filesystem::file_size(folder_ / "to"), 20u);
  EXPECT_FALSE(io_.rename_no_replace(folder_ / "from", folder_ / "moved"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "moved"));
  EXPECT_FALSE(io_.remove_file(folder_ / "moved"));
  EXPECT_EQ(io_.remove_file(folder_ / "moved").value(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Win32FileIo, LocalReadsComeFromTheMedium) {
  write_file(folder_ / "local", pattern(100));
  for (ReadCache cache : {ReadCache::Normal, ReadCache::FromMedium}) {
    auto file = io_.open_read(folder_ / "local", cache);
    ASSERT_TRUE(file);
    EXPECT_TRUE((*file)->reads_from_medium());
  }
}

TEST_F(Win32FileIo, FolderSyncAndVolumes) {
  EXPECT_FALSE(io_.sync_folder(folder_));
  const auto missing = io_.sync_folder(folder_ / "missing");
  EXPECT_EQ(missing.value(), ERROR_FILE_NOT_FOUND) << missing.message();

  write_file(folder_ / "a", pattern(1));
  std::filesystem::create_directories(folder_ / "sub");
  EXPECT_TRUE(io_.same_volume(folder_ / "a", folder_ / "sub"));
  // A path that cannot be examined, and the test card (its own drive letter).
  EXPECT_FALSE(io_.same_volume(folder_ / "missing", folder_));
  EXPECT_FALSE(io_.same_volume(folder_ / "a", L"R:\\"));
}

TEST_F(Win32FileIo, HiddenAndSystemAttributesAreSeen) {
  struct Case {
    const char* name;
    DWORD attributes;
    bool hidden_or_system;
  };
  const Case cases[] = {{"plain", FILE_ATTRIBUTE_NORMAL, false},
                        {"hidden", FILE_ATTRIBUTE_HIDDEN, true},
                        {"system", FILE_ATTRIBUTE_SYSTEM, true},
                        {"readonly", FILE_ATTRIBUTE_READONLY, false}};
  for (const auto& c : cases) {
    const auto path = folder_ / c.name;
    write_file(path, pattern(1));
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), c.attributes));
    EXPECT_EQ(io_.hidden_or_system(std::filesystem::directory_entry(path)), c.hidden_or_system) << c.name;
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

}  // namespace
