// The installer under the updater service (platform/updater.hpp): where the
// running program is installed, how a verified package replaces it, and how the
// new program is started.
//
// An installed copy is a folder holding the program's release manifest
// ("release.json": name, version, target, arch, executable) beside the
// executable; only such a copy updates itself, so a program run from a build
// tree is never touched. An install unpacks the package into a folder beside
// the copy, checks it (manifest, executable, the executable's own report of
// its version) and swaps it in with one atomic rename. The previous copy is
// kept beside the new one until the new program has started.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/core_types.hpp"

namespace orv::platform {

class Shell;

// The platform's part: where a download may go, and how a verified package
// replaces the installed program.
class UpdateInstaller {
 public:
  virtual ~UpdateInstaller() = default;
  // A folder beside the installed copy, on the same file system.
  virtual Result<std::filesystem::path> download_folder() = 0;
  // Replaces the installed program with the package's; the running one stays
  // installed and working when this fails.
  virtual Status install(const std::filesystem::path& package, const std::string& version) = 0;
  // Starts the installed program and ends this process; answers only on failure.
  virtual Status restart() = 0;
  // Called once the page has been told that an install succeeded. Where the
  // install is finished by a program of its own after this one ends (the
  // Windows setup), this is where the running program makes way for it.
  virtual void after_install_answered(Shell&) {}
};

inline constexpr const char* kReleaseManifest = "release.json";

struct InstalledCopy {
  std::filesystem::path folder;
  std::filesystem::path executable;  // inside `folder`
};

struct InstallerSettings {
  std::string package_name;  // the manifest's "name"
  std::string target;        // the manifest's "target"
  std::string arch;          // the manifest's "arch"
  // What the program was started with, program path left out; a restart passes them on.
  std::vector<std::string> arguments;
  // Called before each step ("unpack", "check", "swap"); a failure stops the
  // install there. Tests interrupt installs through it.
  std::function<Status(std::string_view step)> before_step;
  // The whole check of the new program (`--version` answered, the program
  // ended) must fit in this; past it the program and whatever it started are
  // stopped and the update is refused.
  std::chrono::milliseconds version_check_limit{std::chrono::seconds(20)};
};

// The release manifest `file` as a JSON object, read as all outside JSON is;
// nothing when it is missing, unreadable, too large or not such an object.
std::optional<Json> read_release_manifest(const std::filesystem::path& file);
// The same for the manifest's text.
std::optional<Json> parse_release_manifest(std::string_view text);
// A string member of the manifest, or the empty text.
std::string manifest_text(const Json& manifest, const char* key);

// This build's target operating system and processor, as the feed names them.
std::string update_target();
std::string update_arch();

// The copy that `executable` belongs to: its folder, when that holds the
// release manifest of `package_name`.
Result<InstalledCopy> installed_copy_of(const std::filesystem::path& executable, std::string_view package_name);
// The running program's executable.
Result<std::filesystem::path> running_executable();

// The installer for `copy`; when the program is not an installed copy
// (`copy` holds the reason), every download and install fails with it, and a
// restart starts the running executable again.
std::shared_ptr<UpdateInstaller> make_update_installer(Result<InstalledCopy> copy, InstallerSettings settings);

// Removes what an earlier update left beside `copy`: the previous copy, an
// unfinished unpack, unfinished downloads. Called once the program runs.
void remove_update_leftovers(const InstalledCopy& copy);

}  // namespace orv::platform
