// The real Secret Service store. Needs a session bus with an unlocked
// keyring, e.g.:
//   dbus-run-session -- sh -c 'printf %s ci-password |
//     gnome-keyring-daemon --unlock --components=secrets >/dev/null; test_credentials'
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/credentials.hpp"
#include "platform/fake/fake_shell.hpp"
#include "session/session.hpp"
#include "session/token_store.hpp"

namespace {

using orv::platform::CredentialErrorKind;
using orv::session::delete_token;
using orv::session::read_token;
using orv::session::store_token;

// Skips without a session bus, then probes the real store with a two-byte write under this run's
// service name. A failed write means the keyring is missing or locked, so the store is dropped and
// the test skipped. TearDown removes both token entries and ignores errors; it does nothing when
// SetUp kept no store.
class SecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) GTEST_SKIP() << "no D-Bus session bus (run inside dbus-run-session with gnome-keyring)";
    store = orv::platform::make_credential_store();
    // A keyring that is missing, or locked behind a prompt nobody can answer,
    // cannot take a write.
    auto probe = store->write(service, "probe", {0x70, 0x00});
    if (!probe) {
      store.reset();
      GTEST_SKIP() << "no usable Secret Service: " << probe.error().message;
    }
    (void)store->remove(service, "probe");
  }
  void TearDown() override {
    if (!store) return;
    (void)store->remove(service, "auth_token");
    (void)store->remove(service, "refresh_token");
  }

  // A service name of its own, so parallel runs never share entries.
  std::string service = "com.quillfen.mirvane.test-" + std::to_string(std::random_device()());
  std::unique_ptr<orv::platform::CredentialStore> store;
};

TEST_F(SecretServiceTest, TokensRoundTripAndDeleteThroughTheRealStore) {
  // 1280 characters must be accepted, while the 1281 characters tried below must be refused.
  const std::string token = "tok-" + std::string(1276, 'x');  // 1280 characters
  ASSERT_TRUE(store_token(store.get(), service, "auth_token", token));
  EXPECT_EQ(read_token(store.get(), service, "auth_token"), token);

  // The entry holds the UTF-16LE blob, and it is replaced in place.
  ASSERT_TRUE(store_token(store.get(), service, "auth_token", "şğ"));
  // store->read skips the token layer to expose the raw bytes of the entry.
  auto blob = store->read(service, "auth_token");
  ASSERT_TRUE(blob);
  // Two characters become four bytes, two per UTF-16 code unit, and they replace the much longer
  // earlier value.
  EXPECT_EQ(*blob, (std::vector<uint8_t>{0x5F, 0x01, 0x1F, 0x01}));

  auto too_long = store_token(store.get(), service, "auth_token", std::string(1281, 'x'));
  ASSERT_FALSE(too_long);
  // A refused token carries the prefix added by store_token, and the value stored before it must
  // survive unchanged.
  EXPECT_TRUE(too_long.error().starts_with("Token kaydedilemedi: "));
  EXPECT_EQ(read_token(store.get(), service, "auth_token"), "şğ");

  // Entries are told apart by user name.
  EXPECT_EQ(read_token(store.get(), service, "refresh_token"), std::nullopt);
  ASSERT_TRUE(delete_token(store.get(), service, "auth_token"));
  EXPECT_EQ(read_token(store.get(), service, "auth_token"), std::nullopt);
  // At the store level a missing entry is NotFound, yet delete_token treats it as success, so
  // deleting twice does no harm.
  auto missing = store->remove(service, "auth_token");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, CredentialErrorKind::NotFound);
  EXPECT_TRUE(delete_token(store.get(), service, "auth_token"));
}

TEST_F(SecretServiceTest, SessionStartsAndEndsOnTheRealStore) {
  orv::platform::AppContext context;
  // The identity carries this run's service name, which keeps the session's entries apart from any
  // other run.
  context.identity = {"Orvesta", "1.1.0", service};
  orv::platform::FakeShell shell(context);
  // The shell only borrows the store; the fixture's unique_ptr keeps ownership until the test
  // ends.
  shell.services().credentials = store.get();
  ASSERT_TRUE(orv::session::start_session(shell, {"access-token-of-21-chr", "refresh", 60}));
  EXPECT_EQ(orv::session::get_auth_token(shell), "access-token-of-21-chr");
  EXPECT_EQ(orv::session::get_refresh_token(shell), "refresh");
  orv::session::end_session(shell);
  EXPECT_EQ(orv::session::get_auth_token(shell), std::nullopt);
  EXPECT_EQ(orv::session::get_refresh_token(shell), std::nullopt);
}


// --- A keyring that can be started but never answers -------------------------

namespace never_answering {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Environment variable whose presence marks the re-executed child; without it the child case
// skips.
constexpr const char* kChildMarker = "ORV_TEST_NEVER_ANSWERING_STORE";

// Writes the text, then sets permissions (owner read and write by default). The activation script
// needs owner_all so the bus can execute it.
void write_text(const fs::path& path, const std::string& text, fs::perms perms = fs::perms::owner_read |
                                                                                   fs::perms::owner_write) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

// Waits for `pid` to end until `until`; its wait status, or nothing.
std::optional<int> wait_until(pid_t pid, Clock::time_point until) {
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    if (Clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Runs the program at an absolute path (posix_spawn does not search PATH) with exactly the given
// environment, appending stdout and stderr to output; returns -1 if the spawn fails. The
// const_cast only satisfies posix_spawn's char* array type, and the strings outlive the call.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const fs::path& output) {
  std::vector<char*> argv, envp;
  for (const auto& each : arguments) argv.push_back(const_cast<char*>(each.c_str()));
  argv.push_back(nullptr);
  for (const auto& each : environment) envp.push_back(const_cast<char*>(each.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // stderr is duplicated from the stdout just opened, so the open action has to come first.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A session bus of its own whose Secret Service is activatable, but the
// program it starts never takes the name. Everything it started is ended when
// it goes, the test failing or not.
struct NeverAnsweringBus {
  // mkdtemp makes a private folder. The script appends its own pid to pids and then execs sleep,
  // which keeps that pid, so the recorded pid is the sleeping process. The service file makes the
  // script the activation target for the secrets name. The config listens on a socket inside the
  // folder and permits everything. The constructor then waits up to 10 s for that socket to
  // appear.
  NeverAnsweringBus() {
    char pattern[] = "/tmp/orv-never-answers.XXXXXX";
    folder = ::mkdtemp(pattern);
    fs::create_directories(folder / "services");
    write_text(folder / "never-answers",
               "#!/bin/sh\necho $$ >> '" + (folder / "pids").string() + "'\nexec sleep 30\n",
               fs::perms::owner_all);
    write_text(folder / "services/org.freedesktop.secrets.service",
               "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=" + (folder / "never-answers").string() + "\n");
    write_text(folder / "bus.conf",
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type>\n"
               "<listen>unix:path=" + (folder / "bus").string() + "</listen>\n"
               "<servicedir>" + (folder / "services").string() + "</servicedir>\n"
               "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/><allow user=\"*\"/></policy>\n"
               "</busconfig>\n");
    // With --nofork the daemon stays the spawned process, so the destructor can kill and reap it
    // directly.
    daemon = spawn({"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + (folder / "bus.conf").string()},
                   {"PATH=/usr/bin:/bin"}, folder / "daemon.log");
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (daemon > 0 && !fs::exists(folder / "bus") && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Killing the daemon does not end the processes it activated, so each pid the script recorded is
  // killed separately before the folder is removed.
  ~NeverAnsweringBus() {
    if (daemon > 0) {
      ::kill(daemon, SIGKILL);
      ::waitpid(daemon, nullptr, 0);
    }
    std::ifstream pids(folder / "pids");
    for (pid_t pid; pids >> pid;) ::kill(pid, SIGKILL);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  // Ready only when the daemon was spawned and its socket file exists.
  bool ready() const { return daemon > 0 && fs::exists(folder / "bus"); }
  std::string address() const { return "unix:path=" + (folder / "bus").string(); }

  fs::path folder;
  pid_t daemon = -1;
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace never_answering

// The process keeps one session bus connection for its life, so the calls
// run in a child started on the never-answering bus; the child is the case
// below, which does nothing in an ordinary run.
TEST(SecretServiceThatNeverComesUp, EveryCallEndsAtTheLimitWithTheStoresMessage) {
  using namespace never_answering;
  NeverAnsweringBus bus;
  ASSERT_TRUE(bus.ready()) << read_text(bus.folder / "daemon.log");
  std::vector<std::string> environment = {std::string(kChildMarker) + "=1",
                                          "DBUS_SESSION_BUS_ADDRESS=" + bus.address()};
  // Copies the parent's environment except gtest variables and any bus address. Parent gtest
  // settings therefore do not reach the child, and its only bus address is the never-answering
  // one.
  for (char** each = environ; *each; ++each) {
    const std::string_view variable = *each;
    if (variable.starts_with("GTEST_") || variable.starts_with("DBUS_SESSION_BUS_ADDRESS=")) continue;
    environment.emplace_back(variable);
  }
  const fs::path output = bus.folder / "child.log";
  // Re-runs this same binary via /proc/self/exe, filtered to the child case alone.
  const pid_t child = spawn({fs::read_symlink("/proc/self/exe").string(),
                             "--gtest_filter=SecretServiceThatNeverComesUpChild.*"},
                            environment, output);
  ASSERT_GT(child, 0);
  // Three calls of a 1 s limit each; the bus's own limit would be 25 s a call.
  auto status = wait_until(child, Clock::now() + std::chrono::seconds(40));
  // A child still running at 40 s is killed and reaped before the assertion reports, so no process
  // is left behind.
  if (!status) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  ASSERT_TRUE(status) << "the calls were still waiting after 40 s\n" << read_text(output);
  const std::string log = read_text(output);
  // Exit status 0 together with the passed line shows that the child case ran to completion.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << log;
  EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
  // The bus did start the program each call waited on.
  EXPECT_FALSE(read_text(bus.folder / "pids").empty()) << read_text(bus.folder / "daemon.log");
}

// Runs only in the re-executed child, with a store limited to 1 s. Reading, storing and deleting
// must each fail with NoAnswer or the store's message, and each must end quickly. store_token and
// delete_token put their own prefix before that message.
TEST(SecretServiceThatNeverComesUpChild, CallsOnTheBusOfTheCaseAbove) {
  if (!std::getenv(never_answering::kChildMarker)) GTEST_SKIP() << "runs only in the child of the case above";
  using Clock = std::chrono::steady_clock;
  auto store = orv::platform::make_credential_store(std::chrono::seconds(1));
  const std::string expected = "the Secret Service did not answer within 1 s";
  const std::string service = "com.quillfen.mirvane.test";
  // Eight seconds leaves room above the 1 s limit for activation and scheduling, while staying
  // well below the bus's own timeout.
  const auto bounded = [](Clock::time_point started) { return Clock::now() - started < std::chrono::seconds(8); };

  auto started = Clock::now();
  auto read = store->read(service, "auth_token");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, CredentialErrorKind::NoAnswer);
  EXPECT_EQ(read.error().message, expected);
  EXPECT_TRUE(bounded(started));

  started = Clock::now();
  auto stored = store_token(store.get(), service, "auth_token", "access-token-of-21-chr");
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), "Keychain erişilemedi: " + expected);
  EXPECT_TRUE(bounded(started));

  started = Clock::now();
  auto removed = delete_token(store.get(), service, "auth_token");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), "Keychain erişilemedi: " + expected);
  EXPECT_TRUE(bounded(started));
}

}  // namespace
