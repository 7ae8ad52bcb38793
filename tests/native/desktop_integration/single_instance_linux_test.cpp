/*
 * Tests the per-user single instance on Linux, which rests on an abstract Unix socket. The first
 * acquire for an identifier becomes Primary and keeps a listener that passes each later launch's
 * folder and arguments to its handler. Each later acquire hands its launch over and returns
 * without a listener. Each test takes a fresh identifier so that runs do not collide, and
 * ReceivedLaunches gathers what the handler is given until the awaited count is reached. Some
 * tests build the abstract address by hand to play the part of other processes: one that is bound
 * but not listening, one run by another user, and one that sends slowly.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/fake/fake_shell.hpp"
#include "platform/single_instance.hpp"
#include "single_instance_support.hpp"

namespace {

using orv::platform::FakeShell;
using orv::platform::InstanceRole;
using orv::platform::SecondLaunch;

// The name this process's instance listens under.
std::string our_name(const std::string& identifier) {
  // The name takes this process's real user id, so the sockets built by hand below reach the same
  // name that acquire_single_instance uses here.
  return orv::platform::user_single_instance_name(identifier, ::getuid());
}

TEST(SingleInstance, SecondLaunchHandsOverItsFolderAndArguments) {
  const std::string identifier = orv::test::unique_instance_identifier("handover");
  FakeShell running_shell, second_shell;
  orv::test::ReceivedLaunches received;
  auto running = orv::platform::acquire_single_instance(running_shell, identifier, {"/opt/orvesta"}, received.handler());
  ASSERT_TRUE(running) << running.error();
  EXPECT_EQ(running->role, InstanceRole::Primary);
  ASSERT_TRUE(running->listener);

  // The second handler fails the test if it is ever called, because a launch that is handed over
  // must never run its own handler.
  auto second = orv::platform::acquire_single_instance(second_shell, identifier,
                                                       {"/opt/orvesta", "mirvane://open/dashboard"},
                                                       [](orv::platform::Shell&, auto&, auto&) { FAIL(); });
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->role, InstanceRole::HandedOver);
  EXPECT_FALSE(second->listener);

  // The launch is delivered on the running instance's side rather than inside the second call, so
  // the test waits for it to arrive.
  auto launches = received.wait_for(1);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].arguments, (std::vector<std::string>{"/opt/orvesta", "mirvane://open/dashboard"}));
  // Both acquires run in one process, so the folder that was sent must equal this process's own
  // working folder.
  EXPECT_EQ(launches[0].working_folder, orv::platform::working_folder_text());
}

TEST(SingleInstance, EachLaunchIsHandedOverInTurn) {
  const std::string identifier = orv::test::unique_instance_identifier("several");
  FakeShell running_shell, other_shell;
  orv::test::ReceivedLaunches received;
  auto running = orv::platform::acquire_single_instance(running_shell, identifier, {"/p"}, received.handler());
  ASSERT_TRUE(running);
  for (int i = 0; i < 3; ++i) {
    auto second = orv::platform::acquire_single_instance(other_shell, identifier, {"/p", std::to_string(i)},
                                                         received.handler());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->role, InstanceRole::HandedOver);
  }
  auto launches = received.wait_for(3);
  ASSERT_EQ(launches.size(), 3u);
  // The launches arrive in the order they were sent, each with its index as its last argument.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(launches[i].arguments.back(), std::to_string(i));
}

TEST(SingleInstance, NameIsFreeAgainWhenTheListenerIsGone) {
  const std::string identifier = orv::test::unique_instance_identifier("release");
  FakeShell shell;
  orv::test::ReceivedLaunches received;
  {
    auto first = orv::platform::acquire_single_instance(shell, identifier, {"/p"}, received.handler());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->role, InstanceRole::Primary);
  }
  // The first instance's scope has ended, which frees the name, so this acquire becomes Primary
  // again instead of handing over.
  auto again = orv::platform::acquire_single_instance(shell, identifier, {"/p"}, received.handler());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->role, InstanceRole::Primary);
}

// Binds the abstract name without listening, like an instance still starting.
int bind_without_listening(const std::string& name) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Because the address was zero-filled, sun_path starts with a NUL, which puts the socket in the
  // abstract namespace. The name follows without a terminator.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  // The abstract name is exactly the bytes inside this length: the leading NUL plus the name, with
  // no trailing NUL.
  auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(SingleInstance, NoListenerAnsweringMeansANormalInstance) {
  const std::string identifier = orv::test::unique_instance_identifier("starting");
  // The name is bound but nobody listens on it, so a connect to it fails.
  int holder = bind_without_listening(our_name(identifier));
  ASSERT_GE(holder, 0);
  FakeShell shell;
  orv::test::ReceivedLaunches received;
  auto result = orv::platform::acquire_single_instance(shell, identifier, {"/p"}, received.handler());
  ::close(holder);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->role, InstanceRole::Standalone);
  EXPECT_FALSE(result->listener);
}

// A hand-over from another user's process is dropped: a later one of ours still
// arrives, and it is the only one (connections are served in order).
TEST(SingleInstance, PeersOfAnotherUserAreIgnored) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  const std::string identifier = orv::test::unique_instance_identifier("otheruser");
  FakeShell running_shell, second_shell;
  orv::test::ReceivedLaunches received;
  auto running = orv::platform::acquire_single_instance(running_shell, identifier, {"/p"}, received.handler());
  ASSERT_TRUE(running);

  const std::string name = our_name(identifier);
  pid_t child = ::fork();
  if (child == 0) {
    // The group is changed before the user, because after setuid the child could no longer change
    // its group. Exit code 3 tells the parent to skip the test.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) ::_exit(4);
    // The message is in the encoded form: pieces joined by bars, with sizeof including the closing
    // NUL.
    const char message[] = "/evil|/opt/orvesta|mirvane://open/evil";
    // The running instance may already have closed on us: that is the refusal.
    (void)::send(fd, message, sizeof(message), MSG_NOSIGNAL);
    ::close(fd);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot change user here";
  ASSERT_EQ(WEXITSTATUS(status), 0);

  auto ours = orv::platform::acquire_single_instance(second_shell, identifier, {"/p", "ours"}, received.handler());
  ASSERT_TRUE(ours);
  EXPECT_EQ(ours->role, InstanceRole::HandedOver);
  // Connections are served in order, so a message from the other user that had been taken would
  // have arrived first. Exactly one launch, with our own arguments, shows that it was dropped.
  auto launches = received.wait_for(1);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].arguments, (std::vector<std::string>{"/p", "ours"}));
}

// Another user's running instance does not make our launch a second one.
TEST(SingleInstance, AnotherUsersInstanceDoesNotHoldOurs) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const std::string identifier = orv::test::unique_instance_identifier("peruser");
  // The ready pipe carries the child's role byte back to the parent. The done pipe tells the child
  // when to let go of its instance.
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    FakeShell their_shell;
    auto theirs = orv::platform::acquire_single_instance(their_shell, identifier, {"/p"},
                                                         [](orv::platform::Shell&, auto&, auto&) {});
    const char role = theirs && theirs->role == InstanceRole::Primary ? 'P' : 'x';
    (void)::write(ready[1], &role, 1);
    char wait_byte;
    (void)::read(done[0], &wait_byte, 1);  // hold the name while the parent launches
    ::_exit(0);
  }
  char role = 0;
  // The parent blocks here until the child has acquired, so the child's instance is live during
  // our acquire.
  ASSERT_EQ(::read(ready[0], &role, 1), 1);
  FakeShell shell;
  orv::test::ReceivedLaunches received;
  // Names depend on the user id, so the other user's Primary does not cause a handover here.
  auto ours = orv::platform::acquire_single_instance(shell, identifier, {"/p"}, received.handler());
  (void)::write(done[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  // The skip check comes after the child is reaped and all four pipe ends are closed, so a skip
  // leaks nothing.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot change user here";
  EXPECT_EQ(role, 'P');
  ASSERT_TRUE(ours) << ours.error();
  EXPECT_EQ(ours->role, InstanceRole::Primary);
}

// A peer that sends its hand-over a byte at a time is dropped once the read
// limit passes; the real launch behind it is then served, and the partial
// message is never taken for a launch.
TEST(SingleInstance, ATricklingPeerDoesNotHoldUpTheNextHandOver) {
  const std::string identifier = orv::test::unique_instance_identifier("trickle");
  FakeShell running_shell, second_shell;
  orv::test::ReceivedLaunches received;
  // The fifth argument bounds how long the running instance reads one peer. At 300 ms it cuts off
  // the trickler, whose twenty one-byte sends take 100 ms each.
  auto running = orv::platform::acquire_single_instance(running_shell, identifier, {"/p"}, received.handler(),
                                                        std::chrono::milliseconds(300));
  ASSERT_TRUE(running);

  const std::string name = our_name(identifier);
  std::thread trickler([&] {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
      // About 2 s in all, each byte far inside any per-read time-out.
      for (char byte : std::string("/slow|/p|trickled-in")) {
        // A failed send means the running instance has closed the connection. MSG_NOSIGNAL keeps
        // that from raising SIGPIPE.
        if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    ::close(fd);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the trickler is served first
  auto real = orv::platform::acquire_single_instance(second_shell, identifier, {"/p", "real"}, received.handler());
  // The trickler is joined before the sentinel is sent, so the sentinel comes after any handling
  // of the partial message.
  trickler.join();
  auto sentinel = orv::platform::acquire_single_instance(second_shell, identifier, {"/p", "sentinel"},
                                                         received.handler());
  ASSERT_TRUE(real && sentinel);
  EXPECT_EQ(real->role, InstanceRole::HandedOver);
  auto launches = received.wait_for(2);
  // Exactly two launches, the real one and then the sentinel, show that the partial message never
  // became a launch.
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0].arguments, (std::vector<std::string>{"/p", "real"}));
  EXPECT_EQ(launches[1].arguments, (std::vector<std::string>{"/p", "sentinel"}));
}

}  // namespace
