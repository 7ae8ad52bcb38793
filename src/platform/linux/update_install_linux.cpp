// Linux installer: the package is the release archive (.tar.gz) of the
// program, unpacked with libarchive next to the installed copy and swapped in
// with renameat2(RENAME_EXCHANGE).
#include "platform/update_install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>

#include <fmt/format.h>

namespace orv::platform {

namespace fs = std::filesystem;

namespace {

// 2 GiB in total across all entries, counting only the data bytes read, not headers.
constexpr uint64_t kMaxUnpackedBytes = 2ull * 1024 * 1024 * 1024;
// Every header read counts, including a skipped "." entry.
constexpr size_t kMaxEntries = 10000;

std::string os_error(int code) { return fmt::format("{} (os error {})", std::strerror(code), code); }

struct ArchiveReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct ArchiveWriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

// Exactly one path component: "app" passes, while "bin/app", "", "." and ".." do not.
bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// A relative path without "." or ".." parts, or nothing.
std::optional<fs::path> safe_relative(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  while (name.ends_with('/')) name.remove_suffix(1);
  // Leading "./" and trailing "/" are stripped first: "./lib/x/" becomes "lib/x". "/etc/x" is
  // refused, and so are "." and "./", which end up empty or as a lone ".".
  if (name.empty() || name.starts_with('/')) return std::nullopt;
  fs::path out;
  for (const auto& part : fs::path(std::string(name))) {
    const auto text = part.string();
    // Any "." or ".." component rejects the whole name, e.g. "lib/../../x".
    if (text.empty() || text == "." || text == "..") return std::nullopt;
    out /= part;
  }
  return out;
}

Status unpack_archive(const fs::path& package, const fs::path& destination) {
  std::unique_ptr<archive, ArchiveReadDeleter> reader(archive_read_new());
  std::unique_ptr<archive, ArchiveWriteDeleter> writer(archive_write_disk_new());
  // No archive is read when either libarchive handle cannot be created.
  if (!reader || !writer) return fail("could not start unpacking the update");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // Entry names are checked below and then made absolute under `destination`,
  // so libarchive's own refusal of absolute paths cannot be asked for.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS);
  // The package is read in 64 KiB blocks; only gzip-compressed tar is accepted.
  if (archive_read_open_filename(reader.get(), package.c_str(), 64 * 1024) != ARCHIVE_OK)
    return fail(fmt::format("the update package is not a release archive: {}", archive_error_string(reader.get())));

  uint64_t unpacked = 0;
  size_t entries = 0;
  archive_entry* entry = nullptr;
  for (;;) {
    const int header = archive_read_next_header(reader.get(), &entry);
    if (header == ARCHIVE_EOF) break;
    if (header != ARCHIVE_OK)
      return fail(fmt::format("the update package is not a release archive: {}", archive_error_string(reader.get())));
    // This stops before the entry is written, so at most kMaxEntries entries reach the disk.
    if (++entries > kMaxEntries) return fail("the update package holds too many files");
    const char* name = archive_entry_pathname(entry);
    auto relative = safe_relative(name ? name : "");
    const auto type = archive_entry_filetype(entry);
    if (!relative) {
      // The archive's own root entry is the one unsafe name tolerated, and it is skipped rather
      // than written.
      if (type == AE_IFDIR && name && (std::string_view(name) == "." || std::string_view(name) == "./")) continue;
      return fail(fmt::format("the update package holds an unsafe path: {}", name ? name : ""));
    }
    // Only plain files and folders: no links, devices or pipes.
    if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry))
      return fail(fmt::format("the update package holds something other than files and folders: {}", name));
    const fs::path target = destination / *relative;
    // The checked relative name is rewritten to an absolute path under destination, so each entry
    // lands inside the staging folder.
    archive_entry_set_pathname(entry, target.c_str());
    // Group and other write bits are dropped, and the owner always gets read and write, plus
    // execute for folders: a 0777 folder becomes 0755, a 0444 file becomes 0644, and a 0000 folder
    // becomes 0700.
    archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0755) | (type == AE_IFDIR ? 0700 : 0600));
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
      return fail(fmt::format("could not unpack {}: {}", relative->string(), archive_error_string(writer.get())));
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
      const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
      if (read == ARCHIVE_EOF) break;
      if (read != ARCHIVE_OK)
        return fail(fmt::format("the update package is damaged: {}", archive_error_string(reader.get())));
      unpacked += size;
      // The limit is checked before the block is written, so the block that crosses it never
      // reaches the disk.
      if (unpacked > kMaxUnpackedBytes) return fail("the unpacked update is too large");
      if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
        return fail(fmt::format("could not unpack {}: {}", relative->string(), archive_error_string(writer.get())));
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
      return fail(fmt::format("could not unpack {}: {}", relative->string(), archive_error_string(writer.get())));
  }
  // The writer must be closed for libarchive to apply deferred metadata, such as folder
  // permissions, to the written tree.
  if (archive_write_close(writer.get()) != ARCHIVE_OK)
    return fail(fmt::format("could not finish unpacking: {}", archive_error_string(writer.get())));
  return {};
}

using Clock = std::chrono::steady_clock;

// Rounds up so that 0.3 ms left gives 1 rather than a zero-timeout spin. The result is clamped to
// [0, 60000] to fit poll's int timeout, and a passed deadline gives 0.
int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, 60'000));
}

// Whether `child` ends before `deadline`. It is left unreaped, so its id
// (and its group's) cannot pass to another process before the group is ended.
bool ends_before(pid_t child, Clock::time_point deadline) {
#ifdef SYS_pidfd_open
  // A pidfd turns readable when the process ends: one bounded poll.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
#else
  // Without pidfd_open, the loop below polls every 10 ms instead.
  const int pidfd = -1;
#endif
  bool ended = false;
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves the child a zombie. With WNOHANG, a running child makes waitid return 0 with
    // si_pid untouched, which is why info starts zeroed.
    const int waited = ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
    if (waited == 0 && info.si_pid == child) {
      ended = true;
      break;
    }
    // Errors other than an interrupt, such as ECHILD, end the wait with ended false.
    if (waited < 0 && errno != EINTR) break;
    const int left = milliseconds_until(deadline);
    if (left <= 0) break;
    if (pidfd >= 0) {
      pollfd poll_fd{pidfd, POLLIN, 0};
      (void)::poll(&poll_fd, 1, left);
    } else {
      (void)::poll(nullptr, 0, std::min(left, 10));
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  // Returns true only when waitid saw the child exit before the deadline.
  return ended;
}

// Runs `executable --version` and gives what it printed, trimmed. One limit
// covers the whole check: the answer, the end of its output and the end of the
// program. The child leads a process group of its own, so what it starts is
// stopped with it.
Result<std::string> reported_version(const fs::path& executable, std::chrono::milliseconds limit) {
  int pipe_fds[2];
  // O_CLOEXEC closes both pipe ends in the child at exec. The dup2 copy on stdout does not carry
  // the flag, so it is the only write end the new program keeps.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail("could not run the new program: " + os_error(errno));
  const pid_t child = ::fork();
  if (child < 0) {
    const int code = errno;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return fail("could not run the new program: " + os_error(code));
  }
  if (child == 0) {
    ::setpgid(0, 0);
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    // If /dev/null cannot be opened, stdin and stderr stay inherited.
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      ::dup2(null_fd, STDIN_FILENO);
      ::dup2(null_fd, STDERR_FILENO);
    }
    const std::string path = executable.string();
    // execv does not search PATH, so the full staged path is used. Exit code 127 marks a failed
    // exec.
    char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("--version"), nullptr};
    ::execv(path.c_str(), argv);
    ::_exit(127);
  }
  // Also here, so the group exists before anything is sent to it.
  ::setpgid(child, child);
  ::close(pipe_fds[1]);
  std::string output;
  const auto deadline = Clock::now() + limit;
  bool timed_out = false;
  for (;;) {
    // One deadline bounds the reads and the exit wait below, so the total time never exceeds
    // limit.
    const int left = milliseconds_until(deadline);
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd poll_fd{pipe_fds[0], POLLIN, 0};
    const int ready = ::poll(&poll_fd, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    // A zero poll result loops back to the deadline check; it is not treated as an error.
    if (ready == 0) continue;  // the deadline is checked above
    char buffer[512];
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // A read of 0 means every holder of the write end, the program and anything it started, has
    // closed it.
    if (got <= 0) break;
    // Whole chunks are appended while the text is under 4096 bytes, so it can grow to about 4.5 KB
    // but no more.
    if (output.size() < 4096) output.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipe_fds[0]);
  // After a timeout there is no time left to wait for the exit, so the child counts as not ended.
  const bool ended = !timed_out && ends_before(child, deadline);
  // Whatever the program left running in its group goes too, answered or not.
  ::kill(-child, SIGKILL);
  if (!ended) ::kill(child, SIGKILL);
  int status = 0;
  // This reaps the child whether it exited or was killed, so no zombie is left.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended) return fail("the new program did not answer in time");
  // A failed exec (127), a non-zero exit or a death by signal are all reported this way.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail("the new program does not run on this system");
  // Trailing newlines, carriage returns and spaces go: "2.1.0\r\n" becomes "2.1.0".
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r' || output.back() == ' '))
    output.pop_back();
  return output;
}

// Swaps two paths in one step; false when the file system cannot.
Result<bool> exchange_paths(const fs::path& a, const fs::path& b) {
#ifdef SYS_renameat2
  // Both paths must already exist, and they trade names in a single operation.
  if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), 2 /* RENAME_EXCHANGE */) == 0) return true;
  // These codes mean the exchange is unsupported here, so false lets the caller fall back to two
  // renames; any other error fails.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return fail(os_error(errno));
#endif
  // Also false when the build has no renameat2 syscall number.
  return false;
}

// Errors are ignored, and a missing path is not an error.
void remove_quietly(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
}

struct SideFolders {
  fs::path staging, previous, downloads;
};

// For a copy at /opt/app this gives /opt/.app.new, /opt/.app.previous and /opt/.app.update, all
// beside the folder so renames stay on one file system.
SideFolders side_folders(const InstalledCopy& copy) {
  const fs::path parent = copy.folder.parent_path();
  const std::string name = copy.folder.filename().string();
  return {parent / ("." + name + ".new"), parent / ("." + name + ".previous"), parent / ("." + name + ".update")};
}

class LinuxInstaller : public UpdateInstaller {
 public:
  // copy_ may hold an error: install and download_folder then fail with it, while restart falls
  // back to the running executable.
  LinuxInstaller(Result<InstalledCopy> copy, InstallerSettings settings)
      : copy_(std::move(copy)), settings_(std::move(settings)) {}

  Result<fs::path> download_folder() override {
    if (!copy_) return fail(copy_.error());
    const fs::path folder = side_folders(*copy_).downloads;
    std::error_code error;
    fs::create_directories(folder, error);
    // Creating the folder when it is asked for also shows early whether the parent folder can be
    // written to.
    if (error) return fail(fmt::format("cannot write beside the installed program ({}): {}", folder.string(), error.message()));
    return folder;
  }

  Status install(const fs::path& package, const std::string& version) override {
    if (!copy_) return fail(copy_.error());
    // The same mutex is held by restart, so a restart cannot exec during a swap.
    std::lock_guard lock(mutex_);
    const auto folders = side_folders(*copy_);
    // Staging is emptied before and after, whatever the outcome, so a failed unpack leaves nothing
    // behind.
    remove_quietly(folders.staging);
    Status done = unpack_check_swap(package, version, folders);
    remove_quietly(folders.staging);
    return done;
  }

  Status restart() override {
    std::lock_guard lock(mutex_);
    fs::path executable;
    if (copy_) {
      executable = copy_->executable;
    } else {
      auto running = running_executable();
      if (!running) return fail(running.error());
      executable = *running;
    }
    const std::string path = executable.string();
    std::vector<std::string> texts{path};
    texts.insert(texts.end(), settings_.arguments.begin(), settings_.arguments.end());
    std::vector<char*> argv;
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    // execv discards unflushed stdio buffers, so they are flushed first.
    std::fflush(nullptr);
    ::execv(path.c_str(), argv.data());
    const std::string error = os_error(errno);
    // The new program cannot start: put the one that ran back in place.
    std::error_code exists_error;
    // A rollback happens only when this installer swapped an update in and the old copy is still
    // kept.
    if (copy_ && installed_ && fs::exists(side_folders(*copy_).previous, exists_error)) {
      const auto folders = side_folders(*copy_);
      // After the exchange, the previous name holds the new copy that would not start.
      if (auto swapped = exchange_paths(folders.previous, copy_->folder); swapped && *swapped) installed_ = false;
    }
    return fail("could not start the updated program: " + error);
  }

 private:
  // The optional hook can stop the install before each stage; without a hook every stage goes
  // ahead.
  Status step(std::string_view name) { return settings_.before_step ? settings_.before_step(name) : Status{}; }

  Status unpack_check_swap(const fs::path& package, const std::string& version, const SideFolders& folders) {
    if (auto go = step("unpack"); !go) return go;
    std::error_code error;
    // Staging was just removed, so this creates a fresh, empty folder.
    fs::create_directory(folders.staging, error);
    if (error) return fail(fmt::format("cannot write beside the installed program: {}", error.message()));
    if (auto unpacked = unpack_archive(package, folders.staging); !unpacked) return unpacked;

    if (auto go = step("check"); !go) return go;
    if (auto checked = check_unpacked(folders.staging, version); !checked) return checked;

    if (auto go = step("swap"); !go) return go;
    // Only one old copy is kept: an earlier previous folder is dropped before the swap.
    remove_quietly(folders.previous);
    auto exchanged = exchange_paths(folders.staging, copy_->folder);
    if (!exchanged) return fail("could not put the update in place: " + exchanged.error());
    if (*exchanged) {
      // The staging name now holds the copy that is running; keep it until the new one starts.
      fs::rename(folders.staging, folders.previous, error);
    } else {
      // Fallback without an atomic swap: for a moment no folder exists at the installed path.
      fs::rename(copy_->folder, folders.previous, error);
      if (error) return fail("could not put the update in place: " + error.message());
      fs::rename(folders.staging, copy_->folder, error);
      if (error) {
        std::error_code back;
        // If the new copy cannot be moved in, the old one is moved back before failing.
        fs::rename(folders.previous, copy_->folder, back);
        return fail("could not put the update in place: " + error.message());
      }
    }
    // This enables restart's rollback to the previous copy.
    installed_ = true;
    return {};
  }

  // The cheap manifest checks come first. The staged executable is run only after name, version,
  // target, architecture and executable name all match.
  Status check_unpacked(const fs::path& folder, const std::string& version) {
    auto manifest = read_release_manifest(folder / kReleaseManifest);
    if (!manifest) return fail("the update package has no release manifest");
    if (manifest_text(*manifest, "name") != settings_.package_name)
      return fail(fmt::format("the update package is for another program ({})", manifest_text(*manifest, "name")));
    if (manifest_text(*manifest, "version") != version)
      return fail(fmt::format("the update package holds version {}, not {}", manifest_text(*manifest, "version"), version));
    if (manifest_text(*manifest, "target") != settings_.target || manifest_text(*manifest, "arch") != settings_.arch)
      return fail(fmt::format("the update package is built for {} {}", manifest_text(*manifest, "target"),
                              manifest_text(*manifest, "arch")));
    const std::string executable = manifest_text(*manifest, "executable");
    // The name must equal the installed executable's, so that copy_->executable still points at
    // the new program after the swap.
    if (!is_plain_name(executable) || executable != copy_->executable.filename().string())
      return fail("the update package names another executable");
    const fs::path path = folder / executable;
    std::error_code error;
    if (!fs::is_regular_file(path, error) || ::access(path.c_str(), X_OK) != 0)
      return fail("the update package's executable is missing");
    // The staged program is run, so an update that cannot run on this system is refused before the
    // swap.
    auto reported = reported_version(path, settings_.version_check_limit);
    if (!reported) return std::unexpected(reported.error());
    if (*reported != version) return fail(fmt::format("the new program reports version {}, not {}", *reported, version));
    return {};
  }

  Result<InstalledCopy> copy_;
  InstallerSettings settings_;
  std::mutex mutex_;
  bool installed_ = false;
};

}  // namespace

std::string update_target() { return "linux"; }

std::string update_arch() {
  utsname name{};
  // Otherwise the kernel's machine name, such as x86_64, is returned.
  if (::uname(&name) != 0) return "unknown";
  return name.machine;
}

Result<fs::path> running_executable() {
  std::error_code error;
  // The /proc/self/exe link resolves to the running program's file.
  auto path = fs::read_symlink("/proc/self/exe", error);
  if (error) return fail("cannot find the running program: " + error.message());
  return path;
}

Result<InstalledCopy> installed_copy_of(const fs::path& executable, std::string_view package_name) {
  const fs::path folder = executable.parent_path();
  auto manifest = read_release_manifest(folder / kReleaseManifest);
  // A folder counts as an installed copy only if its manifest names this package and this
  // executable file.
  if (!manifest || manifest_text(*manifest, "name") != package_name ||
      manifest_text(*manifest, "executable") != executable.filename().string())
    return fail(fmt::format("this copy of the program ({}) was not installed from a release archive and cannot update itself",
                            folder.string()));
  return InstalledCopy{folder, executable};
}

std::shared_ptr<UpdateInstaller> make_update_installer(Result<InstalledCopy> copy, InstallerSettings settings) {
  return std::make_shared<LinuxInstaller>(std::move(copy), std::move(settings));
}

// All three side folders beside the installed copy are removed, ignoring errors.
void remove_update_leftovers(const InstalledCopy& copy) {
  const auto folders = side_folders(copy);
  remove_quietly(folders.previous);
  remove_quietly(folders.staging);
  remove_quietly(folders.downloads);
}

}  // namespace orv::platform
