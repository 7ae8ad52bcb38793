/*
 * Tests the Linux update installer on real folders under the test temp directory. Each test
 * installs a copy of version 1.1.0: a release.json manifest and a shell script that prints its
 * version for --version. Archives are built with python3 so that they can hold links and escaping
 * paths. installed_copy_of must accept the copy before make_update_installer can act on it, and
 * install then unpacks, checks and swaps the new copy in. The tests require the old copy to stay
 * in place and runnable whenever an install fails at any point.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/update_install.hpp"

namespace {

using orv::Json;
using orv::Status;
using namespace orv::platform;
namespace fs = std::filesystem;

// Reads the whole file as bytes; a missing file gives an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates parent folders first and sets the mode after writing, so a later call can make the file
// executable or take that right away.
void write_file(const fs::path& path, const std::string& text, fs::perms perms = fs::perms::owner_read |
                                                                                   fs::perms::owner_write) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

// Owner read, write and execute, plus group read and execute: enough for run_version to start the
// script.
const fs::perms kExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;

// A stand-in program: answers --version like the real one.
std::string program(const std::string& version) {
  return "#!/bin/sh\nif [ \"$1\" = --version ]; then echo " + version + "; fi\n";
}

// The fields an install checks against its settings and the archive: program name, version,
// target, processor and executable name.
Json manifest(const std::string& version) {
  return Json{{"name", "mirvane-desktop"},
              {"version", version},
              {"target", "linux"},
              {"arch", "x86_64"},
              {"executable", "orvesta"}};
}

// What the program prints for --version, run from its folder.
std::string run_version(const fs::path& executable) {
  // The path is single-quoted for the shell and stderr is discarded. A script that cannot run
  // therefore yields an empty or different string, not the version.
  FILE* pipe = ::popen(("'" + executable.string() + "' --version 2>/dev/null").c_str(), "r");
  if (!pipe) return "";
  char buffer[128] = {};
  std::string out;
  while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  ::pclose(pipe);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Builds a .tar.gz whose entries are (name, kind, text, mode); python's
// tarfile writes the odd entries (links, "..") a release tool never would.
struct Entry {
  std::string name;
  // For a symlink, text is the link target; for a file, its content.
  std::string kind = "file";  // "file", "dir" or "symlink" (text is the target)
  std::string text;
  int mode = 0644;
};

// Writes the entries as JSON and a python script beside the archive, then runs /usr/bin/python3 on
// them. ASSERT_EQ inside this void helper only returns from the helper, so the calling test goes
// on even when the archive was not built.
void make_archive(const fs::path& archive, const std::vector<Entry>& entries) {
  Json list = Json::array();
  for (const auto& e : entries) list.push_back({e.name, e.kind, e.text, e.mode});
  const fs::path spec = archive.string() + ".json";
  write_file(spec, list.dump());
  const std::string script =
      "import io,json,sys,tarfile\n"
      "entries=json.load(open(sys.argv[1]))\n"
      "with tarfile.open(sys.argv[2],'w:gz') as t:\n"
      "  for name,kind,text,mode in entries:\n"
      "    i=tarfile.TarInfo(name); i.mode=mode\n"
      "    if kind=='dir': i.type=tarfile.DIRTYPE; t.addfile(i)\n"
      "    elif kind=='symlink': i.type=tarfile.SYMTYPE; i.linkname=text; t.addfile(i)\n"
      "    else: data=text.encode(); i.size=len(data); t.addfile(i,io.BytesIO(data))\n";
  const fs::path script_file = archive.string() + ".py";
  write_file(script_file, script);
  const std::string command = "/usr/bin/python3 '" + script_file.string() + "' '" + spec.string() + "' '" +
                              archive.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Index 0 is the manifest and index 1 the executable, which later cases replace by index.
std::vector<Entry> release_entries(const std::string& version) {
  return {{"release.json", "file", manifest(version).dump()},
          {"orvesta", "file", program(version), 0755},
          {"share/applications/com.quillfen.mirvane.desktop", "file", "[Desktop Entry]\nName=Orvesta\n"},
          {"share/icons/hicolor/32x32/apps/com.quillfen.mirvane.png", "file", "png"}};
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name holds the pid and the test name, so parallel runs and tests do not share a
    // folder. It is cleared first so that leftovers from an earlier crash cannot affect the test.
    root = fs::path(testing::TempDir()) / ("install-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    app = root / "orvesta";
    write_file(app / "release.json", manifest("1.1.0").dump());
    write_file(app / "orvesta", program("1.1.0"), kExecutable);
    // The installed desktop file differs from the one in release_entries, so a test can tell old
    // from new.
    write_file(app / "share/applications/com.quillfen.mirvane.desktop", "[Desktop Entry]\nName=Eski\n");
    package = root / "package.tar.gz";
  }
  void TearDown() override { fs::remove_all(root); }

  InstallerSettings settings(std::function<Status(std::string_view)> hook = {}) {
    // Positional fields: program name, target and processor match manifest(), followed by the step
    // hook.
    return InstallerSettings{"mirvane-desktop", "linux", "x86_64", {}, std::move(hook)};
  }

  std::shared_ptr<UpdateInstaller> installer(std::function<Status(std::string_view)> hook = {}) {
    // Fails unless a release.json naming this program sits beside the executable.
    auto copy = installed_copy_of(app / "orvesta", "mirvane-desktop");
    EXPECT_TRUE(copy) << copy.error();
    return make_update_installer(std::move(copy), settings(std::move(hook)));
  }

  // The old copy is where it was, whole, and runs.
  void expect_old_copy_in_place() {
    EXPECT_EQ(run_version(app / "orvesta"), "1.1.0");
    EXPECT_EQ(read_file(app / "share/applications/com.quillfen.mirvane.desktop"), "[Desktop Entry]\nName=Eski\n");
    EXPECT_EQ(Json::parse(read_file(app / "release.json"))["version"], "1.1.0");
    // A staging folder left behind would also count as a failed cleanup.
    EXPECT_FALSE(fs::exists(root / ".orvesta.new"));
  }

  fs::path root, app, package;
};

TEST_F(InstallTest, InstallSwapsTheNewCopyInAndKeepsThePreviousUntilCleanedUp) {
  make_archive(package, release_entries("1.2.0"));
  auto updater = installer();
  Status done = updater->install(package, "1.2.0");
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(run_version(app / "orvesta"), "1.2.0");
  // The icon exists only in the new archive, so its presence shows the whole tree was swapped, not
  // only the executable.
  EXPECT_TRUE(fs::exists(app / "share/icons/hicolor/32x32/apps/com.quillfen.mirvane.png"));
  EXPECT_EQ(read_file(app / "share/applications/com.quillfen.mirvane.desktop"), "[Desktop Entry]\nName=Orvesta\n");
  // The copy that ran is kept beside it, still runnable, until the new one has started.
  EXPECT_EQ(run_version(root / ".orvesta.previous" / "orvesta"), "1.1.0");
  EXPECT_FALSE(fs::exists(root / ".orvesta.new"));

  // The download folder must sit in the same parent as the installed copy.
  auto downloads = updater->download_folder();
  ASSERT_TRUE(downloads) << downloads.error();
  EXPECT_EQ(downloads->parent_path(), root);  // beside the installed copy
  // Removes both the kept previous copy and the download folder, while leaving the new copy
  // runnable.
  remove_update_leftovers(*installed_copy_of(app / "orvesta", "mirvane-desktop"));
  EXPECT_FALSE(fs::exists(root / ".orvesta.previous"));
  EXPECT_FALSE(fs::exists(*downloads));
  EXPECT_EQ(run_version(app / "orvesta"), "1.2.0");
}

TEST_F(InstallTest, AnInstallInterruptedAtAnyStepLeavesTheOldCopyRunnable) {
  make_archive(package, release_entries("1.2.0"));
  // The hook sees each step name and returns a failure at the chosen one. reached.back() proves
  // the install stopped at that step and called no later hook.
  for (const char* interrupted : {"unpack", "check", "swap"}) {
    SCOPED_TRACE(interrupted);
    std::vector<std::string> reached;
    auto updater = installer([&](std::string_view step) -> Status {
      reached.emplace_back(step);
      if (step == interrupted) return orv::fail("interrupted");
      return {};
    });
    Status done = updater->install(package, "1.2.0");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "interrupted");
    EXPECT_EQ(reached.back(), interrupted);
    expect_old_copy_in_place();
  }
  // After all that, a whole install still works.
  Status done = installer()->install(package, "1.2.0");
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(run_version(app / "orvesta"), "1.2.0");
}

TEST_F(InstallTest, APackageThatFailsItsCheckIsNotSwappedIn) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    const char* error;
  };
  // Takes the entries by value, so each case gets its own copy of good with one entry replaced.
  auto with = [](std::vector<Entry> entries, size_t index, Entry replacement) {
    entries[index] = std::move(replacement);
    return entries;
  };
  const auto good = release_entries("1.2.0");
  Json other_name = manifest("1.2.0");
  other_name["name"] = "another-program";
  Json other_arch = manifest("1.2.0");
  other_arch["arch"] = "riscv64";
  Json nested_executable = manifest("1.2.0");
  nested_executable["executable"] = "../orvesta";
  std::vector<Entry> with_link = good;
  with_link.push_back({"share/link", "symlink", "/etc/passwd"});
  std::vector<Entry> escaping = good;
  escaping.push_back({"../escaped", "file", "x"});
  std::vector<Entry> absolute = good;
  absolute.push_back({"/tmp/absolute-from-update", "file", "x"});
  // Each error is matched as a substring of the installer's message.
  const std::vector<Case> cases = {
      {"manifest of another version", with(good, 0, {"release.json", "file", manifest("1.3.0").dump()}),
       "holds version 1.3.0, not 1.2.0"},
      {"program that reports another version", with(good, 1, {"orvesta", "file", program("1.1.9"), 0755}),
       "reports version 1.1.9"},
      {"program that does not run", with(good, 1, {"orvesta", "file", "\x7f" "ELF garbage", 0755}),
       "does not run"},
      {"program not executable", with(good, 1, {"orvesta", "file", program("1.2.0"), 0644}), "executable is missing"},
      {"no manifest", with(good, 0, {"README", "file", "x"}), "no release manifest"},
      {"another program", with(good, 0, {"release.json", "file", other_name.dump()}), "for another program"},
      {"another processor", with(good, 0, {"release.json", "file", other_arch.dump()}), "built for linux riscv64"},
      {"executable outside the folder", with(good, 0, {"release.json", "file", nested_executable.dump()}),
       "names another executable"},
      {"symbolic link", with_link, "other than files and folders"},
      {"path leaving the folder", escaping, "unsafe path"},
      {"absolute path", absolute, "unsafe path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_archive(package, c.entries);
    Status done = installer()->install(package, "1.2.0");
    ASSERT_FALSE(done) << "installed";
    EXPECT_NE(done.error().find(c.error), std::string::npos) << done.error();
    expect_old_copy_in_place();
  }
  // The escaping and absolute entries must not have been written anywhere, even though the install
  // was refused.
  EXPECT_FALSE(fs::exists(root.parent_path() / "escaped"));
  EXPECT_FALSE(fs::exists("/tmp/absolute-from-update"));

  // A plain text file is refused as an archive before any step touches the installed copy.
  write_file(package, "this is not an archive");
  Status garbage = installer()->install(package, "1.2.0");
  ASSERT_FALSE(garbage);
  EXPECT_NE(garbage.error().find("not a release archive"), std::string::npos) << garbage.error();
  expect_old_copy_in_place();
}

// Whether the process `pid` has ended (gone, or a zombie no one reaped yet).
bool process_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  // A stat file that cannot be read means the process is gone.
  if (!std::getline(stat, line)) return true;
  // The command name in parentheses may itself hold ')', so the last ')' is found. The state
  // letter is two characters after it, and 'Z' marks a zombie.
  const size_t after_name = line.rfind(')');
  return after_name != std::string::npos && after_name + 2 < line.size() && line[after_name + 2] == 'Z';
}

// A new program that answers --version but does not end would hold the
// install forever: the check has one limit, past which the program and what
// it started are stopped, the update refused and the staging folder removed.
TEST_F(InstallTest, ANewProgramThatDoesNotEndIsStoppedAtTheCheckDeadline) {
  const fs::path pids = root / "pids";
  // Each stand-in process records its pid, so the test can check it ended
  // (and end it itself should the install not).
  const std::string record = "echo $$ >> '" + pids.string() + "'; ";
  struct Case {
    const char* name;
    std::string script;
  };
  const Case cases[] = {
      {"closes standard output and runs on", "#!/bin/sh\n" + record + "echo 1.2.0\nexec >&-\nexec sleep 600\n"},
      {"keeps standard output open", "#!/bin/sh\n" + record + "echo 1.2.0\nexec sleep 600\n"},
      {"leaves a background process holding it",
       "#!/bin/sh\necho 1.2.0\nsh -c \"" + record + "exec sleep 600\" &\nexit 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(pids);
    auto entries = release_entries("1.2.0");
    // Only the executable differs; the manifest still says 1.2.0.
    entries[1] = {"orvesta", "file", c.script, 0755};
    make_archive(package, entries);
    auto copy = installed_copy_of(app / "orvesta", "mirvane-desktop");
    ASSERT_TRUE(copy) << copy.error();
    InstallerSettings quick = settings();
    // A short limit keeps each case within seconds; the 20 s wait below only bounds a hung
    // install.
    quick.version_check_limit = std::chrono::milliseconds(500);
    auto updater = make_update_installer(std::move(copy), std::move(quick));
    // Runs install on another thread so that a hang cannot block the test, which then waits at
    // most 20 s.
    auto done = std::async(std::launch::async, [&] { return updater->install(package, "1.2.0"); });
    const bool finished = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;

    std::vector<pid_t> started;
    {
      std::ifstream in(pids);
      for (pid_t pid; in >> pid;) started.push_back(pid);
    }
    // Exactly one pid per case: the new program was started once.
    EXPECT_EQ(started.size(), 1u);
    // Bounded: a process still there after a few seconds was not stopped.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (pid_t pid : started) {
      while (!process_ended(pid) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_TRUE(process_ended(pid)) << "the stand-in " << pid << " still runs";
      ::kill(pid, SIGKILL);  // frees an install still waiting on it
    }
    // Waits for the install to return, after the kill above if need be.
    const Status result = done.get();
    EXPECT_TRUE(finished) << "the install was still waiting after 20 s";
    ASSERT_FALSE(result) << "installed";
    EXPECT_EQ(result.error(), "the new program did not answer in time");
    expect_old_copy_in_place();
  }
}

// No release.json lies beside this executable, so it is not accepted as an installed copy.
TEST_F(InstallTest, AProgramOutsideAnInstalledCopyNeverUpdatesItself) {
  const fs::path loose = root / "build" / "orvesta";
  write_file(loose, program("1.1.0"), kExecutable);
  auto copy = installed_copy_of(loose, "mirvane-desktop");
  ASSERT_FALSE(copy);
  EXPECT_NE(copy.error().find("was not installed from a release archive"), std::string::npos) << copy.error();
  // An installer built from the failed result must refuse both download_folder and install, and
  // leave the loose file unchanged.
  auto updater = make_update_installer(copy, settings());
  EXPECT_FALSE(updater->download_folder());
  make_archive(package, release_entries("1.2.0"));
  EXPECT_FALSE(updater->install(package, "1.2.0"));
  EXPECT_EQ(read_file(loose), program("1.1.0"));
  // A manifest of another program does not make a copy either.
  Json other = manifest("1.1.0");
  other["name"] = "another-program";
  write_file(loose.parent_path() / "release.json", other.dump());
  EXPECT_FALSE(installed_copy_of(loose, "mirvane-desktop"));
}

}  // namespace
