// The window-state file as Linux can spoil it: a read that fails, and a file
// so large that reading it would freeze the start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "shell/window_state.hpp"
#include "process_reads_linux.hpp"

namespace {

namespace fs = std::filesystem;
using orv::platform::read_window_state_file;

class WindowStateFilesTest : public ::testing::Test {
 protected:
  WindowStateFilesTest() {
    std::random_device device;
    folder = fs::temp_directory_path() / ("orv-window-state-" + std::to_string(device()) + std::to_string(device()));
    fs::create_directories(folder);
  }
  ~WindowStateFilesTest() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  fs::path file() const { return folder / ".window-state.json"; }

  fs::path folder;
};

// /proc/self/mem is a regular file whose first page cannot be read (EIO).
TEST_F(WindowStateFilesTest, AFileThatFailsToReadIsNoSavedState) {
  fs::create_symlink("/proc/self/mem", file());
  EXPECT_TRUE(read_window_state_file(file()).empty());
}

TEST_F(WindowStateFilesTest, AnOversizedFileIsNotRead) {
  { std::ofstream(file()) << R"({"main": {"width": 1}})"; }
  fs::resize_file(file(), uint64_t(256) << 20);
  const uint64_t before = orv::test::bytes_read_by_process();
  EXPECT_TRUE(read_window_state_file(file()).empty());
  EXPECT_LT(orv::test::bytes_read_by_process() - before, uint64_t(1) << 20);
}

}  // namespace
