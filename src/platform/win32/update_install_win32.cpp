// Windows installer: the package is the program's signed setup (NSIS). An
// installed copy is the setup's folder, which holds release.json beside
// orvesta.exe. The setup cannot replace a running program, so the install
// starts it silently, told to wait for this process and to start the new
// program when it is done; once the page has heard that, this program ends.
//
// The setup's options (packaging/windows/installer.nsi):
//   /S               silent
//   /WAITPID=<pid>   wait for that process to end before replacing files
//   /READY=<event>   set that named event once it has taken over the update
//   /RUN             start the program when done (the old one if it failed)
//   /D=<folder>      the folder to install into (last, unquoted)
#include "platform/update_install.hpp"

#include <windows.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "platform/known_folders.hpp"
#include "shell/shell.hpp"
#include "updater/updater.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform {

namespace fs = std::filesystem;
using win32::Handle;

namespace {

// Downloaded setups wait here until the next start removes them.
constexpr const wchar_t* kDownloadsFolder = L"updates";
// What the setup leaves when the replaced program could not be deleted yet.
constexpr const wchar_t* kReplacedSuffix = L".old";
// A setup that has neither taken over nor ended by then is given up.
constexpr DWORD kTakeOverTimeoutMs = 120'000;

bool same_file_name(const fs::path& a, const std::string& b) {
  return ::CompareStringOrdinal(a.filename().c_str(), -1, win32::widen(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Reads `size` bytes at `offset`; false when the file is shorter.
bool read_at(HANDLE file, uint64_t offset, void* buffer, DWORD size) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  return ::ReadFile(file, buffer, size, &got, &at) && got == size;
}

uint16_t u16(const unsigned char* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
uint32_t u32(const unsigned char* bytes) { return u16(bytes) | static_cast<uint32_t>(u16(bytes + 2)) << 16; }

// A 64-bit x86 Windows program (not a library): the DOS header's "MZ", the
// "PE\0\0" header it points to, the machine and the image's kind.
Status check_windows_program(const fs::path& package) {
  constexpr const char* kNotAProgram = "the update package is not a Windows program";
  Handle file(::CreateFileW(package.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return fail("cannot read the update package: " + win32::last_error_text());
  unsigned char dos[64];
  if (!read_at(file.get(), 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return fail(kNotAProgram);
  const uint32_t pe_offset = u32(dos + 0x3C);
  unsigned char header[24];  // signature and file header
  if (pe_offset < sizeof dos || !read_at(file.get(), pe_offset, header, sizeof header) ||
      std::memcmp(header, "PE\0\0", 4) != 0)
    return fail(kNotAProgram);
  constexpr uint16_t kMachineAmd64 = 0x8664;
  constexpr uint16_t kExecutableImage = 0x0002, kLibrary = 0x2000;
  if (u16(header + 4) != kMachineAmd64) return fail("the update package is not a program for 64-bit x86 Windows");
  const uint16_t characteristics = u16(header + 22);
  if (!(characteristics & kExecutableImage) || (characteristics & kLibrary)) return fail(kNotAProgram);
  return {};
}

// The setup's version block names the version it installs; an older signed
// setup offered as a newer version is refused. Gives the version as
// MAJOR.MINOR.PATCH.
Result<std::string> check_setup_version(const fs::path& package, const std::string& version) {
  auto wanted = parse_semantic_version(version);
  if (!wanted || !wanted->pre_release.empty())
    return fail(fmt::format("the announced version {} cannot be a Windows setup's version", version));
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(package.c_str(), &ignored);
  if (size == 0) return fail("the update package carries no version information");
  std::string block(size, '\0');
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_size = 0;
  if (!::GetFileVersionInfoW(package.c_str(), 0, size, block.data()) ||
      !::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size) || !fixed ||
      fixed_size < sizeof(VS_FIXEDFILEINFO))
    return fail("the update package carries no version information");
  const uint64_t major = HIWORD(fixed->dwProductVersionMS), minor = LOWORD(fixed->dwProductVersionMS),
                 patch = HIWORD(fixed->dwProductVersionLS);
  if (major != wanted->major || minor != wanted->minor || patch != wanted->patch)
    return fail(fmt::format("the update package installs version {}.{}.{}, not {}", major, minor, patch, version));
  return fmt::format("{}.{}.{}", major, minor, patch);
}

class WindowsInstaller final : public UpdateInstaller {
 public:
  WindowsInstaller(Result<InstalledCopy> copy, InstallerSettings settings)
      : copy_(std::move(copy)), settings_(std::move(settings)) {}

  Result<fs::path> download_folder() override {
    if (!copy_) return fail(copy_.error());
    const fs::path folder = copy_->folder / kDownloadsFolder;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
      return fail(fmt::format("cannot write in the installed program's folder ({}): {}", win32::narrow(folder.wstring()),
                              error.message()));
    return folder;
  }

  Status install(const fs::path& package, const std::string& version) override {
    if (!copy_) return fail(copy_.error());
    std::lock_guard lock(mutex_);
    if (handed_over_) return fail("an update is already being installed");
    if (auto go = step("check"); !go) return go;
    if (auto checked = check_windows_program(package); !checked) return checked;
    auto numbers = check_setup_version(package, version);
    if (!numbers) return std::unexpected(numbers.error());

    // Under its own name (digits and dots only from the feed), so the setup runs as what it is.
    auto folder = download_folder();
    if (!folder) return std::unexpected(folder.error());
    const fs::path setup = *folder / win32::widen(fmt::format("orvesta-{}-setup.exe", *numbers));
    if (!::MoveFileExW(package.c_str(), setup.c_str(), MOVEFILE_REPLACE_EXISTING))
      return fail("could not prepare the update's setup: " + win32::last_error_text());

    if (auto go = step("start"); !go) return go;
    return hand_over(setup);
  }

  Status restart() override { return fail("on Windows the setup starts the updated program"); }

  void after_install_answered(Shell& shell) override {
    std::lock_guard lock(mutex_);
    if (handed_over_) shell.request_exit(0);
  }

 private:
  Status step(std::string_view name) { return settings_.before_step ? settings_.before_step(name) : Status{}; }

  // Starts the setup and waits until it has taken over (it then waits for
  // this process) or has ended, which is a failure whatever its code.
  Status hand_over(const fs::path& setup) {
    const DWORD pid = ::GetCurrentProcessId();
    const std::wstring ready_name =
        win32::widen(fmt::format("Local\\{}-update-{}-{}", settings_.package_name, pid, ::GetTickCount64()));
    Handle ready(::CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str()));
    if (!ready) return fail("could not start the update's setup: " + win32::last_error_text());

    std::wstring command = L"\"" + setup.wstring() + L"\" /S /WAITPID=" + std::to_wstring(pid) +
                           L" /READY=" + ready_name + L" /RUN /D=" + copy_->folder.wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    const std::wstring working_folder = setup.parent_path().wstring();
    if (!::CreateProcessW(setup.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, working_folder.c_str(),
                          &startup, &started))
      return fail("could not start the update's setup: " + win32::last_error_text());
    Handle process(started.hProcess);
    Handle thread(started.hThread);

    HANDLE waits[2] = {ready.get(), process.get()};
    const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, kTakeOverTimeoutMs);
    if (woke == WAIT_OBJECT_0) {
      handed_over_ = true;
      return {};
    }
    if (woke == WAIT_OBJECT_0 + 1) {
      DWORD code = 0;
      ::GetExitCodeProcess(process.get(), &code);
      return fail(fmt::format("the update's setup ended with exit code {} before installing", code));
    }
    ::TerminateProcess(process.get(), 1);
    return fail("the update's setup did not start in time");
  }

  Result<InstalledCopy> copy_;
  InstallerSettings settings_;
  std::mutex mutex_;
  bool handed_over_ = false;
};

void remove_quietly(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
}

}  // namespace

std::string update_target() { return "windows"; }
std::string update_arch() { return "x86_64"; }

Result<fs::path> running_executable() {
  auto executable = current_executable();
  if (!executable) return fail("the running program could not be found");
  return *executable;
}

Result<InstalledCopy> installed_copy_of(const fs::path& executable, std::string_view package_name) {
  const fs::path folder = executable.parent_path();
  std::optional<Json> manifest = read_release_manifest(folder / kReleaseManifest);
  if (!manifest || manifest_text(*manifest, "name") != package_name ||
      !same_file_name(executable, manifest_text(*manifest, "executable")))
    return fail(fmt::format("this copy of the program ({}) was not installed by its setup and cannot update itself",
                            win32::narrow(folder.wstring())));
  return InstalledCopy{folder, executable};
}

std::shared_ptr<UpdateInstaller> make_update_installer(Result<InstalledCopy> copy, InstallerSettings settings) {
  return std::make_shared<WindowsInstaller>(std::move(copy), std::move(settings));
}

void remove_update_leftovers(const InstalledCopy& copy) {
  remove_quietly(copy.folder / kDownloadsFolder);
  remove_quietly(copy.executable.wstring() + kReplacedSuffix);
}

}  // namespace orv::platform
