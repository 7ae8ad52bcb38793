#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <filesystem>
#include <map>
#include <optional>

#include "platform/fake/fake_shell.hpp"
#include "platform/linux/single_instance_linux.hpp"
#include "platform/single_instance.hpp"
#include "scoped_env.hpp"
#include "single_instance_support.hpp"
#include "throwaway_user.hpp"

namespace {

using orv::platform::FakeShell;
using orv::platform::InstanceRole;
using orv::platform::SecondLaunch;

// The name this process's instance listens under.
std::string our_name(const std::string& identifier) {
  return orv::platform::session_single_instance_name(identifier, ::getuid(), orv::platform::current_desktop_session());
}

TEST(SingleInstance, SecondLaunchHandsOverItsFolderAndArguments) {
  const std::string identifier = orv::test::unique_instance_identifier("handover");
  FakeShell running_shell, second_shell;
  orv::test::ReceivedLaunches received;
  auto running = orv::platform::acquire_single_instance(running_shell, identifier, {"/opt/orvesta"}, received.handler());
  ASSERT_TRUE(running) << running.error();
  EXPECT_EQ(running->role, InstanceRole::Primary);
  ASSERT_TRUE(running->listener);

  auto second = orv::platform::acquire_single_instance(second_shell, identifier,
                                                       {"/opt/orvesta", "mirvane://open/dashboard"},
                                                       [](orv::platform::Shell&, auto&, auto&) { FAIL(); });
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->role, InstanceRole::HandedOver);
  EXPECT_FALSE(second->listener);

  auto launches = received.wait_for(1);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].arguments, (std::vector<std::string>{"/opt/orvesta", "mirvane://open/dashboard"}));
  EXPECT_EQ(launches[0].working_folder, orv::platform::working_folder_text());
}

// A "|" is the message's separator: inside a deep link or a folder it must
// still arrive as one piece, and an ESC with it.
TEST(SingleInstance, ArgumentsWithBarsArriveWhole) {
  const std::string identifier = orv::test::unique_instance_identifier("bars");
  FakeShell running_shell, second_shell;
  orv::test::ReceivedLaunches received;
  auto running = orv::platform::acquire_single_instance(running_shell, identifier, {"/opt/orvesta"}, received.handler());
  ASSERT_TRUE(running) << running.error();
  const std::vector<std::string> arguments = {"/opt/orvesta", "mirvane://open/dashboard|tasks", "{|", "\x1b" "b"};
  auto second = orv::platform::acquire_single_instance(second_shell, identifier, arguments,
                                                       [](orv::platform::Shell&, auto&, auto&) {});
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->role, InstanceRole::HandedOver);
  auto launches = received.wait_for(1);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].arguments, arguments);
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
  auto again = orv::platform::acquire_single_instance(shell, identifier, {"/p"}, received.handler());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->role, InstanceRole::Primary);
}

// Binds the abstract name without listening, like an instance still starting.
int bind_without_listening(const std::string& name) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(SingleInstance, NoListenerAnsweringMeansANormalInstance) {
  // The abstract name alone: with a private runtime folder the launch would
  // listen on its path socket instead.
  orv::test::ScopedEnv no_runtime_folder("XDG_RUNTIME_DIR", nullptr);
  const std::string identifier = orv::test::unique_instance_identifier("starting");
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
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) ::_exit(4);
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
  auto launches = received.wait_for(1);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].arguments, (std::vector<std::string>{"/p", "ours"}));
}

// Another user's running instance does not make our launch a second one.
TEST(SingleInstance, AnotherUsersInstanceDoesNotHoldOurs) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const std::string identifier = orv::test::unique_instance_identifier("peruser");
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
  ASSERT_EQ(::read(ready[0], &role, 1), 1);
  FakeShell shell;
  orv::test::ReceivedLaunches received;
  auto ours = orv::platform::acquire_single_instance(shell, identifier, {"/p"}, received.handler());
  (void)::write(done[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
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
        if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    ::close(fd);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the trickler is served first
  auto real = orv::platform::acquire_single_instance(second_shell, identifier, {"/p", "real"}, received.handler());
  trickler.join();
  auto sentinel = orv::platform::acquire_single_instance(second_shell, identifier, {"/p", "sentinel"},
                                                         received.handler());
  ASSERT_TRUE(real && sentinel);
  EXPECT_EQ(real->role, InstanceRole::HandedOver);
  auto launches = received.wait_for(2);
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0].arguments, (std::vector<std::string>{"/p", "real"}));
  EXPECT_EQ(launches[1].arguments, (std::vector<std::string>{"/p", "sentinel"}));
}

// --- The session the name is scoped to ------------------------------------

using Environment = std::map<std::string, std::optional<std::string>>;

// The name under `environment`, the variables set only for the call.
std::string name_under(const Environment& environment) {
  std::vector<std::unique_ptr<orv::test::ScopedEnv>> set;
  for (const auto& [variable, value] : environment)
    set.push_back(std::make_unique<orv::test::ScopedEnv>(variable.c_str(), value ? value->c_str() : nullptr));
  return orv::platform::session_single_instance_name("com.quillfen.mirvane", 1000,
                                                     orv::platform::current_desktop_session());
}

// A runtime folder with a session bus socket in it, as a login gives one.
struct RuntimeFolder {
  RuntimeFolder() {
    char pattern[] = "/tmp/orv-si-run.XXXXXX";
    path = ::mkdtemp(pattern);
    bus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string bus_path = path + "/bus";
    std::memcpy(address.sun_path, bus_path.c_str(), bus_path.size() + 1);
    (void)::bind(bus, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  }
  ~RuntimeFolder() {
    ::close(bus);
    std::filesystem::remove_all(path);
  }
  std::string path;
  int bus = -1;
};

TEST(SingleInstanceSession, SpellingsOfOneSessionShareTheNameAndOtherSessionsDoNot) {
  RuntimeFolder runtime, other_runtime;
  const Environment base = {{"XDG_RUNTIME_DIR", runtime.path},
                            {"WAYLAND_DISPLAY", std::nullopt},
                            {"DISPLAY", ":71"},
                            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime.path + "/bus"},
                            {"XDG_SESSION_ID", "3"}};
  struct Case {
    const char* what;
    Environment change;
    bool same;
  };
  const std::vector<Case> cases = {
      {"the screen of the display", {{"DISPLAY", ":71.0"}}, true},
      {"the local display through unix:", {{"DISPLAY", "unix:71"}}, true},
      {"the bus found in the runtime folder", {{"DBUS_SESSION_BUS_ADDRESS", std::nullopt}}, true},
      {"another login session id (not set for every process of a session)", {{"XDG_SESSION_ID", "9"}}, true},
      {"the runtime folder with a trailing /", {{"XDG_RUNTIME_DIR", runtime.path + "/"}}, true},
      {"the runtime folder through /./", {{"XDG_RUNTIME_DIR", runtime.path + "/./"}}, true},
      {"the bus with its server's guid",
       {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime.path + "/bus,guid=0123456789abcdef0123456789abcdef"}},
       true},
      {"the bus through a doubled /", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime.path + "//bus"}}, true},
      {"another X display", {{"DISPLAY", ":72"}}, false},
      {"a forwarded X display", {{"DISPLAY", "localhost:71"}}, false},
      {"a Wayland display", {{"WAYLAND_DISPLAY", "wayland-0"}}, false},
      {"another runtime folder", {{"XDG_RUNTIME_DIR", other_runtime.path}}, false},
      {"a private session bus", {{"DBUS_SESSION_BUS_ADDRESS", "unix:abstract=/tmp/dbus-private"}}, false},
  };
  const std::string base_name = name_under(base);
  EXPECT_TRUE(base_name.starts_with("com.quillfen.mirvane-sim-1000-")) << base_name;
  EXPECT_LE(base_name.size() + 1, sizeof(sockaddr_un::sun_path));
  for (const auto& c : cases) {
    Environment changed = base;
    for (const auto& [variable, value] : c.change) changed[variable] = value;
    EXPECT_EQ(name_under(changed) == base_name, c.same) << c.what;
  }

  // A Wayland display is one socket however it is named.
  Environment relative = base, absolute = base, other = base;
  relative["WAYLAND_DISPLAY"] = "wayland-0";
  absolute["WAYLAND_DISPLAY"] = runtime.path + "/wayland-0";
  other["WAYLAND_DISPLAY"] = "wayland-1";
  EXPECT_EQ(name_under(relative), name_under(absolute));
  EXPECT_NE(name_under(relative), name_under(other));
  // Under Wayland the X display (Xwayland) does not tell sessions apart.
  Environment with_x = relative;
  with_x["DISPLAY"] = ":5";
  EXPECT_EQ(name_under(relative), name_under(with_x));
}

// Another session of the same user (or another test run) starts an instance of
// its own; a launch in the first session still reaches the first.
TEST(SingleInstanceSession, ALaunchInAnotherSessionRunsAsItsOwnInstance) {
  const std::string identifier = orv::test::unique_instance_identifier("sessions");
  RuntimeFolder runtime, other_runtime;
  orv::test::ScopedEnv in_runtime("XDG_RUNTIME_DIR", runtime.path.c_str());
  orv::test::ScopedEnv no_wayland("WAYLAND_DISPLAY", nullptr);
  orv::test::ScopedEnv on_display("DISPLAY", ":71");
  orv::test::ScopedEnv on_bus("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime.path + "/bus").c_str());
  FakeShell running_shell, other_shell;
  orv::test::ReceivedLaunches received, received_elsewhere;
  auto running = orv::platform::acquire_single_instance(running_shell, identifier, {"/p"}, received.handler());
  ASSERT_TRUE(running) << running.error();
  ASSERT_EQ(running->role, InstanceRole::Primary);

  const std::vector<std::pair<const char*, std::string>> other_sessions = {
      {"XDG_RUNTIME_DIR", other_runtime.path},
      {"DISPLAY", ":72"},
      {"WAYLAND_DISPLAY", "wayland-3"},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:abstract=/tmp/dbus-other"},
  };
  for (const auto& [variable, value] : other_sessions) {
    orv::test::ScopedEnv elsewhere(variable, value.c_str());
    auto other = orv::platform::acquire_single_instance(other_shell, identifier, {"/p", "elsewhere"},
                                                        received_elsewhere.handler());
    ASSERT_TRUE(other) << other.error();
    EXPECT_EQ(other->role, InstanceRole::Primary) << variable;
  }

  auto again = orv::platform::acquire_single_instance(other_shell, identifier, {"/p", "here"},
                                                      received_elsewhere.handler());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->role, InstanceRole::HandedOver);
  auto launches = received.wait_for(1);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].arguments, (std::vector<std::string>{"/p", "here"}));
  std::lock_guard lock(received.mutex);
  EXPECT_EQ(received.launches.size(), 1u);
}

// --- A second launch that cannot hand over in time -------------------------

sockaddr_un abstract_address(const std::string& name, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

// Listens under `name` and fills the listen queue, as a process that holds the
// name and never accepts. System calls only: it also runs in a forked child.
int listen_with_a_full_queue(const std::string& name, std::vector<int>& fillers) {
  socklen_t length = 0;
  const sockaddr_un address = abstract_address(name, length);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, 0) != 0) return -1;
  for (int i = 0; i < 8; ++i) {
    int filler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (::connect(filler, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
      ::close(filler);
      return errno == EAGAIN ? fd : -1;
    }
    fillers.push_back(filler);
  }
  return -1;
}

int listen_without_accepting(const std::string& name) {
  socklen_t length = 0;
  const sockaddr_un address = abstract_address(name, length);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, 16) != 0) return -1;
  return fd;
}

// A second launch on a thread of its own, so one that hangs fails the test
// instead of stopping it.
class BackgroundLaunch {
 public:
  BackgroundLaunch(const std::string& identifier, std::vector<std::string> arguments) {
    thread_ = std::thread([this, identifier, arguments = std::move(arguments)] {
      FakeShell shell;
      auto result = orv::platform::acquire_single_instance(shell, identifier, arguments,
                                                           [](orv::platform::Shell&, auto&, auto&) {});
      std::lock_guard lock(mutex_);
      role_ = result ? result->role : InstanceRole::Primary;
      error_ = result ? "" : result.error();
      done_ = true;
      changed_.notify_all();
    });
  }
  ~BackgroundLaunch() { join(); }
  // The launch's role once it has finished; nothing when it has not finished
  // in a time far beyond any limit of its own.
  std::optional<InstanceRole> role() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(30), [&] { return done_; })) return std::nullopt;
    EXPECT_EQ(error_, "");
    return role_;
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  InstanceRole role_ = InstanceRole::Primary;
  std::string error_;
  std::thread thread_;
};

// What a process of a throw-away user does with our name: it holds it with a
// full listen queue, or listens and afterwards reports how many bytes it was sent.
enum class ForeignHolder { FullQueue, Listening };

class ForeignProcess {
 public:
  ForeignProcess(const orv::test::ThrowawayUser& user, const std::string& name, ForeignHolder kind) {
    if (::pipe2(ready_, O_CLOEXEC) != 0 || ::pipe2(done_, O_CLOEXEC) != 0) return;
    child_ = ::fork();
    if (child_ != 0) {
      ::close(ready_[1]);
      ::close(done_[0]);
      return;
    }
    ::close(ready_[0]);
    ::close(done_[1]);
    if (!user.become()) ::_exit(3);
    std::vector<int> fillers;
    fillers.reserve(8);
    const int listener = kind == ForeignHolder::FullQueue ? listen_with_a_full_queue(name, fillers)
                                                          : listen_without_accepting(name);
    if (listener < 0) ::_exit(4);
    const char ready = 'R';
    if (::write(ready_[1], &ready, 1) != 1) ::_exit(5);
    char ignored;
    (void)!::read(done_[0], &ignored, 1);  // until the test is done
    long received = 0;
    ::fcntl(listener, F_SETFL, O_NONBLOCK);  // take what is queued, then stop
    for (;;) {
      int connection = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
      if (connection < 0) break;
      char buffer[4096];
      ssize_t got;
      while ((got = ::recv(connection, buffer, sizeof(buffer), MSG_DONTWAIT)) > 0) received += got;
      ::close(connection);
    }
    (void)!::write(ready_[1], &received, sizeof(received));
    ::_exit(0);
  }
  // False when the child could not take the name as the other user.
  bool ready() {
    char byte = 0;
    return child_ > 0 && ::read(ready_[0], &byte, 1) == 1 && byte == 'R';
  }
  // Ends the child; the bytes it was sent.
  long finish() {
    if (child_ <= 0) return -1;
    ::close(done_[1]);
    long received = -1;
    if (::read(ready_[0], &received, sizeof(received)) != sizeof(received)) received = -1;
    ::waitpid(child_, nullptr, 0);
    ::close(ready_[0]);
    child_ = -1;
    return received;
  }
  ~ForeignProcess() { finish(); }

 private:
  int ready_[2] = {-1, -1}, done_[2] = {-1, -1};
  pid_t child_ = -1;
};

// The name held by a throw-away user: the launch does not wait on it (a full
// queue), does not hand it anything, and runs as an instance of its own.
TEST(SingleInstanceLaunch, ANameHeldByAnotherUserDoesNotStopTheLaunch) {
  std::string why_not;
  auto user = orv::test::ThrowawayUser::make(why_not);
  if (!user) GTEST_SKIP() << why_not;
  // Without a private runtime folder there is no other way to reach an instance.
  orv::test::ScopedEnv no_runtime_folder("XDG_RUNTIME_DIR", nullptr);
  for (ForeignHolder kind : {ForeignHolder::FullQueue, ForeignHolder::Listening}) {
    const std::string identifier = orv::test::unique_instance_identifier("foreign");
    const char* what = kind == ForeignHolder::FullQueue ? "full queue" : "listening";
    ForeignProcess holder(*user, our_name(identifier), kind);
    ASSERT_TRUE(holder.ready()) << what << ": the other user could not take the name";
    BackgroundLaunch launch(identifier, {"/p", "mirvane://open/private"});
    const auto role = launch.role();
    const long sent_to_them = holder.finish();  // also frees a launch still waiting
    launch.join();
    ASSERT_TRUE(role) << what << ": the launch was still waiting on the other user's socket";
    EXPECT_EQ(*role, InstanceRole::Standalone) << what;
    EXPECT_EQ(sent_to_them, 0) << what;
  }
}

// Our own user's process that holds the name but never takes the hand-over
// (a hung instance): the launch gives up within its limit.
TEST(SingleInstanceLaunch, AnInstanceThatDoesNotTakeTheHandOverDoesNotStopTheLaunch) {
  struct Case {
    const char* what;
    bool full_queue;
    std::vector<std::string> arguments;
  };
  // More than a socket's buffer holds: the send itself has to wait.
  const std::string long_argument(1'500'000, 'a');
  const std::vector<Case> cases = {
      {"never accepts, queue full", true, {"/p", "mirvane://open/x"}},
      {"never reads a long message", false, {"/p", long_argument}},
  };
  orv::test::ScopedEnv no_runtime_folder("XDG_RUNTIME_DIR", nullptr);
  for (const auto& c : cases) {
    const std::string identifier = orv::test::unique_instance_identifier("hung");
    std::vector<int> fillers;
    const int holder = c.full_queue ? listen_with_a_full_queue(our_name(identifier), fillers)
                                    : listen_without_accepting(our_name(identifier));
    ASSERT_GE(holder, 0) << c.what;
    BackgroundLaunch launch(identifier, c.arguments);
    const auto role = launch.role();
    ::close(holder);  // frees a launch still waiting
    for (int fd : fillers) ::close(fd);
    launch.join();
    ASSERT_TRUE(role) << c.what << ": the launch was still waiting";
    EXPECT_EQ(*role, InstanceRole::Standalone) << c.what;
  }
}

// Another user squats the abstract name: with a private runtime folder the
// first launch still becomes the instance, on a path socket there, and the
// next launch (a deep link) is handed over to it instead of opening a second
// window. The socket goes with the instance.
TEST(SingleInstanceLaunch, ANameHeldByAnotherUserStillGivesOneInstance) {
  std::string why_not;
  auto user = orv::test::ThrowawayUser::make(why_not);
  if (!user) GTEST_SKIP() << why_not;
  for (ForeignHolder kind : {ForeignHolder::FullQueue, ForeignHolder::Listening}) {
    const char* what = kind == ForeignHolder::FullQueue ? "full queue" : "listening";
    RuntimeFolder runtime;
    ::chmod(runtime.path.c_str(), 0700);
    orv::test::ScopedEnv in_runtime("XDG_RUNTIME_DIR", runtime.path.c_str());
    const std::string identifier = orv::test::unique_instance_identifier("squatted");
    ForeignProcess holder(*user, our_name(identifier), kind);
    ASSERT_TRUE(holder.ready()) << what << ": the other user could not take the name";

    FakeShell running_shell, second_shell;
    orv::test::ReceivedLaunches received;
    auto running = orv::platform::acquire_single_instance(running_shell, identifier, {"/p"}, received.handler());
    ASSERT_TRUE(running) << running.error();
    ASSERT_EQ(running->role, InstanceRole::Primary) << what;
    const std::string socket = runtime.path + "/" + our_name(identifier) + ".sock";
    EXPECT_TRUE(std::filesystem::exists(socket)) << what;

    auto second = orv::platform::acquire_single_instance(second_shell, identifier, {"/p", "mirvane://open/x|y"},
                                                         [](orv::platform::Shell&, auto&, auto&) {});
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->role, InstanceRole::HandedOver) << what;
    auto launches = received.wait_for(1);
    ASSERT_EQ(launches.size(), 1u) << what;
    EXPECT_EQ(launches[0].arguments, (std::vector<std::string>{"/p", "mirvane://open/x|y"}));
    EXPECT_EQ(holder.finish(), 0) << what << ": something was sent to the other user";

    running->listener.reset();
    EXPECT_FALSE(std::filesystem::exists(socket)) << what;
  }
}

// A path socket a crashed instance left behind does not stop the next one,
// and a runtime folder others can enter is not used.
TEST(SingleInstance, AStalePathSocketIsReplacedAndAnOpenRuntimeFolderIsNotUsed) {
  RuntimeFolder runtime;
  ::chmod(runtime.path.c_str(), 0700);
  orv::test::ScopedEnv in_runtime("XDG_RUNTIME_DIR", runtime.path.c_str());
  const std::string identifier = orv::test::unique_instance_identifier("stale");
  const std::string socket = runtime.path + "/" + our_name(identifier) + ".sock";
  {
    int stale = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);  // bound, never listened: what a crash leaves
  }
  FakeShell shell;
  orv::test::ReceivedLaunches received;
  {
    auto running = orv::platform::acquire_single_instance(shell, identifier, {"/p"}, received.handler());
    ASSERT_TRUE(running) << running.error();
    EXPECT_EQ(running->role, InstanceRole::Primary);
    // The new instance listens there now.
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
    EXPECT_EQ(::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << std::strerror(errno);
    ::close(probe);
    auto second = orv::platform::acquire_single_instance(shell, identifier, {"/p", "again"}, received.handler());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->role, InstanceRole::HandedOver);
    // The probe above counts as an (empty) hand-over of its own.
    auto launches = received.wait_for(2);
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches.back().arguments, (std::vector<std::string>{"/p", "again"}));
  }
  ::chmod(runtime.path.c_str(), 0755);
  auto open_folder = orv::platform::acquire_single_instance(shell, identifier, {"/p"}, received.handler());
  ASSERT_TRUE(open_folder);
  EXPECT_EQ(open_folder->role, InstanceRole::Primary);
  EXPECT_FALSE(std::filesystem::exists(socket));
}

// --- Many slow peers at once -------------------------------------------------

void raise_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// Hundreds of peers of our own user that trickle a byte at a time and never
// finish: a real launch is handed over all the same.
TEST(SingleInstance, AHandOverArrivesWhileHundredsOfPeersTrickle) {
  raise_file_limit();
  const std::string identifier = orv::test::unique_instance_identifier("crowd");
  FakeShell running_shell;
  orv::test::ReceivedLaunches received;
  auto running = orv::platform::acquire_single_instance(running_shell, identifier, {"/p"}, received.handler());
  ASSERT_TRUE(running);

  socklen_t length = 0;
  const sockaddr_un address = abstract_address(our_name(identifier), length);
  std::vector<int> tricklers;
  struct CloseAll {
    std::vector<int>& fds;
    ~CloseAll() {
      for (int fd : fds) ::close(fd);
    }
  } close_tricklers{tricklers};
  for (int i = 0; i < 300; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    tricklers.push_back(fd);
    timeval limit{5, 0};  // a full queue means the instance has stopped taking connections
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), length), 0)
        << "connection " << i << " found the instance's queue full: " << std::strerror(errno);
    ASSERT_EQ(::send(fd, "/", 1, MSG_NOSIGNAL), 1);
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop) {
      for (int fd : tricklers) (void)::send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the pace of a slow peer
    }
  });
  BackgroundLaunch real(identifier, {"/p", "real"});
  const auto role = real.role();
  const auto launches = received.wait_for(1);
  stop = true;
  trickle.join();
  real.join();
  ASSERT_TRUE(role) << "the launch was still waiting";
  EXPECT_EQ(*role, InstanceRole::HandedOver);
  ASSERT_FALSE(launches.empty());
  EXPECT_EQ(launches[0].arguments, (std::vector<std::string>{"/p", "real"}));
}

}  // namespace
