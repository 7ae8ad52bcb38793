#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/fake_shell.hpp"
#include "platform/single_instance.hpp"
#include "single_instance_support.hpp"
#include "win32_test_support.hpp"

namespace {

using orv::platform::FakeShell;
using orv::platform::InstanceRole;
using orv::platform::SecondLaunch;

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST(SingleInstanceWin32, FirstInstanceOwnsTheMutexAndTheFindableMessageWindow) {
  const std::string identifier = orv::test::unique_instance_identifier("objects");
  FakeShell shell;
  orv::test::ReceivedLaunches received;
  auto running = orv::platform::acquire_single_instance(shell, identifier, {"orvesta.exe"}, received.handler());
  ASSERT_TRUE(running) << running.error();
  EXPECT_EQ(running->role, InstanceRole::Primary);

  HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, wide(identifier + "-sim").c_str());
  EXPECT_NE(mutex, nullptr);
  if (mutex) ::CloseHandle(mutex);
  HWND window = ::FindWindowW(wide(identifier + "-sic").c_str(), wide(identifier + "-siw").c_str());
  ASSERT_NE(window, nullptr);
  const LONG_PTR extended = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
  for (LONG_PTR style : std::initializer_list<LONG_PTR>{WS_EX_NOACTIVATE, WS_EX_LAYERED, WS_EX_TOOLWINDOW, WS_EX_TRANSPARENT})
    EXPECT_TRUE(extended & style) << std::hex << style;
  EXPECT_EQ(static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)) & (WS_POPUP | WS_VISIBLE),
            static_cast<DWORD>(WS_POPUP | WS_VISIBLE));
  RECT bounds{};
  ::GetWindowRect(window, &bounds);
  EXPECT_EQ(bounds.right - bounds.left, 0);
  EXPECT_EQ(bounds.bottom - bounds.top, 0);

  // Copy data with another tag is not a hand-over.
  const char text[] = "C:\\w|x.exe";
  COPYDATASTRUCT other{7, sizeof(text), const_cast<char*>(text)};
  EXPECT_EQ(::SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&other)), FALSE);
  COPYDATASTRUCT ours{1542, sizeof(text), const_cast<char*>(text)};
  EXPECT_EQ(::SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&ours)), TRUE);
  auto launches = received.wait_for(1);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].working_folder, "C:\\w");
  EXPECT_EQ(launches[0].arguments, std::vector<std::string>{"x.exe"});

  // Gone with the listener: the next launch is the running instance again.
  running->listener.reset();
  EXPECT_EQ(::FindWindowW(wide(identifier + "-sic").c_str(), wide(identifier + "-siw").c_str()), nullptr);
  auto next = orv::platform::acquire_single_instance(shell, identifier, {"orvesta.exe"}, received.handler());
  ASSERT_TRUE(next);
  EXPECT_EQ(next->role, InstanceRole::Primary);
}

// The uninstaller asks the running program to end through its message window.
TEST(SingleInstanceWin32, CloseToTheMessageWindowEndsTheProgramAsQuitDoes) {
  const std::string identifier = orv::test::unique_instance_identifier("close");
  FakeShell shell;
  orv::test::ReceivedLaunches received;
  auto running = orv::platform::acquire_single_instance(shell, identifier, {"orvesta.exe"}, received.handler());
  ASSERT_TRUE(running) << running.error();
  HWND window = ::FindWindowW(wide(identifier + "-sic").c_str(), wide(identifier + "-siw").c_str());
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(shell.exit_code());

  EXPECT_EQ(::SendMessageW(window, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(shell.exit_code(), 0);
  // Still the running instance until the program has ended.
  EXPECT_EQ(::FindWindowW(wide(identifier + "-sic").c_str(), wide(identifier + "-siw").c_str()), window);
}

TEST(SingleInstanceWin32, SecondProcessHandsOverItsFolderAndArguments) {
  const std::string identifier = orv::test::unique_instance_identifier("handover");
  FakeShell shell;
  orv::test::ReceivedLaunches received;
  auto running = orv::platform::acquire_single_instance(shell, identifier, {"orvesta.exe"}, received.handler());
  ASSERT_TRUE(running);
  ASSERT_EQ(running->role, InstanceRole::Primary);

  const auto folder = orv::test::fresh_folder("orv-launch");
  auto finished = orv::test::run_helper(
      {L"second-launch", wide(identifier), folder.wstring(), L"mirvane://open/task/42", L"--flag"});
  ASSERT_TRUE(finished.started);
  EXPECT_EQ(finished.exit_code, 0u) << "3: ran as a normal instance, 4: became the running instance";

  auto launches = received.wait_for(1);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(std::filesystem::path(launches[0].working_folder), folder);
  EXPECT_EQ(launches[0].arguments, (std::vector<std::string>{"mirvane://open/task/42", "--flag"}));
  std::filesystem::remove_all(folder);
}

// The copy data carries the same message as the Linux socket: a "|" inside a
// deep link or the folder still arrives as one piece.
TEST(SingleInstanceWin32, ArgumentsWithBarsArriveWhole) {
  const std::string identifier = orv::test::unique_instance_identifier("bars");
  FakeShell shell;
  orv::test::ReceivedLaunches received;
  auto running = orv::platform::acquire_single_instance(shell, identifier, {"orvesta.exe"}, received.handler());
  ASSERT_TRUE(running);
  ASSERT_EQ(running->role, InstanceRole::Primary);

  const auto folder = orv::test::fresh_folder("orv-launch");
  auto finished = orv::test::run_helper(
      {L"second-launch", wide(identifier), folder.wstring(), L"mirvane://open/dashboard|tasks", L"{|"});
  ASSERT_TRUE(finished.started);
  EXPECT_EQ(finished.exit_code, 0u) << "3: ran as a normal instance, 4: became the running instance";

  auto launches = received.wait_for(1);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].arguments, (std::vector<std::string>{"mirvane://open/dashboard|tasks", "{|"}));
  std::filesystem::remove_all(folder);
}

TEST(SingleInstanceWin32, MutexWithoutAWindowMeansANormalInstance) {
  const std::string identifier = orv::test::unique_instance_identifier("starting");
  // Another process that holds the mutex but has no window yet (still starting).
  HANDLE mutex = ::CreateMutexW(nullptr, TRUE, wide(identifier + "-sim").c_str());
  ASSERT_NE(mutex, nullptr);
  FakeShell shell;
  orv::test::ReceivedLaunches received;
  auto launch = orv::platform::acquire_single_instance(shell, identifier, {"orvesta.exe"}, received.handler());
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->role, InstanceRole::Standalone);
  EXPECT_EQ(launch->listener, nullptr);
  ::CloseHandle(mutex);
}

// An instance whose message window never answers (its thread hangs): the
// launch gives up within its limit and runs as an instance of its own.
TEST(SingleInstanceWin32, AnInstanceThatDoesNotAnswerDoesNotStopTheLaunch) {
  const std::string identifier = orv::test::unique_instance_identifier("hung");
  HANDLE mutex = ::CreateMutexW(nullptr, TRUE, wide(identifier + "-sim").c_str());
  ASSERT_NE(mutex, nullptr);
  HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE created = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread hung([&] {
    const std::wstring window_class = wide(identifier + "-sic");
    WNDCLASSEXW description{};
    description.cbSize = sizeof(description);
    description.lpfnWndProc = ::DefWindowProcW;
    description.hInstance = ::GetModuleHandleW(nullptr);
    description.lpszClassName = window_class.c_str();
    ::RegisterClassExW(&description);
    HWND window = ::CreateWindowExW(0, window_class.c_str(), wide(identifier + "-siw").c_str(), WS_POPUP, 0, 0, 0, 0,
                                    nullptr, nullptr, description.hInstance, nullptr);
    ::SetEvent(created);
    ::WaitForSingleObject(release, INFINITE);  // takes no message until the test is done
    ::DestroyWindow(window);
    ::UnregisterClassW(window_class.c_str(), description.hInstance);
  });
  ::WaitForSingleObject(created, INFINITE);
  FakeShell shell;
  orv::test::ReceivedLaunches received;
  auto launch = orv::platform::acquire_single_instance(shell, identifier, {"orvesta.exe", "mirvane://open/x"},
                                                       received.handler());
  ::SetEvent(release);
  hung.join();
  for (HANDLE handle : {mutex, release, created}) ::CloseHandle(handle);
  ASSERT_TRUE(launch) << launch.error();
  EXPECT_EQ(launch->role, InstanceRole::Standalone);
}

}  // namespace
