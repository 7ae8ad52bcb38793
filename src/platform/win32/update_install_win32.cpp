// Updates on Windows come through an installer that replaces the program
// (the updater's Windows install mode); that step is not written yet, so this
// build never counts as an installed copy and every install says why.
#include "platform/known_folders.hpp"
#include "platform/update_install.hpp"

namespace orv::platform {

namespace {

constexpr const char* kNoInstaller = "updates are not installed on Windows yet: the installer step is not written";

class NoWindowsInstaller final : public UpdateInstaller {
 public:
  Result<std::filesystem::path> download_folder() override { return fail(kNoInstaller); }
  Status install(const std::filesystem::path&, const std::string&) override { return fail(kNoInstaller); }
  Status restart() override { return fail(kNoInstaller); }
};

}  // namespace

std::string update_target() { return "windows"; }
std::string update_arch() { return "x86_64"; }

Result<InstalledCopy> installed_copy_of(const std::filesystem::path&, std::string_view) { return fail(kNoInstaller); }

Result<std::filesystem::path> running_executable() {
  auto executable = current_executable();
  if (!executable) return fail("the running program could not be found");
  return *executable;
}

std::shared_ptr<UpdateInstaller> make_update_installer(Result<InstalledCopy>, InstallerSettings) {
  return std::make_shared<NoWindowsInstaller>();
}

void remove_update_leftovers(const InstalledCopy&) {}

}  // namespace orv::platform
