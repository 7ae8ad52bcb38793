// The Windows update: a copy installed by the real setup script (around a
// stand-in program of each version, built into update-tests/) is updated by
// the helper process, which plays the running program through the updater
// service against a feed of this test; the setup it starts waits for it to
// end, replaces the program and starts the new one.
#include <gtest/gtest.h>
#include <httplib.h>
#include <shlobj.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/update_install.hpp"
#include "updater/test_signer.hpp"
#include "win32/win32_test_support.hpp"
#include "test_paths.hpp"

namespace {

using orv::Json;
using namespace orv::platform;
using orv::test::base64;
using orv::test::quote;
namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

fs::path update_tests_folder() { return fs::path(std::string("Z:") + orv::test::binary_dir() + "/update-tests").make_preferred(); }

// Runs `command` and gives its exit code, or nothing when it did not end in time.
std::optional<DWORD> run(std::wstring command, std::string* output = nullptr, DWORD timeout_ms = 60000) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (output && !::CreatePipe(&read_end, &write_end, &inherit, 0)) return std::nullopt;
  if (read_end) ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (output) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
  }
  PROCESS_INFORMATION process{};
  const bool started =
      ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, output != nullptr, 0, nullptr, nullptr, &startup, &process);
  if (write_end) ::CloseHandle(write_end);
  if (!started) {
    if (read_end) ::CloseHandle(read_end);
    return std::nullopt;
  }
  if (output) {
    char buffer[256];
    DWORD got = 0;
    while (::ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) output->append(buffer, got);
    ::CloseHandle(read_end);
  }
  std::optional<DWORD> code;
  if (::WaitForSingleObject(process.hProcess, timeout_ms) == WAIT_OBJECT_0) {
    DWORD exit_code = 0;
    ::GetExitCodeProcess(process.hProcess, &exit_code);
    code = exit_code;
  } else {
    ::TerminateProcess(process.hProcess, 99);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return code;
}

// What `executable --version` prints, trimmed.
std::string reported_version(const fs::path& executable) {
  std::string output;
  if (run(quote(executable.wstring()) + L" --version", &output) != DWORD{0}) return "(did not run)";
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

std::string manifest_version(const fs::path& folder) {
  Json manifest = Json::parse(read_file(folder / "release.json"), nullptr, false);
  return manifest.is_object() && manifest.contains("version") ? manifest["version"].get<std::string>() : "(none)";
}

// Waits (bounded) for `path` to exist.
bool appears(const fs::path& path, std::chrono::seconds bound = std::chrono::seconds(120)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::error_code error;
  while (!fs::exists(path, error)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// What both installs of a test write outside their folder.
void remove_setup_traces() {
  for (const wchar_t* key : {L"Software\\Classes\\mirvane", L"Software\\com.quillfen.mirvane",
                             L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\com.quillfen.mirvane"})
    ::RegDeleteTreeW(HKEY_CURRENT_USER, key);
  PWSTR programs = nullptr;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Programs, 0, nullptr, &programs))) {
    std::error_code error;
    fs::remove(fs::path(programs) / L"Orvesta.lnk", error);
  }
  ::CoTaskMemFree(programs);
}

class WindowsUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    remove_setup_traces();
    port = server.bind_to_any_port("127.0.0.1");
    server_thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    server.Get(R"(/feed/([^/]+)/([^/]+)/([^/]+))", [this](const httplib::Request& request, httplib::Response& res) {
      std::lock_guard lock(mutex);
      EXPECT_EQ(request.matches[1], "windows");
      EXPECT_EQ(request.matches[2], "x86_64");
      EXPECT_EQ(request.matches[3], "1.1.0");
      res.set_content(feed, "application/json");
    });
    server.Get("/setup.exe", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      ++package_requests;
      res.set_content(package, "application/octet-stream");
    });

    root = orv::test::fresh_folder("update");
    // The setup's /D= takes the folder unquoted; user folders often hold Turkish letters.
    folder = root / L"Kurulu Orvesta \u015f\u011f\u0130";
    executable = folder / L"orvesta.exe";
    const auto installed = run(quote((update_tests_folder() / L"orvesta-1.1.0-setup.exe").wstring()) + L" /S /D=" +
                               folder.wstring());
    ASSERT_EQ(installed, DWORD{0}) << "the 1.1.0 setup did not install";
  }

  void TearDown() override {
    server.stop();
    server_thread.join();
    remove_setup_traces();
    // A setup that started the new program may take a moment to end.
    std::error_code error;
    for (int attempt = 0; attempt < 100; ++attempt) {
      fs::remove_all(root, error);
      if (!error) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  void offer(const std::string& version, std::string bytes, const std::string& signed_bytes) {
    std::lock_guard lock(mutex);
    package = std::move(bytes);
    feed = Json{{"version", version},
                {"notes", "Windows kurulumu"},
                {"url", origin() + "/setup.exe"},
                {"signature", base64(key.signature_file(signed_bytes))}}
               .dump();
  }

  // One update run by the helper, as the program at `program` would run it.
  Json update_from(const fs::path& program) {
    const fs::path result = root / L"result.json";
    fs::remove(result);
    const std::string feed_url = origin() + "/feed/{{target}}/{{arch}}/{{current_version}}";
    const std::string public_key = key.public_key_setting();
    // Both are ASCII: the URL and base64.
    auto finished = orv::test::run_helper({L"update", program.wstring(), std::wstring(feed_url.begin(), feed_url.end()),
                                           std::wstring(public_key.begin(), public_key.end()), result.wstring()},
                                          180000);
    EXPECT_TRUE(finished.started);
    EXPECT_EQ(finished.exit_code, 0u);
    Json answer = Json::parse(read_file(result), nullptr, false);
    EXPECT_TRUE(answer.is_object()) << read_file(result);
    return answer.is_object() ? answer : Json::object();
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }

  orv::test::TestKey key = orv::test::TestKey::generate();
  httplib::Server server;
  std::thread server_thread;
  int port = 0;
  std::mutex mutex;
  std::string feed, package;
  int package_requests = 0;
  fs::path root, folder, executable;
};

std::string setup_bytes(const std::string& name) { return read_file(update_tests_folder() / name); }

TEST_F(WindowsUpdateTest, ASignedSetupReplacesTheRunningCopyAndStartsTheNewProgram) {
  // The setup made an installed copy, and a plain silent install starts nothing.
  EXPECT_EQ(manifest_version(folder), "1.1.0");
  EXPECT_EQ(reported_version(executable), "1.1.0");
  auto copy = installed_copy_of(executable, "mirvane-desktop");
  EXPECT_TRUE(copy) << copy.error();
  EXPECT_FALSE(fs::exists(folder / L"started.log"));

  const std::string setup = setup_bytes("orvesta-1.2.0-setup.exe");
  offer("1.2.0", setup, setup);
  Json result = update_from(executable);
  ASSERT_TRUE(result["install"]["ok"].get<bool>()) << result.dump();
  EXPECT_EQ(result["exitRequested"], 0) << "the program makes way for the setup";

  // The setup waited for the helper to end, replaced the program and started the new one.
  ASSERT_TRUE(appears(folder / L"started.log")) << "the new program was not started";
  EXPECT_EQ(read_file(folder / L"started.log"), "1.2.0\n");
  EXPECT_EQ(reported_version(executable), "1.2.0");
  EXPECT_EQ(manifest_version(folder), "1.2.0");
  EXPECT_TRUE(installed_copy_of(executable, "mirvane-desktop"));
  EXPECT_FALSE(fs::exists(executable.wstring() + L".old"));
  EXPECT_EQ(package_requests, 1);
}

TEST_F(WindowsUpdateTest, ARefusedOrFailedSetupLeavesTheInstalledCopyAsItWas) {
  const std::string newer = setup_bytes("orvesta-1.2.0-setup.exe");
  struct Case {
    const char* name;
    std::string served;
    std::string signed_bytes;
    const char* message;
  } cases[] = {
      {"a signature over other bytes", newer, newer + "x", "does not match its signature"},
      {"a signed file that is no program", "MZ kurulum değil", "MZ kurulum değil", "not a Windows program"},
      {"an older signed setup offered as 1.2.0", setup_bytes("orvesta-1.1.0-setup.exe"),
       setup_bytes("orvesta-1.1.0-setup.exe"), "installs version 1.1.0, not 1.2.0"},
      {"a setup that gives up at once", setup_bytes("failing-setup.exe"), setup_bytes("failing-setup.exe"),
       "exit code 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    offer("1.2.0", c.served, c.signed_bytes);
    Json result = update_from(executable);
    ASSERT_TRUE(result["check"]["ok"].get<bool>()) << result.dump();
    ASSERT_FALSE(result["install"]["ok"].get<bool>()) << result.dump();
    EXPECT_NE(result["install"]["value"].get<std::string>().find(c.message), std::string::npos) << result.dump();
    EXPECT_TRUE(result["exitRequested"].is_null()) << "a failed install keeps the program running";
    EXPECT_EQ(reported_version(executable), "1.1.0");
    EXPECT_EQ(manifest_version(folder), "1.1.0");
    EXPECT_FALSE(fs::exists(folder / L"started.log"));
    // Nothing unverified is kept where it could be run later.
    for (const auto& entry : fs::directory_iterator(folder / L"updates"))
      EXPECT_NE(entry.path().extension(), L".part") << entry.path().string();
  }
}

TEST_F(WindowsUpdateTest, ASetupThatCannotReplaceTheProgramStartsTheOldOneAgainAndSaysSo) {
  // Something holds the program so that it cannot be moved aside (the setup
  // retries for half a minute).
  HANDLE held = ::CreateFileW(executable.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const auto code = run(quote((update_tests_folder() / L"orvesta-1.2.0-setup.exe").wstring()) + L" /S /RUN /D=" +
                            folder.wstring(),
                        nullptr, 180000);
  ::CloseHandle(held);
  EXPECT_EQ(code, DWORD{3});
  EXPECT_EQ(reported_version(executable), "1.1.0");
  EXPECT_EQ(manifest_version(folder), "1.1.0");
  ASSERT_TRUE(appears(folder / L"started.log")) << "the old program was not started again";
  EXPECT_EQ(read_file(folder / L"started.log"), "1.1.0\n");
}

TEST_F(WindowsUpdateTest, ACopyTheSetupDidNotInstallRefusesBeforeDownloading) {
  const fs::path portable = root / L"portable" / L"orvesta.exe";
  fs::create_directories(portable.parent_path());
  fs::copy_file(executable, portable);
  const std::string setup = setup_bytes("orvesta-1.2.0-setup.exe");
  offer("1.2.0", setup, setup);
  Json result = update_from(portable);
  ASSERT_TRUE(result["check"]["ok"].get<bool>()) << result.dump();
  ASSERT_FALSE(result["install"]["ok"].get<bool>()) << result.dump();
  EXPECT_NE(result["install"]["value"].get<std::string>().find("was not installed by its setup and cannot update itself"),
            std::string::npos)
      << result.dump();
  EXPECT_TRUE(result["exitRequested"].is_null());
  EXPECT_EQ(package_requests, 0);
  EXPECT_FALSE(fs::exists(portable.parent_path() / L"updates"));
  EXPECT_EQ(reported_version(executable), "1.1.0");
}

TEST(WindowsInstalledCopy, IsTheFolderWhoseManifestNamesTheProgramAndItsExecutable) {
  const fs::path folder = orv::test::fresh_folder("installed-copy");
  write_file(folder / L"orvesta.exe", "MZ");
  const std::string good =
      R"({"name": "mirvane-desktop", "version": "1.1.0", "target": "windows", "arch": "x86_64", "executable": "orvesta.exe"})";
  struct Case {
    const char* name;
    std::optional<std::string> manifest;
    const wchar_t* executable;
    bool installed;
  } cases[] = {
      {"the setup's manifest", good, L"orvesta.exe", true},
      {"the executable's name in another case", good, L"ORVESTA.EXE", true},
      {"no manifest (the portable zip)", std::nullopt, L"orvesta.exe", false},
      {"another program's manifest", R"({"name": "other", "executable": "orvesta.exe"})", L"orvesta.exe", false},
      {"a manifest naming another executable", R"({"name": "mirvane-desktop", "executable": "other.exe"})",
       L"orvesta.exe", false},
      {"a damaged manifest", R"({"name": "mirvane-desktop", )", L"orvesta.exe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder / L"release.json");
    if (c.manifest) write_file(folder / L"release.json", *c.manifest);
    auto copy = installed_copy_of(folder / c.executable, "mirvane-desktop");
    EXPECT_EQ(copy.has_value(), c.installed);
    if (copy) {
      EXPECT_EQ(copy->folder, folder);
    } else {
      EXPECT_NE(copy.error().find("cannot update itself"), std::string::npos) << copy.error();
    }
  }
  fs::remove_all(folder);
}

TEST(WindowsInstalledCopy, TheNextStartRemovesDownloadedSetupsAndTheReplacedProgram) {
  const fs::path folder = orv::test::fresh_folder("leftovers");
  write_file(folder / L"orvesta.exe", "MZ new");
  write_file(folder / L"release.json", "{}");
  write_file(folder / L"orvesta.exe.old", "MZ old");
  write_file(folder / L"updates" / L"orvesta-1.2.0-setup.exe", "MZ setup");
  write_file(folder / L"updates" / L".update-1.3.0-0.part", "half");
  remove_update_leftovers(InstalledCopy{folder, folder / L"orvesta.exe"});
  EXPECT_FALSE(fs::exists(folder / L"updates"));
  EXPECT_FALSE(fs::exists(folder / L"orvesta.exe.old"));
  EXPECT_EQ(read_file(folder / L"orvesta.exe"), "MZ new");
  EXPECT_TRUE(fs::exists(folder / L"release.json"));
  fs::remove_all(folder);
}

}  // namespace
