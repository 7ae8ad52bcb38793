// What Linux can put in the place of settings.json beyond a folder: a file
// that fails to read, a pipe, and a large file whose cost can be measured.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <random>

#include "settings/settings.hpp"
#include "app/dispatcher.hpp"
#include "platform/fake/fake_credentials.hpp"
#include "platform/fake/fake_shell.hpp"
#include "platform/known_folders.hpp"
#include "process_reads_linux.hpp"
#include "scoped_env.hpp"

namespace {

namespace fs = std::filesystem;
using orv::settings::AppSettings;

class SettingsFilesTest : public ::testing::Test {
 protected:
  SettingsFilesTest() {
    std::random_device device;
    folder = fs::temp_directory_path() / ("orv-settings-" + std::to_string(device()) + std::to_string(device()));
    fs::create_directories(folder);
    shell.set_config_dir(folder);
    shell.services().credentials = &credentials;
  }
  ~SettingsFilesTest() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  fs::path file() const { return folder / "settings.json"; }

  fs::path folder;
  orv::platform::FakeCredentialStore credentials;
  orv::platform::FakeShell shell;
};

// /proc/self/mem is a regular file whose first page cannot be read: the
// read itself fails (EIO), as on a failing disk.
TEST_F(SettingsFilesTest, AFileThatFailsToReadGivesTheDefaults) {
  fs::create_symlink("/proc/self/mem", file());
  EXPECT_EQ(orv::settings::load_settings(shell), AppSettings{});
}

// Opening a pipe for reading waits for a writer; start-up must not.
TEST_F(SettingsFilesTest, APipeGivesTheDefaultsWithoutWaitingForAWriter) {
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  auto loaded = std::async(std::launch::async, [&] { return orv::settings::load_settings(shell); });
  if (loaded.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::ofstream(file()) << "{}";  // lets the waiting open through
    FAIL() << "the load waited on the pipe";
  }
  EXPECT_EQ(loaded.get(), AppSettings{});
}

// Neither the start-up load nor get_settings reads a file beyond the bound.
TEST_F(SettingsFilesTest, AnOversizedFileIsNotRead) {
  constexpr uint64_t kSize = uint64_t(256) << 20;
  { std::ofstream(file()) << R"({"user_name":"Ayşe"})"; }
  fs::resize_file(file(), kSize);
  const uint64_t before = orv::test::bytes_read_by_process();
  EXPECT_EQ(orv::settings::load_settings(shell), AppSettings{});
  std::pair<bool, orv::Json> answer{false, nullptr};
  orv::platform::InvokeRequest request{
      "get_settings", orv::Json::object(), "main",
      orv::platform::Responder([&](bool ok, const orv::Json& value) { answer = {ok, value}; })};
  EXPECT_TRUE(orv::invoke_handler(shell, request));
  EXPECT_TRUE(answer.first);
  EXPECT_LT(orv::test::bytes_read_by_process() - before, uint64_t(1) << 20);
}

// The file holds the user's name and e-mail address: the user's alone, also
// under the common umask that leaves new files readable to everyone.
TEST_F(SettingsFilesTest, TheFileIsTheUsersAlone) {
  const mode_t old_mask = ::umask(022);
  AppSettings settings;
  settings.user_email = "ayse@quillfen.com";
  const auto saved = orv::settings::save_settings(shell, settings);
  ::umask(old_mask);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(fs::status(file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // The token move rewrites the file the same way.
  ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
  { std::ofstream(file()) << R"({"auth_token":"abc"})"; }
  (void)orv::settings::load_settings(shell);
  EXPECT_EQ(fs::status(file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// The settings live under the configuration root: a relative XDG_CONFIG_HOME
// would put them under whatever folder the program was started from.
TEST(SettingsFolder, ARelativeXdgConfigHomeIsIgnored) {
  const auto home = orv::platform::user_home();
  ASSERT_TRUE(home);
  const fs::path fallback = *home / ".config";
  const std::pair<const char*, fs::path> cases[] = {
      {"/srv/ayşe/config", "/srv/ayşe/config"},
      {"relative/config", fallback},
      {"./config", fallback},
      {"config", fallback},
      {"", fallback},
      {nullptr, fallback},
  };
  for (const auto& [value, expected] : cases) {
    orv::test::ScopedEnv config_home("XDG_CONFIG_HOME", value);
    EXPECT_EQ(orv::platform::user_config_root(), expected) << (value ? value : "(unset)");
  }
}

// The home folder is read from HOME on every call: GLib keeps its first
// answer, so a HOME set after anything asked (a test fixture's, a session
// tool's) was never seen.
TEST(SettingsFolder, TheHomeFollowsHomeOnEveryCall) {
  orv::platform::user_home();  // whatever GLib answers first is kept by GLib
  for (const char* value : {"/srv/ayşe", "/home/mehmet"}) {
    orv::test::ScopedEnv home("HOME", value);
    EXPECT_EQ(orv::platform::user_home(), fs::path(value));
  }
}

}  // namespace
