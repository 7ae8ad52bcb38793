// The updater service: asks the update feed whether a newer build exists,
// downloads its package with progress, checks the package's minisign
// signature against the built-in key and hands it to the platform's installer.
// web/shell/updates/updater.ts is its page side.
//
//   "updater|check"                {} -> null | {rid, currentVersion, version, date, body}
//   "updater|download"             {rid} -> null: downloads and verifies the package
//   "updater|install"              {rid} -> null: installs the verified package
//   "updater|download_and_install" {rid} -> null: both in one step
//   "process|restart"              {} -> starts the installed program and ends this one
//
// While downloading, the service emits "updater://progress" with
// {rid, event: "Started", data: {contentLength: n | null}}, then
// {rid, event: "Progress", data: {chunkLength: n}} for the bytes received, then
// {rid, event: "Finished", data: {}}.
//
// The feed's URL and the package's URL are held to the HTTP service's scope
// (a package may also come from any HTTPS origin: the signature vouches for it).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_context.hpp"
#include "platform/network_settings.hpp"
#include "shell/service_router.hpp"
#include "platform/update_install.hpp"

namespace orv::platform {

// What the feed announces.
struct UpdateRelease {
  std::string version;
  std::string notes;
  std::optional<std::string> date;
  std::string url;
  std::string signature;  // the minisign signature file, base64
};

// The feed URL with the three placeholders filled in (values URL-encoded).
std::string fill_update_endpoint(std::string_view endpoint, std::string_view target, std::string_view arch,
                                 std::string_view current_version);

// Semantic versions (MAJOR.MINOR.PATCH, optional -pre-release and +build);
// nothing when `text` is not one.
struct SemanticVersion {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;
};
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);
// Precedence: negative, zero or positive.
int compare_semantic_versions(const SemanticVersion& a, const SemanticVersion& b);

struct UpdateLimits {
  size_t max_feed_bytes = 64 * 1024;
  uint64_t max_package_bytes = 512ull * 1024 * 1024;
  std::chrono::seconds connect_timeout{30};
  std::chrono::seconds feed_timeout{60};
  std::chrono::seconds download_timeout{30 * 60};
  // A download that moves less than one byte a second for this long ends.
  std::chrono::seconds stall_timeout{60};
  // Progress chunks are gathered up to this size before one is reported.
  size_t progress_step_bytes = 256 * 1024;
  // How each transfer connects: the system's proxy (system_network_settings);
  // none leaves curl's defaults.
  NetworkSettingsSource network_settings{};
};

// The feed's answer: 204 (or a version that is not newer) is no update; 200
// carries a JSON object {version, url, signature, notes?, pub_date?} (no member
// twice, every member of its type). Anything else is an error.
Result<std::optional<UpdateRelease>> decode_feed_answer(long status, std::string_view body,
                                                        std::string_view current_version, size_t max_bytes);

// Asks the feed (no redirects, bounded in size and time).
Result<std::optional<UpdateRelease>> check_for_update(const std::string& feed_url,
                                                      const std::vector<std::string>& scope,
                                                      std::string_view current_version, const UpdateLimits& limits);

struct DownloadProgress {
  std::function<void(std::optional<uint64_t> content_length)> started;
  std::function<void(uint64_t chunk_length)> progress;
  std::function<void()> finished;
};

// Downloads `url` into `destination` (created or truncated), reporting
// progress; the file holds exactly the body when this succeeds.
Status download_package(const std::string& url, const std::vector<std::string>& scope,
                        const std::filesystem::path& destination, const UpdateLimits& limits,
                        const DownloadProgress& progress);

// Checks the downloaded package against the minisign key (the base64 of the
// key file, as the build carries it).
Status verify_package(const std::filesystem::path& package, std::string_view public_key, std::string_view signature);

struct UpdaterOptions {
  UpdaterSettings settings;
  std::vector<std::string> scope;  // the HTTP service's
  std::string current_version;
  std::string target;  // "linux", "windows", "darwin"
  std::string arch;    // "x86_64", "aarch64", ...
  UpdateLimits limits;
  std::shared_ptr<UpdateInstaller> installer;
};

// Adds the "updater|..." commands and "process|restart". Network work runs on
// the shell's blocking pool.
void register_updater_service(ServiceRouter& router, UpdaterOptions options);

}  // namespace orv::platform
