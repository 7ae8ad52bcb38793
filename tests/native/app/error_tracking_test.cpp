#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app_version.hpp"
#include "build_settings.hpp"
#include "base/ascii.hpp"
#include "app/error_tracking.hpp"
#include "platform_facts.hpp"
#include "scoped_env.hpp"

namespace {

namespace et = orv::error_tracking;
using orv::Json;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// ---- endpoint, release and environment ------------------------------------

TEST(ErrorEndpoint, BuiltInValueParses) {
  std::string text = orv::build::kErrorEndpoint;
  EXPECT_EQ(text.size(), 95u);
  auto endpoint = et::parse_endpoint(text);
  ASSERT_TRUE(endpoint) << endpoint.error();
  EXPECT_EQ(endpoint->public_key.size(), 32u);
  EXPECT_EQ(endpoint->scheme, "https");
  EXPECT_EQ(endpoint->text(), text);
  EXPECT_EQ(endpoint->envelope_url(), "https://" + endpoint->host + "/api/" + endpoint->project_id +
                                          "/envelope/?sentry_key=" + endpoint->public_key + "&sentry_version=7");
}

TEST(ErrorEndpoint, StrictForm) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"https://0123456789abcdef0123456789abcdef@o1.ingest.example.io/4508823119421520777", true},
      {"https://0123456789ABCDEF0123456789ABCDEF@ingest.example.io/1", true},
      {"https://0123456789abcdef0123456789abcdef@ingest.example.io:8443/7", true},
      {"http://0123456789abcdef0123456789abcdef@ingest.example.io/1", false},
      {"ftp://0123456789abcdef0123456789abcdef@ingest.example.io/1", false},
      {"https://0123456789abcdef0123456789abcde@ingest.example.io/1", false},
      {"https://0123456789abcdef0123456789abcdef0@ingest.example.io/1", false},
      {"https://0123456789abcdef0123456789abcdeg@ingest.example.io/1", false},
      {"https://ingest.example.io/1", false},
      {"https://0123456789abcdef0123456789abcdef:secret@ingest.example.io/1", false},
      {"https://0123456789abcdef0123456789abcdef@ingest.example.io", false},
      {"https://0123456789abcdef0123456789abcdef@ingest.example.io/", false},
      {"https://0123456789abcdef0123456789abcdef@ingest.example.io/12a", false},
      {"https://0123456789abcdef0123456789abcdef@ingest.example.io/-1", false},
      {"https://0123456789abcdef0123456789abcdef@ingest.example.io/prefix/1", false},
      {"https://0123456789abcdef0123456789abcdef@ingest.example.io/1/", false},
      {"https://0123456789abcdef0123456789abcdef@ingest.example.io/1?x=1", false},
      {"https://0123456789abcdef0123456789abcdef@ingest.example.io/1#f", false},
      {"not an endpoint", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto endpoint = et::parse_endpoint(c.text);
    EXPECT_EQ(endpoint.has_value(), c.valid) << c.text;
  }
  auto endpoint = et::parse_endpoint("https://0123456789abcdef0123456789abcdef@Ingest.Example.io:8443/7");
  ASSERT_TRUE(endpoint);
  EXPECT_EQ(endpoint->host, "ingest.example.io");
  EXPECT_EQ(endpoint->port, 8443);
  EXPECT_EQ(endpoint->project_id, "7");
  EXPECT_EQ(endpoint->envelope_url(),
            "https://ingest.example.io:8443/api/7/envelope/?sentry_key=0123456789abcdef0123456789abcdef&sentry_version=7");
}

TEST(ErrorRelease, PackageNameAtVersion) {
  EXPECT_EQ(et::release_name(), std::string("mirvane-desktop@") + orv::app_version());
  EXPECT_EQ(et::release_name(), "mirvane-desktop@1.1.0");
  EXPECT_EQ(&et::release_name(), &et::release_name());
}

TEST(ErrorEnvironment, ValueOrProduction) {
  EXPECT_EQ(et::environment_from(nullptr), "production");
  EXPECT_EQ(et::environment_from(""), "production");
  EXPECT_EQ(et::environment_from("staging"), "staging");
}

TEST(ErrorOptions, BuiltInOptions) {
  auto options = et::built_in_options();
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->endpoint.text(), orv::build::kErrorEndpoint);
  EXPECT_EQ(options->release, et::release_name());
  EXPECT_EQ(options->environment, et::environment_from(std::getenv(orv::build::kErrorEnvironmentVariable)));
  EXPECT_EQ(options->sample_rate, 1.0);
  EXPECT_TRUE(options->attach_stacktrace);
  EXPECT_TRUE(options->network_settings) << "reports must take the system's connection settings";
}

// ---- a local receiver -----------------------------------------------------

struct Envelope {
  Json header, item, event;
  std::string payload;
  std::string key, version, content_type;
};

// A death test's child is, on Windows (and in GoogleTest's threadsafe style),
// this program started again to run the test body up to the dying statement.
// It must report to the receiver of the parent, and with the parent's markers.
bool in_death_test_child() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

// `value` in the parent; the parent's value in a death test's child.
std::string shared_with_death_test_child(const char* name, const std::string& value) {
  if (in_death_test_child()) {
    const char* parents = std::getenv(name);
    return parents ? parents : value;
  }
  orv::test::set_env(name, value.c_str());
  return value;
}

class Receiver {
 public:
  // Only the port of a receiver in another process.
  explicit Receiver(int port) : port_(port) {}

  Receiver() {
    listening_ = true;
    server_.Post(R"(/api/(\d+)/envelope/)", [this](const httplib::Request& request, httplib::Response& response) {
      Envelope envelope;
      auto first = request.body.find('\n');
      auto second = request.body.find('\n', first + 1);
      envelope.header = Json::parse(request.body.substr(0, first), nullptr, false);
      envelope.item = Json::parse(request.body.substr(first + 1, second - first - 1), nullptr, false);
      envelope.payload = request.body.substr(second + 1);
      if (!envelope.payload.empty() && envelope.payload.back() == '\n') envelope.payload.pop_back();
      envelope.event = Json::parse(envelope.payload, nullptr, false);
      envelope.key = request.get_param_value("sentry_key");
      envelope.version = request.get_param_value("sentry_version");
      envelope.content_type = request.get_header_value("Content-Type");
      bool refuse = request.body.find("REFUSE-ME") != std::string::npos;
      {
        std::lock_guard lock(mutex_);
        if (request.matches[1] == "42") received_.push_back(std::move(envelope));
      }
      response.status = refuse ? 500 : 200;
      response.set_content(R"({"id":"x"})", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~Receiver() {
    if (!listening_) return;
    server_.stop();
    thread_.join();
  }

  int port() const { return port_; }

  std::vector<Envelope> with_text(const std::string& text) {
    std::lock_guard lock(mutex_);
    std::vector<Envelope> found;
    for (const auto& envelope : received_)
      if (envelope.payload.find(text) != std::string::npos) found.push_back(envelope);
    return found;
  }

  // Polls: background sends arrive a little later.
  std::optional<Envelope> wait_for(const std::string& text) {
    for (int i = 0; i < 500; ++i) {
      auto found = with_text(text);
      if (!found.empty()) return found.front();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

 private:
  httplib::Server server_;
  bool listening_ = false;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Envelope> received_;
};

et::Endpoint local_endpoint(int port) {
  return et::Endpoint{kKey, "127.0.0.1", "42", "http", static_cast<uint16_t>(port)};
}

// The proxy the test's connection settings name; 0: none (curl's defaults).
std::atomic<int> g_named_proxy_port{0};

orv::platform::NetworkSettings test_network_settings(std::string_view, std::string_view, std::string_view) {
  orv::platform::NetworkSettings settings;
  if (const int port = g_named_proxy_port.load()) settings.proxy = fmt::format("http://127.0.0.1:{}", port);
  return settings;
}

// One receiver and one started client per test process.
Receiver& started_receiver() {
  static Receiver* receiver = [] {
    const char* parents_port = std::getenv("ORV_TEST_RECEIVER_PORT");
    auto* created = in_death_test_child() && parents_port ? new Receiver(std::atoi(parents_port)) : new Receiver;
    if (!in_death_test_child()) orv::test::set_env("ORV_TEST_RECEIVER_PORT", std::to_string(created->port()).c_str());
    et::ClientOptions options;
    options.endpoint = local_endpoint(created->port());
    options.release = et::release_name();
    options.environment = "test-env";
    options.tags = {{"initial", "yes"}};
    options.network_settings = test_network_settings;
    et::start(options);
    et::set_standard_tags();
    return created;
  }();
  return *receiver;
}

// A death test makes its one marker before the dying statement; its child
// takes the parent's latest.
std::string unique_marker(const std::string& name) {
  static int counter = 0;
  return shared_with_death_test_child(
      "ORV_TEST_MARKER", fmt::format("{}-{}-{}", name, ++counter, std::chrono::steady_clock::now().time_since_epoch().count()));
}

void expect_common_fields(const Envelope& envelope, const char* level) {
  EXPECT_EQ(envelope.key, kKey);
  EXPECT_EQ(envelope.version, "7");
  EXPECT_EQ(envelope.content_type, "application/x-sentry-envelope");
  ASSERT_TRUE(envelope.event.is_object()) << envelope.payload;
  const Json& event = envelope.event;
  EXPECT_EQ(envelope.header.value("event_id", ""), event.value("event_id", ""));
  EXPECT_EQ(event.value("event_id", "").size(), 32u);
  EXPECT_EQ(envelope.header.value("dsn", ""), local_endpoint(started_receiver().port()).text());
  EXPECT_EQ(envelope.item.value("type", ""), "event");
  EXPECT_EQ(envelope.item.value("length", size_t{0}), envelope.payload.size());
  EXPECT_EQ(event.value("level", ""), level);
  EXPECT_EQ(event.value("platform", ""), "native");
  EXPECT_EQ(event.value("release", ""), "mirvane-desktop@1.1.0");
  EXPECT_EQ(event.value("environment", ""), "test-env");
  ASSERT_TRUE(event.contains("tags"));
  EXPECT_EQ(event["tags"].value("app", ""), "desktop");
  EXPECT_EQ(event["tags"].value("runtime", ""), "cpp");
  EXPECT_EQ(event["tags"].value("initial", ""), "yes");
  ASSERT_TRUE(event.contains("contexts"));
  EXPECT_FALSE(event["contexts"]["os"].value("name", "").empty());
  EXPECT_FALSE(event["contexts"]["device"].value("arch", "").empty());
  EXPECT_EQ(event["contexts"]["runtime"].value("name", ""), "cpp");
  std::string timestamp = event.value("timestamp", "");
  ASSERT_EQ(timestamp.size(), 24u) << timestamp;
  EXPECT_EQ(timestamp[10], 'T');
  EXPECT_EQ(timestamp.back(), 'Z');
}

void expect_stack(const Json& stacktrace) {
  ASSERT_TRUE(stacktrace.contains("frames")) << stacktrace.dump();
  const Json& frames = stacktrace["frames"];
  ASSERT_GT(frames.size(), 2u);
  bool system_frame = false;
  for (const auto& frame : frames) {
    EXPECT_EQ(frame.value("instruction_addr", "").rfind("0x", 0), 0u);
    const std::string package = orv::lower_ascii(frame.value("package", ""));
    if (package.find(orv::test::system_library_in_stacks()) != std::string::npos) system_frame = true;
  }
  EXPECT_TRUE(system_frame) << "no frame resolved to " << orv::test::system_library_in_stacks() << ": "
                            << frames.dump();
}

TEST(ErrorClient, PlainMessageCarriesReleaseEnvironmentTagsAndStack) {
  auto& receiver = started_receiver();
  std::string marker = unique_marker("Desktop: plain");
  et::capture_message(marker, et::Level::Warning);
  auto envelope = receiver.wait_for(marker);
  ASSERT_TRUE(envelope) << "no envelope arrived";
  expect_common_fields(*envelope, "warning");
  EXPECT_EQ(envelope->event["message"].value("formatted", ""), marker);
  const Json& threads = envelope->event["threads"]["values"];
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_TRUE(threads[0].value("current", false));
  EXPECT_FALSE(threads[0].value("crashed", true));
  expect_stack(threads[0]["stacktrace"]);
}

TEST(ErrorClient, LevelsAreNamed) {
  auto& receiver = started_receiver();
  const std::pair<et::Level, const char*> levels[] = {
      {et::Level::Info, "info"}, {et::Level::Warning, "warning"}, {et::Level::Error, "error"}, {et::Level::Fatal, "fatal"}};
  for (const auto& [level, name] : levels) {
    std::string marker = unique_marker(std::string("level-") + name);
    et::capture_message(marker, level);
    auto envelope = receiver.wait_for(marker);
    ASSERT_TRUE(envelope) << name;
    EXPECT_EQ(envelope->event.value("level", ""), name);
  }
}

TEST(ErrorClient, LaterTagsReachLaterEvents) {
  auto& receiver = started_receiver();
  std::string before = unique_marker("before-tag");
  et::capture_message(before, et::Level::Info);
  et::set_tag("screen", "media");
  std::string after = unique_marker("after-tag");
  et::capture_message(after, et::Level::Info);
  auto first = receiver.wait_for(before);
  auto second = receiver.wait_for(after);
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(first->event["tags"].contains("screen"));
  EXPECT_EQ(second->event["tags"].value("screen", ""), "media");
}

TEST(ErrorClient, InvalidUtf8InAMessageStillArrives) {
  auto& receiver = started_receiver();
  std::string marker = unique_marker("bad-bytes");
  et::capture_message(marker + " \xff\xfe disk", et::Level::Error);
  auto envelope = receiver.wait_for(marker);
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->event["message"].value("formatted", ""), marker + " \xef\xbf\xbd\xef\xbf\xbd disk");
}

// Behind a company proxy a report reaches the service only through it.
TEST(ErrorClient, ReportsGoThroughTheProxyTheConnectionSettingsName) {
  auto& receiver = started_receiver();
  httplib::Server proxy;
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> seen;  // target, body
  proxy.Post(".*", [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    seen.emplace_back(request.target, request.body);
    response.set_content(R"({"id":"x"})", "application/json");
  });
  const int port = proxy.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { proxy.listen_after_bind(); });
  struct Stop {
    httplib::Server& server;
    std::thread& thread;
    ~Stop() {
      g_named_proxy_port = 0;
      server.stop();
      thread.join();
    }
  } stop{proxy, serving};

  g_named_proxy_port = port;
  const std::string marker = unique_marker("through-the-proxy");
  et::capture_message(marker, et::Level::Error);
  std::string target;
  for (int i = 0; i < 500 && target.empty(); ++i) {
    {
      std::lock_guard lock(mutex);
      for (const auto& [path, body] : seen)
        if (body.find(marker) != std::string::npos) target = path;
    }
    if (target.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string envelope_url = local_endpoint(receiver.port()).envelope_url();
  EXPECT_EQ(target, envelope_url) << "the proxy did not carry the report";
  EXPECT_TRUE(receiver.with_text(marker).empty()) << "the report went around the proxy";
}

TEST(ErrorClient, RefusedSendDoesNotStopLaterOnes) {
  auto& receiver = started_receiver();
  std::string refused = unique_marker("REFUSE-ME");
  et::capture_message(refused, et::Level::Error);
  ASSERT_TRUE(receiver.wait_for(refused));
  std::string next = unique_marker("after-refusal");
  et::capture_message(next, et::Level::Error);
  EXPECT_TRUE(receiver.wait_for(next));
}

TEST(ErrorClient, MessagesFromManyThreadsAllArrive) {
  auto& receiver = started_receiver();
  std::string marker = unique_marker("threads");
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] { et::capture_message(fmt::format("{}#{}#", marker, i), et::Level::Error); });
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(receiver.wait_for(fmt::format("{}#{}#", marker, i))) << i;
}

// ---- fatal paths, each in a child process that then ends -------------------

// Each child is this program started afresh, never a bare fork of the parent:
// the parent runs the receiver's and the client's threads, and a fork taken
// while one of them holds an allocator lock (AddressSanitizer's allocator has
// no fork handler) leaves the child's reporting thread waiting on it for good.
class ErrorClientDeathTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ErrorClientDeathTest, CaptureFatalIsSentBeforeItReturns) {
  auto& receiver = started_receiver();
  std::string marker = unique_marker("fatal-start-up");
  // The child ends right after the call; only a synchronous send gets through.
  EXPECT_EXIT(
      {
        et::capture_fatal(marker);
        std::_Exit(3);
      },
      testing::ExitedWithCode(3), "");
  auto found = receiver.with_text(marker);
  ASSERT_EQ(found.size(), 1u);
  expect_common_fields(found[0], "fatal");
  EXPECT_EQ(found[0].event["message"].value("formatted", ""), marker);
  expect_stack(found[0].event["threads"]["values"][0]["stacktrace"]);
}

TEST_F(ErrorClientDeathTest, UncaughtExceptionIsReportedAsCrash) {
  auto& receiver = started_receiver();
  std::string marker = unique_marker("boom");
  EXPECT_DEATH(
      {
        et::install_crash_handler();
        try {
          throw std::runtime_error(marker);
        } catch (...) {
          std::terminate();
        }
      },
      "");
  auto found = receiver.with_text(marker);
  ASSERT_EQ(found.size(), 1u);
  expect_common_fields(found[0], "fatal");
  const Json& exception = found[0].event["exception"]["values"][0];
  EXPECT_EQ(exception.value("type", ""), "std::runtime_error");
  EXPECT_EQ(exception.value("value", ""), marker);
  EXPECT_EQ(exception["mechanism"].value("type", ""), "terminate");
  EXPECT_FALSE(exception["mechanism"].value("handled", true));
  expect_stack(exception["stacktrace"]);
  // The abort that follows the terminate handler is not reported a second time.
  EXPECT_TRUE(receiver.with_text("\"SIGABRT\"").empty());
}

TEST_F(ErrorClientDeathTest, FatalSignalIsReportedAsCrash) {
  auto& receiver = started_receiver();
  const auto fault = orv::test::provoked_fault();  // SIGSEGV on Linux
  // The child's scope carries this run's marker, so an earlier run's report
  // (the test repeated in one process) cannot stand in for this one.
  const std::string marker = unique_marker("fatal-signal");
  EXPECT_DEATH(
      {
        et::set_tag("case", marker);
        et::install_crash_handler();
        orv::test::provoke_fault();
      },
      "");
  auto found = receiver.with_text(marker);
  ASSERT_EQ(found.size(), 1u);
  expect_common_fields(found[0], "fatal");
  EXPECT_EQ(found[0].event["tags"].value("case", ""), marker);
  const Json& exception = found[0].event["exception"]["values"][0];
  EXPECT_EQ(exception.value("type", ""), fault.name);
  EXPECT_EQ(exception.value("value", ""), fault.description);
  EXPECT_EQ(exception["mechanism"].value("type", ""), "signalhandler");
  expect_stack(exception["stacktrace"]);
}

// A fresh process where the client never started: every call is a quiet no-op.
TEST_F(ErrorClientDeathTest, CallsBeforeStartDoNothing) {
  EXPECT_EXIT(
      {
        et::capture_message("early", et::Level::Error);
        et::capture_fatal("early");
        et::set_tag("early", "1");
        std::_Exit(7);
      },
      testing::ExitedWithCode(7), "");
}

}  // namespace
