/*
 * Builds error events as JSON and delivers them with libcurl to the hosted service's envelope
 * endpoint. start creates one Client, publishes it through the atomic g_client, and starts a
 * detached thread that drains the client's queue in send_queued. capture_message pushes onto that
 * queue, which is capped at kMaxQueued. Fatal reports from capture_fatal, the terminate handler
 * and the crash-signal callback skip the queue and post synchronously from the calling thread with
 * a bounded timeout; only the first of them is sent. Tags live in a process-wide Scope that exists
 * before start, and each event copies them together with the OS and runtime context.
 */
#include "app/error_tracking.hpp"

#include "app_version.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <typeinfo>

#include <curl/curl.h>
#include <fmt/format.h>

#include "build_settings.hpp"
#include "net/url.hpp"
#include "platform/crash_signals.hpp"
#include "net/curl_network.hpp"
#include "platform/stack_trace.hpp"
#include "platform/system_info.hpp"

namespace orv::error_tracking {
namespace {

// How long a fatal report may hold up the end of the process.
constexpr std::chrono::milliseconds kFatalWait{2000};
// Background sends give up quickly; a lost report is acceptable, a stuck queue is not.
constexpr long kConnectTimeoutMs = 5000;
constexpr long kSendTimeoutMs = 10000;
// Events waiting beyond this are dropped, so an unreachable service cannot grow memory.
constexpr size_t kMaxQueued = 100;

// The return after the switch covers a Level value outside the four enumerators, such as one made
// by a cast.
const char* level_name(Level level) {
  switch (level) {
    case Level::Info: return "info";
    case Level::Warning: return "warning";
    case Level::Error: return "error";
    case Level::Fatal: return "fatal";
  }
  return "error";
}

// Both letter cases are accepted. An empty string passes, so callers check the length separately,
// as parse_endpoint does with 32.
bool is_hex_text(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// Produces 128 random bits as 32 lowercase hex digits from two 64-bit draws. The mutex guards the
// shared generator because events are built on any thread.
std::string random_event_id() {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  std::lock_guard lock(mutex);
  return fmt::format("{:016x}{:016x}", generator(), generator());
}

// A rate of 1 or more always sends and 0 or less never does, without touching the generator. For a
// rate of 0.25, an event passes when the uniform draw in [0,1) is below 0.25, so about one event
// in four is kept.
bool sampled(double rate) {
  if (rate >= 1.0) return true;
  if (rate <= 0.0) return false;
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  std::lock_guard lock(mutex);
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator) < rate;
}

// RFC 3339 in UTC with milliseconds, e.g. "2026-03-01T12:00:00.250Z".
std::string utc_timestamp() {
  using namespace std::chrono;
  // Truncating to milliseconds first makes subseconds() a count from 0 to 999. floor<days> gives
  // the calendar date, and the remainder gives the time of day.
  auto now = time_point_cast<milliseconds>(system_clock::now());
  auto day = floor<days>(now);
  year_month_day date{day};
  hh_mm_ss time{now - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     time.hours().count(), time.minutes().count(), time.seconds().count(),
                     time.subseconds().count());
}

// __cxa_demangle returns a malloc'd buffer, which unique_ptr frees with std::free after it has
// been copied into the result. On any failure status is non-zero and the mangled name comes back
// unchanged.
std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                        &std::free);
  return status == 0 && demangled ? demangled.get() : name;
}

// Oldest caller first, as the event format wants.
Json stacktrace_json(const std::vector<uintptr_t>& addresses) {
  // Reverse iteration puts the last symbolised frame first. The function and package keys are
  // added only when symbolize found a name, and the address is always written as 0x-prefixed hex.
  Json frames = Json::array();
  auto symbols = platform::symbolize(addresses);
  for (auto it = symbols.rbegin(); it != symbols.rend(); ++it) {
    Json frame = {{"instruction_addr", fmt::format("0x{:x}", it->address)}};
    if (!it->function.empty()) frame["function"] = it->function;
    if (!it->module.empty()) frame["package"] = it->module;
    frames.push_back(std::move(frame));
  }
  return {{"frames", std::move(frames)}};
}

// The hash of the thread id is used as the thread number, so the same thread gives the same number
// within one run.
uint64_t current_thread_number() {
  return static_cast<uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

// ---- client state ----
// Scope tags exist before the client starts, so set_tag works at any time.
struct Scope {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> tags;
};

// Created on first use; static initialisation makes that first creation thread-safe.
Scope& scope() {
  static Scope* instance = new Scope;  // never destroyed: threads may use it during exit
  return *instance;
}

// Keeps keys unique: an existing key has its value replaced in place, so tags keep the order of
// their first insertion. Lookup is a linear scan under the scope mutex.
void put_tag(std::string key, std::string value) {
  auto& s = scope();
  std::lock_guard lock(s.mutex);
  for (auto& tag : s.tags) {
    if (tag.first == key) {
      tag.second = std::move(value);
      return;
    }
  }
  s.tags.emplace_back(std::move(key), std::move(value));
}

// Copies the tags under the lock, so an event carries them as they were when it was built, not
// when it is sent.
Json tags_json() {
  auto& s = scope();
  std::lock_guard lock(s.mutex);
  Json tags = Json::object();
  for (const auto& [key, value] : s.tags) tags[key] = value;
  return tags;
}

// One queued event. Its JSON is complete except, when stack is non-empty, for the stacktrace that
// send_queued fills in.
struct Pending {
  Json event;
  std::vector<uintptr_t> stack;  // symbolised on the sending thread
};

// Shared by capture callers and the sender thread. mutex guards queue, wake signals each push, and
// fatal_reported lets only the first fatal send go out.
struct Client {
  ClientOptions options;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Pending> queue;
  std::atomic<bool> fatal_reported{false};
};

// Null until start has its thread running; every capture call loads it once and does nothing while
// it is null. Once set it is never cleared or freed, so a loaded pointer stays valid.
std::atomic<Client*> g_client{nullptr};

// system_info() is read for every event, and kernel_version is added only when non-empty. The
// compiler string uses the __VERSION__ macro when the compiler defines it.
Json contexts_json() {
  const auto& system = platform::system_info();
  Json os = {{"name", system.os_name}, {"version", system.os_version}};
  if (!system.kernel_version.empty()) os["kernel_version"] = system.kernel_version;
#if defined(__VERSION__)
  const char* compiler = "g++ " __VERSION__;
#else
  const char* compiler = "unknown";
#endif
  return {{"os", std::move(os)},
          {"runtime", {{"name", "cpp"}, {"version", compiler}}},
          {"device", {{"arch", system.arch}}}};
}

// Holds the fields every event carries. The id and timestamp are fresh on each call, and the tags
// are a snapshot.
Json base_event(const Client& client, Level level) {
  return {{"event_id", random_event_id()},
          {"timestamp", utc_timestamp()},
          {"platform", "native"},
          {"level", level_name(level)},
          {"release", client.options.release},
          {"environment", client.options.environment},
          {"tags", tags_json()},
          {"contexts", contexts_json()}};
}

// Describes only the current thread. capture_message passes an empty stack here and send_queued
// replaces the stacktrace later. capture_fatal passes the real stack because its event never goes
// through the queue.
Json thread_json(const std::vector<uintptr_t>& stack, bool crashed) {
  return {{"values",
           Json::array({{{"id", current_thread_number()},
                         {"current", true},
                         {"crashed", crashed},
                         {"stacktrace", stacktrace_json(stack)}}})}};
}

std::string dump(const Json& value) {
  // Messages may carry text in any encoding; bad bytes must not lose the event.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The envelope is three newline-terminated JSON lines: a header with the event id, the endpoint
// text and the send time; an item header; then the payload. The payload is dumped first so that
// the item's length is its exact byte count.
std::string envelope_for(const Endpoint& endpoint, const Json& event) {
  std::string payload = dump(event);
  Json header = {{"event_id", event.value("event_id", "")}, {"dsn", endpoint.text()}, {"sent_at", utc_timestamp()}};
  Json item = {{"type", "event"}, {"length", payload.size()}, {"content_type", "application/json"}};
  return dump(header) + "\n" + dump(item) + "\n" + payload + "\n";
}

// Returning the full size tells curl the response was consumed; the body itself is ignored.
size_t discard_body(char*, size_t size, size_t count, void*) { return size * count; }

// One POST; every failure is swallowed, the caller has nobody to tell.
void post_envelope(const ClientOptions& options, const std::string& body, long timeout_ms) {
  // CURLOPT_POSTFIELDS does not copy the data, so body must outlive curl_easy_perform; it does,
  // because it is the caller's string.
  const Endpoint& endpoint = options.endpoint;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return;
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, "Content-Type: application/x-sentry-envelope"), &curl_slist_free_all);
  std::string url = endpoint.envelope_url();
  std::string agent = fmt::format("orvesta-native/{}", app_version());
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, agent.c_str());
  // Keeps curl from using signals for its timeouts, which curl requires in multithreaded programs.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  // The connect phase gets at most 5 s but never more than the whole timeout, so a fatal send with
  // 2000 ms also connects within 2000 ms.
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, std::min(kConnectTimeoutMs, timeout_ms));
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, discard_body);
  platform::apply_network_settings(curl.get(), url, options.network_settings);
  // The curl result code and the HTTP status are both ignored.
  curl_easy_perform(curl.get());
}

// Runs forever on the detached thread. It blocks until the queue is non-empty and takes the front
// under the lock, then builds and posts outside the lock, so callers pushing events never wait on
// the network.
void send_queued(Client& client) {
  for (;;) {
    Pending pending;
    {
      std::unique_lock lock(client.mutex);
      client.wake.wait(lock, [&] { return !client.queue.empty(); });
      pending = std::move(client.queue.front());
      client.queue.pop_front();
    }
    try {
      // The stack is symbolised here, away from the capturing thread. The path threads.values[0]
      // exists because capture_message set threads with thread_json when it captured the stack.
      if (!pending.stack.empty()) pending.event["threads"]["values"][0]["stacktrace"] = stacktrace_json(pending.stack);
      post_envelope(client.options, envelope_for(client.options.endpoint, pending.event), kSendTimeoutMs);
    } catch (const std::exception&) {
      // A report that cannot be built is dropped like one that cannot be sent.
    }
  }
}

// A fatal report goes out from the calling thread and waits for the answer,
// because the process is about to end. Only the first one is sent.
void send_fatal_now(Client& client, Json event) {
  // exchange marks the fatal report as taken before sampling, so a second fatal event is dropped
  // even when the first was sampled out.
  if (client.fatal_reported.exchange(true)) return;
  if (!sampled(client.options.sample_rate)) return;
  try {
    // kFatalWait.count() is 2000, passed as the whole curl timeout in milliseconds.
    post_envelope(client.options, envelope_for(client.options.endpoint, event), kFatalWait.count());
  } catch (const std::exception&) {
  }
}

// Shared by the terminate handler and the signal callback. The exception entry carries handled
// false and the given mechanism, and the stack is symbolised on the failing thread itself.
void report_crash(const std::string& mechanism, const std::string& type, const std::string& value,
                  const std::vector<uintptr_t>& stack) {
  Client* client = g_client.load();
  if (!client) return;
  try {
    Json event = base_event(*client, Level::Fatal);
    Json exception = {{"type", type},
                      {"value", value},
                      {"mechanism", {{"type", mechanism}, {"handled", false}}},
                      {"stacktrace", stacktrace_json(stack)}};
    event["exception"] = {{"values", Json::array({std::move(exception)})}};
    send_fatal_now(*client, std::move(event));
  } catch (const std::exception&) {
  }
}

// The handler installed before ours; on_terminate calls it after reporting, so its behaviour still
// runs.
std::terminate_handler g_previous_terminate = nullptr;

// Recovers the type and message of the exception in flight. std::exception subclasses give their
// demangled dynamic type and what(); other thrown types give only their demangled type name. With
// no exception in flight, the defaults stay.
void on_terminate() {
  std::string type = "std::terminate";
  std::string value = "terminate called without an active exception";
  if (auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      type = demangle(typeid(error).name());
      value = error.what();
    } catch (...) {
      if (auto* info = abi::__cxa_current_exception_type()) type = demangle(info->name());
      value = "terminate called after throwing an exception";
    }
  }
  report_crash("terminate", type, value, platform::capture_stack(1));
  // The standard handler still prints the exception and aborts.
  if (g_previous_terminate) g_previous_terminate();
  // Reached when the previous handler returns or there was none, so the process always ends here.
  std::abort();
}

}  // namespace

std::string Endpoint::envelope_url() const {
  std::string authority = port ? fmt::format("{}:{}", host, *port) : host;
  return fmt::format("{}://{}/api/{}/envelope/?sentry_key={}&sentry_version=7", scheme, authority, project_id,
                     public_key);
}

std::string Endpoint::text() const {
  std::string authority = port ? fmt::format("{}:{}", host, *port) : host;
  return fmt::format("{}://{}@{}/{}", scheme, public_key, authority, project_id);
}

// The checks run in order and each failure returns its own message. The path must be exactly one
// segment of decimal digits, so "/42" passes while "/abc" or two segments fail.
Result<Endpoint> parse_endpoint(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) return fail("error-tracking endpoint is not a URL");
  if (parsed->scheme != "https") return fail("error-tracking endpoint must use https");
  if (parsed->username.size() != 32 || !is_hex_text(parsed->username))
    return fail("error-tracking endpoint needs a public key of 32 hexadecimal digits");
  if (!parsed->password.empty()) return fail("error-tracking endpoint must not carry a secret key");
  if (!parsed->host || parsed->host->empty()) return fail("error-tracking endpoint has no host");
  if (parsed->query || parsed->fragment) return fail("error-tracking endpoint has a query or fragment");
  if (parsed->path.size() != 1 || parsed->path[0].empty() ||
      parsed->path[0].find_first_not_of("0123456789") != std::string::npos)
    return fail("error-tracking endpoint needs a numeric project id as its only path segment");
  // The scheme is always https at this point, and port is set only when the URL had one.
  return Endpoint{parsed->username, *parsed->host, parsed->path[0], parsed->scheme, parsed->port};
}

const std::string& release_name() {
  static const std::string name = std::string("mirvane-desktop@") + app_version();
  return name;
}

std::string environment_from(const char* env_value) {
  if (env_value && *env_value) return env_value;
  return "production";
}

// sample_rate and attach_stacktrace keep their defaults of 1.0 and true, and tags stay empty.
Result<ClientOptions> built_in_options() {
  auto endpoint = parse_endpoint(build::kErrorEndpoint);
  if (!endpoint) return fail(endpoint.error());
  ClientOptions options;
  options.endpoint = std::move(*endpoint);
  options.release = release_name();
  options.environment = environment_from(std::getenv(build::kErrorEnvironmentVariable));
  options.network_settings = platform::system_network_settings;
  return options;
}

void set_standard_tags() {
  put_tag("app", "desktop");
  put_tag("runtime", "cpp");
}

// call_once turns later calls into no-ops, even when the first one could not start the thread. The
// option tags go into the process-wide scope, not onto the client.
void start(ClientOptions options) {
  static std::once_flag once;
  std::call_once(once, [&] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (auto& [key, value] : options.tags) put_tag(key, value);
    auto* client = new Client;  // never destroyed: the client is not flushed at exit
    client->options = std::move(options);
    // If the thread cannot be created, the client is deleted and g_client stays null, which turns
    // every capture into a no-op. The client is published only after its sender thread exists.
    try {
      std::thread([client] { send_queued(*client); }).detach();
    } catch (const std::system_error&) {
      delete client;
      return;
    }
    g_client.store(client);
  });
}

void set_tag(std::string key, std::string value) { put_tag(std::move(key), std::move(value)); }

// The caller only builds the event and captures raw addresses; symbolising and sending happen on
// the sender thread. Sampling comes first, so a sampled-out event costs nothing more.
void capture_message(std::string message, Level level) {
  Client* client = g_client.load();
  if (!client) return;
  try {
    if (!sampled(client->options.sample_rate)) return;
    Pending pending{base_event(*client, level), {}};
    pending.event["message"] = {{"formatted", std::move(message)}};
    if (client->options.attach_stacktrace) {
      pending.stack = platform::capture_stack(1);
      pending.event["threads"] = thread_json({}, false);
    }
    {
      std::lock_guard lock(client->mutex);
      // When 100 events are waiting, the new event is dropped and the older ones are kept.
      if (client->queue.size() >= kMaxQueued) return;
      client->queue.push_back(std::move(pending));
    }
    // Notifies after the lock is released, so the woken sender can take the lock at once.
    client->wake.notify_one();
  } catch (const std::exception&) {
    // Reporting must never break the caller.
  }
}

// Unlike capture_message, this symbolises and posts on the calling thread and blocks for up to 2
// s. It shares the once-only guard with crash reports, so after a fatal message a later crash
// report is not sent.
void capture_fatal(std::string message) {
  Client* client = g_client.load();
  if (!client) return;
  try {
    Json event = base_event(*client, Level::Fatal);
    event["message"] = {{"formatted", std::move(message)}};
    if (client->options.attach_stacktrace) event["threads"] = thread_json(platform::capture_stack(1), false);
    send_fatal_now(*client, std::move(event));
  } catch (const std::exception&) {
  }
}

// Installs the handlers only once. std::set_terminate returns the previous handler, which is kept
// so on_terminate can chain to it. The signal handlers are given kFatalWait plus 500 ms, which is
// 2500 ms.
void install_crash_handler() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_previous_terminate = std::set_terminate(on_terminate);
    auto status = platform::install_crash_signal_handlers(
        [](const platform::CrashSignal& crash) {
          report_crash("signalhandler", crash.name, crash.description, crash.stack);
        },
        kFatalWait + std::chrono::milliseconds(500));
    (void)status;  // without signal handlers, std::terminate is still reported
  });
}

}  // namespace orv::error_tracking
