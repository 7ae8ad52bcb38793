/*
 * Performs one refresh-token rotation under the session lock. rotate_holding_the_lock first reuses
 * a token rotated moments ago. Otherwise it reads the stored refresh token, posts it with libcurl
 * and lets classify map the HTTP answer to an outcome. Only a parsed 2xx body counts as Rotated;
 * the new pair is then stored, cached in the shared RotationCache and announced. A 401 or a
 * missing refresh token ends the session, and every other failure is transient.
 */
#include "session/refresh.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cstdio>
#include <future>
#include <memory>
#include <mutex>

#include "build_settings.hpp"
#include "app/error_tracking.hpp"
#include "net/curl_network.hpp"
#include "base/json_text.hpp"
#include "session/body_text.hpp"
#include "session/session.hpp"
#include "session/session_events.hpp"
#include "session/token_store.hpp"

namespace orv::session {

namespace {

constexpr auto kReuseWindow = std::chrono::seconds(10);
constexpr const char* kRefreshPath = "/api/auth/refresh-token";
// A token pair is a few kilobytes; reading more only costs memory.
constexpr size_t kMaxAnswerBytes = 1 << 20;

// What came back from the server; none when no response arrived at all.
struct HttpAnswer {
  long status = 0;
  std::string content_type;
  std::string body;
  // False when the transfer did not end with CURLE_OK, including when collect_body stopped it.
  bool body_complete = false;
};

struct CurlCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// curl_global_init is not thread-safe, so call_once runs it once, whichever thread refreshes
// first.
void ensure_curl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  // Kept so collect_body can ask for the status code while the body streams in.
  CURL* handle = nullptr;
  std::string body;
};

bool is_success(long status) { return status >= 200 && status <= 299; }

// Returning fewer bytes than offered makes libcurl abort the transfer with a write error. The
// limit test subtracts from the bound, which cannot underflow because the body never grows past
// it. With 1,048,000 bytes held, a 1,000-byte chunk exceeds the 576 left and ends the read.
size_t collect_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  long status = 0;
  curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
  // Only a 2xx answer's body matters; stop reading any other at once.
  if (!is_success(status)) return 0;
  // Stopping the transfer leaves the body incomplete: a transient failure.
  if (size * count > kMaxAnswerBytes - transfer->body.size()) return 0;
  transfer->body.append(data, size * count);
  return size * count;
}

std::optional<HttpAnswer> post_refresh_token(const RefreshOptions& options, const std::string& refresh_token) {
  ensure_curl_initialised();
  std::unique_ptr<CURL, CurlCleanup> handle(curl_easy_init());
  if (!handle) return std::nullopt;  // no client, no request

  const std::string url = options.origin + kRefreshPath;
  Json payload = Json::object();
  payload["refreshToken"] = refresh_token;
  std::string body = payload.dump();

  curl_slist* raw_headers = nullptr;
  // The empty Expect: header keeps libcurl from sending Expect: 100-continue and waiting for the
  // server's go-ahead.
  for (const char* header : {"Content-Type: application/json", "Cache-Control: no-cache, no-store", "Expect:"})
    raw_headers = curl_slist_append(raw_headers, header);
  std::unique_ptr<curl_slist, HeaderListCleanup> headers(raw_headers);

  Transfer transfer{handle.get(), {}};
  CURL* curl = handle.get();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Stops libcurl from using signals for time-outs, which a multithreaded process needs.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl reads this buffer during curl_easy_perform without copying it, so body must outlive
  // that call and is wiped only afterwards.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  if (options.ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, options.ca_file->c_str());
  platform::apply_network_settings(curl, url, platform::system_network_settings);

  const CURLcode result = curl_easy_perform(curl);
  wipe(body);

  HttpAnswer answer;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  if (answer.status == 0) return std::nullopt;  // connection, TLS, name or time-out failure
  char* content_type = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type)
    answer.content_type = content_type;
  answer.body = std::move(transfer.body);
  // A non-2xx answer with a body also ends in a write error here, but classify looks at the status
  // first.
  answer.body_complete = result == CURLE_OK;
  return answer;
}

// No answer, a non-2xx status other than 401, an incomplete body or an unparseable one are all
// Transient; only 401 is SessionDead. The token stays empty; the caller fills it after storing the
// pair.
RefreshOutcome classify(const std::optional<HttpAnswer>& answer, RefreshResponse& response) {
  if (!answer) return {RefreshOutcomeKind::Transient, {}};
  if (!is_success(answer->status))
    return {answer->status == 401 ? RefreshOutcomeKind::SessionDead : RefreshOutcomeKind::Transient, {}};
  if (!answer->body_complete) return {RefreshOutcomeKind::Transient, {}};
  std::string text = decode_body_text(answer->body, answer->content_type);
  auto parsed = parse_refresh_response(text);
  wipe(text);
  if (!parsed) return {RefreshOutcomeKind::Transient, {}};
  response = std::move(*parsed);
  return {RefreshOutcomeKind::Rotated, {}};
}

const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Accepts 3600 whether the reader typed it signed or unsigned, but not -1 or 3600.0.
std::optional<uint64_t> unsigned_integer(const Json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer() && value.get<int64_t>() >= 0) return static_cast<uint64_t>(value.get<int64_t>());
  return std::nullopt;
}

}  // namespace

Json refresh_outcome_json(const RefreshOutcome& outcome) {
  Json json = Json::object();
  switch (outcome.kind) {
    case RefreshOutcomeKind::Rotated:
      json["outcome"] = "rotated";
      json["token"] = outcome.token;
      break;
    case RefreshOutcomeKind::SessionDead:
      json["outcome"] = "session-dead";
      break;
    case RefreshOutcomeKind::Transient:
      json["outcome"] = "transient";
      break;
  }
  return json;
}

// The reader is capped at the same size as the answer. In the array form the order is access
// token, refresh token, lifetime, as in ["…","…",3600].
std::optional<RefreshResponse> parse_refresh_response(std::string_view text) {
  JsonReadOptions json_options;
  json_options.max_bytes = kMaxAnswerBytes;
  JsonRead read = read_json(text, json_options);
  if (!read.ok()) return std::nullopt;
  const Json* value = &read.value;
  const Json *access = nullptr, *refresh = nullptr, *expires = nullptr;
  if (value->is_object()) {
    access = member(*value, "accessToken");
    refresh = member(*value, "refreshToken");
    expires = member(*value, "expiresIn");
  } else if (value->is_array() && value->size() == 3) {
    access = &(*value)[0];
    refresh = &(*value)[1];
    expires = &(*value)[2];
  }
  if (!access || !refresh || !expires || !access->is_string() || !refresh->is_string()) return std::nullopt;
  auto lifetime = unsigned_integer(*expires);
  if (!lifetime) return std::nullopt;
  RefreshResponse response{access->get<std::string>(), refresh->get<std::string>(), *lifetime};
  // A truncated token is wiped along with its partner before the answer is refused.
  if (response.access_token.size() < kShortestAccessToken) {
    wipe(response.access_token);
    wipe(response.refresh_token);
    return std::nullopt;
  }
  return response;
}

RefreshOptions production_refresh_options() {
  RefreshOptions options;
  options.origin = build::kProductionOrigin;
  return options;
}

namespace {

// Runs only while the session lock is held, so the cache needs no further guard.
RefreshOutcome rotate_holding_the_lock(platform::Shell& shell, const RefreshOptions& options, RotationCache& cache) {
  if (cache.access_token && cache.rotated_at) {
    const WallTime now = options.now();
    // Reuse needs now at or after rotated_at and under 10 s later. Rotated at T, a call at T+9.9 s
    // gets the cached token, one at T+10 s asks the server again, and so does one before T after a
    // clock step.
    if (now >= *cache.rotated_at && now - *cache.rotated_at < kReuseWindow)
      return {RefreshOutcomeKind::Rotated, *cache.access_token};
  }

  const std::string service = token_service(shell);
  auto* store = shell.services().credentials;
  // A slow or hung keyring says nothing about the session: try again later
  // rather than sign the user out.
  auto answered = read_token_answered(store, service, kRefreshTokenUser);
  if (!answered) return {RefreshOutcomeKind::Transient, {}};
  // The outer layer said the store answered; the inner one says whether a refresh token is stored,
  // and none means there is no session to renew.
  auto refresh_token = std::move(*answered);
  if (!refresh_token) return {RefreshOutcomeKind::SessionDead, {}};

  auto answer = post_refresh_token(options, *refresh_token);
  wipe(*refresh_token);
  RefreshResponse response;
  RefreshOutcome outcome = classify(answer, response);
  if (outcome.kind != RefreshOutcomeKind::Rotated) return outcome;

  // A failed store still hands the new token out: the server has already
  // retired the old pair.
  if (auto stored = store_token(store, service, kAccessTokenUser, response.access_token); !stored)
    warn_persist_failure("access", stored.error());
  if (auto stored = store_token(store, service, kRefreshTokenUser, response.refresh_token); !stored)
    warn_persist_failure("refresh", stored.error());
  wipe(response.refresh_token);
  // The cache and its time are set after both store attempts, so the window starts once the new
  // pair is in place.
  cache.access_token = response.access_token;
  cache.rotated_at = options.now();
  emit_session_refreshed(shell, {response.access_token, response.expires_in});
  return {RefreshOutcomeKind::Rotated, std::move(response.access_token)};
}

}  // namespace

// Returns once queued; the options move into the task. done runs while the lock is held, so it
// must not wait for another session call, which would queue behind it and never start.
void refresh_session(platform::Shell& shell, RefreshOptions options, std::function<void(RefreshOutcome)> done) {
  with_session_lock(shell, [&shell, options = std::move(options), done = std::move(done)](RotationCache& cache) {
    done(rotate_holding_the_lock(shell, options, cache));
  });
}

RefreshOutcome refresh_session(platform::Shell& shell, const RefreshOptions& options) {
  std::promise<RefreshOutcome> answer;
  auto future = answer.get_future();
  refresh_session(shell, options, [&answer](RefreshOutcome outcome) { answer.set_value(std::move(outcome)); });
  return future.get();
}

void warn_persist_failure(std::string_view kind, std::string_view message) {
  std::fputs(fmt::format("Failed to persist rotated {} token: {}\n", kind, message).c_str(), stderr);
  error_tracking::capture_message(fmt::format("Desktop: failed to persist rotated {} token: {}", kind, message),
                                  error_tracking::Level::Error);
}

}  // namespace orv::session
