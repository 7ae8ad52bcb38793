/*
 * Checks an update feed over curl, decodes its JSON answer into an UpdateRelease and keeps it only
 * when its semantic version is newer than the running one. It downloads the package into a file
 * with batched progress callbacks, checks the file's minisign signature and hands it to the
 * installer. Updater keeps the announced releases in a map keyed by a request id (rid), guarded by
 * one mutex. `check` adds entries; `claim` marks one busy; `carry_out` downloads and/or installs
 * it; `release` clears the busy flag. Installing needs an earlier download of the same rid unless
 * both steps run together.
 */
#include "updater/updater.hpp"

#include <charconv>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include <curl/curl.h>
#include <fmt/format.h>

#include "shell/capability.hpp"
#include "net/curl_network.hpp"
#include "base/json_text.hpp"
#include "updater/minisign.hpp"

namespace orv::platform {

namespace {

constexpr const char* kProgressEvent = "updater://progress";

// Lets CurlEasy free the easy handle on every return path of run_get, including the early one when
// init fails.
struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// Keeps the RFC 3986 unreserved characters and percent-encodes every other byte as two upper-case
// hex digits, so "1.0 b" becomes "1.0%20b" and the UTF-8 bytes of "é" become "%C3%A9".
std::string url_encode(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' ||
        c == '_' || c == '~')
      out.push_back(static_cast<char>(c));
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

// The next search starts after the inserted text, so a replacement that itself contains `what` is
// not replaced again.
void replace_all(std::string& text, std::string_view what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// Rejects empty text and leading zeros ("007", though "0" passes), as semantic versions require.
// from_chars fails past the uint64 range, and leftover characters such as the "a" in "1a" also
// give nothing.
std::optional<uint64_t> parse_number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The characters semantic versions allow in pre-release and build identifiers: ASCII letters,
// digits and '-'; never empty.
bool is_identifier(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  return true;
}

// Always returns at least one part and keeps empty ones: "1..2" gives {"1", "", "2"} and "" gives
// {""}. The callers then reject those empty parts.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// With `any_https`, an https URL passes without consulting the scope; otherwise only scoped_url
// decides, and its value is dropped. The feed is always held to the scope, while a package may
// come from any https URL.
Status check_url(const std::string& url, const std::vector<std::string>& scope, bool any_https) {
  if (any_https && url.starts_with("https://")) return {};
  auto scoped = scoped_url(scope, url);
  if (!scoped) return fail(scoped.error());
  return {};
}

// One blocking GET with curl. `on_data` gets the body; false from it ends the transfer.
struct GetRequest {
  std::string url;
  bool follow_redirects = false;
  std::chrono::seconds connect_timeout{30};
  std::chrono::seconds total_timeout{60};
  std::chrono::seconds stall_timeout{60};
  // Zero leaves curl's file-size limit unset.
  uint64_t max_bytes = 0;
  NetworkSettingsSource network_settings;
  // Also gets the handle, so a callback can read response details such as the status before it
  // accepts the body.
  std::function<bool(CURL*, const char*, size_t)> on_data;
};

// `status` is curl's response code, which stays 0 when no response arrived. `error` is filled only
// when `code` is not CURLE_OK.
struct GetOutcome {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string error;
};

// curl's write callback. `user` is the (request, handle) pair that run_get builds. Returning
// anything other than `total` makes curl abort the transfer with a write error.
size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* request = static_cast<std::pair<GetRequest*, CURL*>*>(user);
  const size_t total = size * count;
  return request->first->on_data(request->second, data, total) ? total : CURL_WRITEFUNC_ERROR;
}

GetOutcome run_get(GetRequest& request) {
  static std::once_flag once;
  // curl_global_init must run once before any handle exists; call_once also covers several
  // blocking-pool threads starting transfers together.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  GetOutcome outcome;
  CurlEasy easy(curl_easy_init());
  if (!easy) {
    outcome.code = CURLE_FAILED_INIT;
    outcome.error = "could not create an HTTP transfer";
    return outcome;
  }
  // curl writes its message here during the transfer, so the buffer must outlive
  // curl_easy_perform, which it does as a local of this frame.
  char error_buffer[CURL_ERROR_SIZE] = {};
  // Lives on this stack frame until perform returns; write_body casts `user` back to exactly this
  // type.
  std::pair<GetRequest*, CURL*> user{&request, easy.get()};
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  // Stops curl from using signals for timeouts, which curl requires when transfers run on several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  // Applies only when redirects are followed: a redirect to plain http ends the transfer.
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(request.total_timeout.count()));
  // Together with the next line, a transfer averaging under 1 byte/s for stall_timeout seconds (60
  // by default) aborts with a timeout.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_timeout.count()));
  // When the server announces a larger size, curl fails with CURLE_FILESIZE_EXCEEDED, which
  // download_package maps to its size message.
  if (request.max_bytes > 0)
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &user);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "orvesta-updater");
  apply_network_settings(handle, request.url, request.network_settings);
  outcome.code = curl_easy_perform(handle);
  // Read even after a failure, so callers can still see a status when the body was refused.
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &outcome.status);
  if (outcome.code != CURLE_OK) outcome.error = error_buffer[0] ? error_buffer : curl_easy_strerror(outcome.code);
  return outcome;
}

// -1 means the response carried no Content-Length, which becomes "unknown" here.
std::optional<uint64_t> content_length(CURL* handle) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
    return std::nullopt;
  return static_cast<uint64_t>(length);
}

}  // namespace

// Each value is encoded before insertion, so braces in a value turn into "%7B" and cannot form a
// later placeholder. For example, "{{target}}/{{arch}}" with "linux" and "x86_64" gives
// "linux/x86_64".
std::string fill_update_endpoint(std::string_view endpoint, std::string_view target, std::string_view arch,
                                 std::string_view current_version) {
  std::string url(endpoint);
  replace_all(url, "{{target}}", url_encode(target));
  replace_all(url, "{{arch}}", url_encode(arch));
  replace_all(url, "{{current_version}}", url_encode(current_version));
  return url;
}

// Build metadata is validated and dropped first, so a hyphen inside it ("1.0.0+exp-sha") is not
// taken as a pre-release. The first '-' that remains starts the pre-release, so "rc-1" stays one
// identifier. Trace: "1.2.3-rc.1+b5" keeps pre-release {"rc", "1"} and core 1, 2, 3. "1.2",
// "01.2.3" and "1.0.0-rc.01" give nothing.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto part : split(text.substr(plus + 1), '.'))
      if (!is_identifier(part)) return std::nullopt;
    text = text.substr(0, plus);
  }
  SemanticVersion version;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto part : split(text.substr(dash + 1), '.')) {
      if (!is_identifier(part) || (all_digits(part) && !parse_number(part))) return std::nullopt;
      version.pre_release.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = parse_number(core[0]), minor = parse_number(core[1]), patch = parse_number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

// Orders as semantic versions do, for example 1.0.0-alpha < 1.0.0-alpha.1 < 1.0.0-beta <
// 1.0.0-rc.1 < 1.0.0. Build metadata plays no part because the parser drops it.
int compare_semantic_versions(const SemanticVersion& a, const SemanticVersion& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}})
    if (x != y) return x < y ? -1 : 1;
  // A pre-release comes before its release.
  if (a.pre_release.empty() || b.pre_release.empty())
    return a.pre_release.empty() == b.pre_release.empty() ? 0 : (a.pre_release.empty() ? 1 : -1);
  for (size_t i = 0; i < std::min(a.pre_release.size(), b.pre_release.size()); ++i) {
    const auto& x = a.pre_release[i];
    const auto& y = b.pre_release[i];
    if (x == y) continue;
    const bool x_number = all_digits(x), y_number = all_digits(y);
    // Numbers compare by value, so "rc.2" precedes "rc.10", which plain string order would
    // reverse. The dereferences rely on parse_semantic_version having rejected all-digit parts
    // that parse_number refuses.
    if (x_number && y_number) return *parse_number(x) < *parse_number(y) ? -1 : 1;
    if (x_number != y_number) return x_number ? -1 : 1;  // numbers come first
    // Alphanumeric identifiers compare byte-wise in ASCII order.
    return x < y ? -1 : 1;
  }
  if (a.pre_release.size() == b.pre_release.size()) return 0;
  return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

// 204 means no update, whatever the body holds. The body size is checked here as well because this
// function also takes bodies that check_for_update did not bound.
Result<std::optional<UpdateRelease>> decode_feed_answer(long status, std::string_view body,
                                                        std::string_view current_version, size_t max_bytes) {
  if (status == 204) return std::nullopt;
  if (status != 200) return fail(fmt::format("the update feed answered HTTP {}", status));
  if (body.size() > max_bytes) return fail(fmt::format("the update feed's answer is larger than {} bytes", max_bytes));
  JsonReadOptions options;
  options.max_bytes = max_bytes;
  JsonRead read = read_json(body, options);
  if (!read.ok()) return fail("the update feed's answer is not valid JSON");
  const Json* json = &read.value;
  if (!json->is_object()) return fail("the update feed's answer is not a JSON object");

  // A missing required key is an error. A missing or null optional key gives nothing. Any present
  // value that is not a string is an error, including null for a required key.
  auto text = [&](const char* key, bool required) -> Result<std::optional<std::string>> {
    auto it = json->find(key);
    if (it == json->end() || (!required && it->is_null())) {
      if (required) return fail(fmt::format("the update feed's answer has no `{}`", key));
      return std::nullopt;
    }
    if (!it->is_string()) return fail(fmt::format("the update feed's `{}` is not a string", key));
    return it->get<std::string>();
  };
  UpdateRelease release;
  for (auto [key, target] : {std::pair{"version", &release.version}, {"url", &release.url},
                             {"signature", &release.signature}}) {
    auto value = text(key, true);
    if (!value) return std::unexpected(value.error());
    *target = std::move(**value);
  }
  auto notes = text("notes", false);
  if (!notes) return std::unexpected(notes.error());
  // Absent notes become an empty string, while an absent date stays empty so the answer can send
  // null.
  release.notes = notes->value_or("");
  auto date = text("pub_date", false);
  if (!date) return std::unexpected(date.error());
  release.date = std::move(*date);

  // A leading "v" is a common spelling of a version in release feeds.
  std::string_view version_text = release.version;
  // Only one lowercase "v" is removed; the stored version keeps its build metadata, so "v1.4.0+b2"
  // is stored as "1.4.0+b2".
  if (version_text.starts_with('v')) version_text.remove_prefix(1);
  auto version = parse_semantic_version(version_text);
  if (!version) return fail(fmt::format("the update feed's version `{}` is not a version number", release.version));
  release.version = std::string(version_text);
  auto current = parse_semantic_version(current_version);
  if (!current) return fail(fmt::format("the running version `{}` is not a version number", current_version));
  if (release.url.empty()) return fail("the update feed's `url` is empty");
  // Every check above runs first, so a malformed answer is an error even when it would not be
  // newer. An equal version, or one differing only in build metadata, gives no update.
  if (compare_semantic_versions(*version, *current) <= 0) return std::nullopt;
  return release;
}

// The feed URL must lie in scope even when it is https, and redirects are not followed, so a 3xx
// answer reaches decode_feed_answer and is reported as an HTTP error.
Result<std::optional<UpdateRelease>> check_for_update(const std::string& feed_url,
                                                      const std::vector<std::string>& scope,
                                                      std::string_view current_version, const UpdateLimits& limits) {
  if (auto allowed = check_url(feed_url, scope, false); !allowed) return std::unexpected(allowed.error());
  std::string body;
  bool too_large = false;
  GetRequest request;
  request.url = feed_url;
  request.connect_timeout = limits.connect_timeout;
  request.total_timeout = limits.feed_timeout;
  request.stall_timeout = limits.stall_timeout;
  request.network_settings = limits.network_settings;
  request.on_data = [&](CURL*, const char* data, size_t size) {
    // With the 64 KiB default, a body of 60000 bytes plus a chunk of 8000 makes 68000 > 65536, so
    // the transfer stops and no part of that chunk is kept.
    if (body.size() + size > limits.max_feed_bytes) {
      too_large = true;
      return false;
    }
    body.append(data, size);
    return true;
  };
  auto outcome = run_get(request);
  // Checked before the curl code because the refused chunk makes curl report a write error, which
  // would otherwise read as "could not be reached".
  if (too_large) return fail(fmt::format("the update feed's answer is larger than {} bytes", limits.max_feed_bytes));
  if (outcome.code != CURLE_OK) return fail(fmt::format("the update feed could not be reached: {}", outcome.error));
  return decode_feed_answer(outcome.status, body, current_version, limits.max_feed_bytes);
}

Status download_package(const std::string& url, const std::vector<std::string>& scope,
                        const std::filesystem::path& destination, const UpdateLimits& limits,
                        const DownloadProgress& progress) {
  // Any https URL is allowed here. The file is truncated before any network work, and a failure
  // below leaves a partial file that download_and_verify removes.
  if (auto allowed = check_url(url, scope, true); !allowed) return allowed;
  std::ofstream out(destination, std::ios::binary | std::ios::trunc);
  if (!out) return fail(fmt::format("cannot write the update package to {}", destination.string()));

  // `started` is set by the first accepted chunk, `total` is the announced length, `received`
  // counts written bytes, `unreported` counts bytes not yet passed to `progress`, and `refusal`
  // holds the reason the callback stopped.
  bool started = false;
  std::optional<uint64_t> total;
  uint64_t received = 0, unreported = 0;
  std::optional<std::string> refusal;
  auto start = [&](CURL* handle) {
    started = true;
    // A null handle stands for an empty body, reported as a length of 0.
    total = handle ? content_length(handle) : std::optional<uint64_t>(0);
    if (progress.started) progress.started(total);
  };
  auto report = [&] {
    if (unreported > 0 && progress.progress) progress.progress(unreported);
    unreported = 0;
  };

  GetRequest request;
  request.url = url;
  request.follow_redirects = true;
  request.connect_timeout = limits.connect_timeout;
  request.total_timeout = limits.download_timeout;
  request.stall_timeout = limits.stall_timeout;
  request.network_settings = limits.network_settings;
  request.max_bytes = limits.max_package_bytes;
  request.on_data = [&](CURL* handle, const char* data, size_t size) {
    // curl passes the body of a non-200 answer, such as a 404 page, to this callback, so the
    // status is checked before that page could be written into the package.
    if (!started) {
      long status = 0;
      curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
      if (status != 200) {
        refusal = fmt::format("the update package answered HTTP {}", status);
        return false;
      }
      start(handle);
    }
    // Counts bytes actually received, so the limit also holds when no size was announced. The
    // chunk that would cross it is not written.
    if (received + size > limits.max_package_bytes) {
      refusal = fmt::format("the update package is larger than {} bytes", limits.max_package_bytes);
      return false;
    }
    out.write(data, static_cast<std::streamsize>(size));
    if (!out) {
      refusal = fmt::format("cannot write the update package to {}", destination.string());
      return false;
    }
    received += size;
    unreported += size;
    // With the 256 KiB default and 16 KiB chunks, one report of 262144 bytes goes out every 16
    // chunks. A step of 0 reports every chunk.
    if (unreported >= limits.progress_step_bytes) report();
    return true;
  };
  auto outcome = run_get(request);
  // Sends any remainder below the step, even after a failure.
  report();
  out.close();
  // Checked first because a refusal shows up as a curl write error.
  if (refusal) return fail(*refusal);
  if (outcome.code == CURLE_FILESIZE_EXCEEDED)
    return fail(fmt::format("the update package is larger than {} bytes", limits.max_package_bytes));
  // Byte counts can only be given when a length was announced; otherwise the generic message below
  // applies.
  if (outcome.code == CURLE_PARTIAL_FILE && total)
    return fail(fmt::format("the update package download ended early ({} of {} bytes)", received, *total));
  if (outcome.code != CURLE_OK) return fail(fmt::format("the update package could not be downloaded: {}", outcome.error));
  // An answer with an empty body never reaches the callback, so its status is checked only here.
  if (outcome.status != 200) return fail(fmt::format("the update package answered HTTP {}", outcome.status));
  // Catches a write that failed while close flushed the stream.
  if (!out) return fail(fmt::format("cannot write the update package to {}", destination.string()));
  if (total && received != *total)
    return fail(fmt::format("the update package download ended early ({} of {} bytes)", received, *total));
  // Keeps the Started event ahead of Finished even when no chunk arrived.
  if (!started) start(nullptr);  // an empty body: no chunk came
  if (progress.finished) progress.finished();
  return {};
}

// Both texts are parsed before the file is read, and the first error is returned unchanged.
Status verify_package(const std::filesystem::path& package, std::string_view public_key, std::string_view signature) {
  auto key = minisign::parse_public_key(public_key);
  if (!key) return std::unexpected(key.error());
  auto parsed = minisign::parse_signature(signature);
  if (!parsed) return std::unexpected(parsed.error());
  return minisign::verify_file(*key, *parsed, package);
}

namespace {

struct PendingUpdate {
  UpdateRelease release;
  // Set only after download_and_verify succeeds; the destructor and carry_out remove the file.
  std::optional<std::filesystem::path> package;  // downloaded and verified
  // Set by `claim` and cleared by `release`, so at most one download or install runs per rid.
  bool busy = false;
};

// Tasks on the blocking pool hold a shared_ptr from shared_from_this, which keeps the object alive
// while they run; this needs the make_shared in register_updater_service.
class Updater : public std::enable_shared_from_this<Updater> {
 public:
  explicit Updater(UpdaterOptions options) : options_(std::move(options)) {}

  // Removes packages that were downloaded but never installed.
  ~Updater() {
    for (auto& [rid, pending] : pending_)
      if (pending.package) remove_quietly(*pending.package);
  }

  void check(Shell& shell, ServiceCall& call) {
    // The responder moves into a shared_ptr so the copyable task can carry it to the blocking
    // pool.
    auto responder = std::make_shared<Responder>(std::move(call.responder));
    shell.runtime().spawn_blocking([self = shared_from_this(), responder] {
      auto found = self->ask_feed();
      if (!found) return responder->reject(Json(found.error()));
      if (!*found) return responder->resolve(Json(nullptr));
      // The feed is queried without the lock; only rid allocation and the map insert need it.
      std::lock_guard lock(self->mutex_);
      const uint64_t rid = self->next_rid_++;
      const auto& release = **found;
      Json answer{{"rid", rid},
                  {"currentVersion", self->options_.current_version},
                  {"version", release.version},
                  {"date", release.date ? Json(*release.date) : Json(nullptr)},
                  {"body", release.notes}};
      self->pending_[rid] = PendingUpdate{std::move(**found), std::nullopt, false};
      responder->resolve(answer);
    });
  }

  enum class Steps { Download, Install, Both };

  void run(Shell& shell, ServiceCall& call, Steps steps) {
    // Claimed on the calling thread, so a second call for a busy rid is rejected at once.
    auto rid = claim(call.args);
    if (!rid) return call.responder.reject(Json(rid.error()));
    auto responder = std::make_shared<Responder>(std::move(call.responder));
    // The task keeps `shell` by reference, so the shell must outlive it.
    shell.runtime().spawn_blocking([self = shared_from_this(), &shell, responder, steps, rid = *rid] {
      Status done = self->carry_out(shell, rid, steps);
      // Runs whatever happened; after an install the entry is already erased and `release` finds
      // nothing.
      self->release(rid);
      if (!done) return responder->reject(Json(done.error()));
      responder->resolve(Json(nullptr));
      // Runs after the page has its answer. `installer` is non-null here because carry_out fails
      // without it.
      if (steps != Steps::Download) self->options_.installer->after_install_answered(shell);
    });
  }

  void restart(ServiceCall& call) {
    if (!options_.installer) return call.responder.reject(Json("restarting is not available"));
    auto restarted = options_.installer->restart();
    if (!restarted) return call.responder.reject(Json(restarted.error()));
    call.responder.resolve(Json(nullptr));
  }

 private:
  Result<std::optional<UpdateRelease>> ask_feed() {
    if (options_.settings.endpoints.empty()) return fail("no update endpoint is configured");
    std::string errors;
    // The endpoints are tried in order; the first that answers decides.
    for (const auto& endpoint : options_.settings.endpoints) {
      const auto url = fill_update_endpoint(endpoint, options_.target, options_.arch, options_.current_version);
      auto found = check_for_update(url, options_.scope, options_.current_version, options_.limits);
      if (found) return found;
      errors += (errors.empty() ? "" : "; ") + found.error();
    }
    return fail(errors);
  }

  Result<uint64_t> claim(const Json& args) {
    // The rid must be an unsigned JSON number; negative or fractional values are rejected.
    if (!args.is_object() || !args.contains("rid") || !args["rid"].is_number_unsigned())
      return fail("invalid args: rid must be an update id");
    const auto rid = args["rid"].get<uint64_t>();
    std::lock_guard lock(mutex_);
    auto it = pending_.find(rid);
    if (it == pending_.end()) return fail(fmt::format("unknown update id {}", rid));
    if (it->second.busy) return fail("this update is already being downloaded or installed");
    it->second.busy = true;
    return rid;
  }

  void release(uint64_t rid) {
    std::lock_guard lock(mutex_);
    if (auto it = pending_.find(rid); it != pending_.end()) it->second.busy = false;
  }

  // The entry cannot vanish here: only this function erases it, and the busy flag lets one call
  // per rid run.
  Status carry_out(Shell& shell, uint64_t rid, Steps steps) {
    if (!options_.installer) return fail("installing updates is not available on this system");
    UpdateRelease release;
    std::optional<std::filesystem::path> package;
    {
      std::lock_guard lock(mutex_);
      release = pending_[rid].release;
      package = pending_[rid].package;
    }
    if (steps != Steps::Install) {
      auto downloaded = download_and_verify(shell, rid, release);
      if (!downloaded) return std::unexpected(downloaded.error());
      // The earlier package is removed only after a new one has been verified.
      if (package) remove_quietly(*package);
      package = *downloaded;
      std::lock_guard lock(mutex_);
      pending_[rid].package = package;
    }
    if (steps == Steps::Download) return {};
    if (!package) return fail("this update has not been downloaded yet");
    Status installed = options_.installer->install(*package, release.version);
    // The package and the entry go even when installing fails, so another try needs a fresh check.
    remove_quietly(*package);
    std::lock_guard lock(mutex_);
    pending_.erase(rid);
    return installed;
  }

  Result<std::filesystem::path> download_and_verify(Shell& shell, uint64_t rid, const UpdateRelease& release) {
    // Refuse a key or signature that cannot work before anything is fetched.
    auto key = minisign::parse_public_key(options_.settings.public_key);
    if (!key) return fail(key.error());
    auto signature = minisign::parse_signature(release.signature);
    if (!signature) return fail(signature.error());

    auto folder = options_.installer->download_folder();
    if (!folder) return std::unexpected(folder.error());
    // The version has passed parse_semantic_version, so it holds only letters, digits, '.', '-'
    // and '+' and cannot add a path separator.
    auto file = unique_file(*folder, release.version);
    if (!file) return std::unexpected(file.error());

    auto emit = [&shell, rid](const char* event, Json data) {
      shell.emit(kProgressEvent, Json{{"rid", rid}, {"event", event}, {"data", std::move(data)}});
    };
    DownloadProgress progress;
    progress.started = [&](std::optional<uint64_t> length) {
      emit("Started", Json{{"contentLength", length ? Json(*length) : Json(nullptr)}});
    };
    progress.progress = [&](uint64_t chunk) { emit("Progress", Json{{"chunkLength", chunk}}); };
    progress.finished = [&] { emit("Finished", Json::object()); };
    Status downloaded = download_package(release.url, options_.scope, *file, options_.limits, progress);
    // Verification runs only after a complete download, and a failure of either step removes the
    // file.
    if (downloaded) downloaded = minisign::verify_file(*key, *signature, *file);
    if (!downloaded) {
      remove_quietly(*file);
      return std::unexpected(downloaded.error());
    }
    return *file;
  }

  // A failure in create_directories is ignored here. The names tried are
  // ".update-<version>-0.part" through "-99.part".
  static Result<std::filesystem::path> unique_file(const std::filesystem::path& folder, const std::string& version) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (int attempt = 0; attempt < 100; ++attempt) {
      auto candidate = folder / fmt::format(".update-{}-{}.part", version, attempt);
      if (!std::filesystem::exists(candidate, error)) return candidate;
    }
    return fail(fmt::format("no free file name for the update in {}", folder.string()));
  }

  // The error_code overload never throws; failures are dropped.
  static void remove_quietly(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::remove(path, error);
  }

  UpdaterOptions options_;
  // Guards `next_rid_` and `pending_`.
  std::mutex mutex_;
  // Starts at 1 and only grows, so a rid is never reused.
  uint64_t next_rid_ = 1;
  std::map<uint64_t, PendingUpdate> pending_;
};

}  // namespace

// One Updater serves all five commands, and each handler's shared_ptr keeps it alive as long as
// the router holds the handlers.
void register_updater_service(ServiceRouter& router, UpdaterOptions options) {
  auto updater = std::make_shared<Updater>(std::move(options));
  router.add("updater|check", [updater](Shell& shell, ServiceCall& call) { updater->check(shell, call); });
  router.add("updater|download",
             [updater](Shell& shell, ServiceCall& call) { updater->run(shell, call, Updater::Steps::Download); });
  router.add("updater|install",
             [updater](Shell& shell, ServiceCall& call) { updater->run(shell, call, Updater::Steps::Install); });
  router.add("updater|download_and_install",
             [updater](Shell& shell, ServiceCall& call) { updater->run(shell, call, Updater::Steps::Both); });
  router.add("process|restart", [updater](Shell&, ServiceCall& call) { updater->restart(call); });
}

}  // namespace orv::platform
