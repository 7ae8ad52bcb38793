#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/fake_shell.hpp"
#include "platform/global_shortcut.hpp"
#include "platform/known_folders.hpp"
#include "platform/opener.hpp"
#include "platform/stack_trace.hpp"
#include "platform/system_info.hpp"
#include "platform/threads.hpp"
#include "test_paths.hpp"

namespace {

// The folder of the build tree as Wine's Z: drive (the whole Unix tree) shows it.
std::filesystem::path build_folder() {
  std::string path = std::string("Z:") + orv::test::binary_dir();
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

struct Presses {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> accelerators;
};

void press(const std::vector<WORD>& keys) {
  std::vector<INPUT> inputs;
  for (WORD key : keys) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    inputs.push_back(input);
  }
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = *it;
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(input);
  }
  ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

TEST(HotKey, RegisteredCombinationReachesTheHandlerAndIsExclusive) {
  orv::platform::FakeShell shell;
  Presses presses;
  auto service = orv::platform::make_global_shortcut_service(
      shell, [&](orv::platform::Shell&, const std::string& accelerator, orv::platform::ShortcutEventState state) {
        std::lock_guard lock(presses.mutex);
        if (state == orv::platform::ShortcutEventState::Pressed) presses.accelerators.push_back(accelerator);
        presses.changed.notify_all();
      });
  ASSERT_TRUE(service->register_accelerator("CmdOrCtrl+Shift+F9"));
  EXPECT_TRUE(service->is_registered("CmdOrCtrl+Shift+F9"));

  press({VK_CONTROL, VK_SHIFT, VK_F9});
  {
    std::unique_lock lock(presses.mutex);
    presses.changed.wait_for(lock, std::chrono::seconds(20), [&] { return !presses.accelerators.empty(); });
    EXPECT_EQ(presses.accelerators, std::vector<std::string>{"CmdOrCtrl+Shift+F9"});
  }

  // Another holder of the same combination is refused by the system.
  auto other = orv::platform::make_global_shortcut_service(
      shell, [](orv::platform::Shell&, const std::string&, orv::platform::ShortcutEventState) {});
  auto taken = other->register_accelerator("Ctrl+Shift+F9");
  ASSERT_FALSE(taken);
  EXPECT_NE(taken.error().find("(os error 1409)"), std::string::npos) << taken.error();

  EXPECT_FALSE(service->register_accelerator("CmdOrCtrl+Shift+F9"));  // already ours
  ASSERT_TRUE(service->unregister_accelerator("CmdOrCtrl+Shift+F9"));
  EXPECT_FALSE(service->is_registered("CmdOrCtrl+Shift+F9"));
  EXPECT_TRUE(other->register_accelerator("Ctrl+Shift+F9")) << "free again once unregistered";
  auto malformed = service->register_accelerator("Ctrl+");
  ASSERT_FALSE(malformed);
  EXPECT_NE(malformed.error().find("invalid accelerator"), std::string::npos);
}

// The test session points Wine's browser at a recorder that appends each
// address it is given to wine-opened.log in the build folder.
TEST(ShellOpener, UrlGoesToTheDefaultBrowser) {
  const auto log = build_folder() / "wine-opened.log";
  const std::string url = "https://example.invalid/orvesta?task=" + std::to_string(::GetCurrentProcessId());
  auto opener = orv::platform::make_opener();
  ASSERT_TRUE(opener->open_url(url));
  std::string opened;
  for (int i = 0; i < 200 && opened.find(url) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    opened = text.str();
  }
  EXPECT_NE(opened.find(url), std::string::npos) << opened;
}

TEST(ThreadWithStack, BodyGetsTheStackItAskedFor) {
  bool ran = false;
  // 6 MiB of locals: more than the default thread stack, inside 8 MiB.
  auto started = orv::platform::run_on_thread_with_stack(8 * 1024 * 1024, [&] {
    volatile char big[6 * 1024 * 1024];
    big[0] = 1;
    big[sizeof(big) - 1] = 2;
    ran = big[0] + big[sizeof(big) - 1] == 3;
  });
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(ran);
}

TEST(SystemFacts, NameTheSystemItsVersionAndArchitecture) {
  const auto& info = orv::platform::system_info();
  EXPECT_EQ(info.os_name, "Windows");
  EXPECT_TRUE(std::regex_match(info.os_version, std::regex(R"(\d+\.\d+\.\d+)"))) << info.os_version;
  EXPECT_EQ(info.arch, "x86_64");
}

TEST(KnownFolders, RoamingAppDataProfileAndThisProgram) {
  auto roaming = orv::platform::user_config_root();
  ASSERT_TRUE(roaming);
  EXPECT_TRUE(std::filesystem::is_directory(*roaming)) << roaming->string();
  EXPECT_EQ(roaming->filename(), "Roaming");
  auto profile = orv::platform::user_home();
  ASSERT_TRUE(profile);
  EXPECT_TRUE(std::filesystem::is_directory(*profile));
  // The roaming folder lies inside the profile.
  EXPECT_EQ(roaming->wstring().rfind(profile->wstring(), 0), 0u) << roaming->string() << " " << profile->string();
  auto program = orv::platform::current_executable();
  ASSERT_TRUE(program);
  EXPECT_EQ(program->filename(), "test_win32.exe");
}

TEST(StackTrace, FramesLieInThisProgram) {
  auto stack = orv::platform::capture_stack();
  ASSERT_FALSE(stack.empty());
  auto frames = orv::platform::symbolize(stack);
  ASSERT_EQ(frames.size(), stack.size());
  EXPECT_NE(frames[0].module.find("test_win32.exe"), std::string::npos) << frames[0].module;
}

}  // namespace
