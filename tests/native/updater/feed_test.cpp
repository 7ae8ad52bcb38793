#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/fake/fake_shell.hpp"
#include "updater/updater.hpp"
#include "test_signer.hpp"

namespace {

using orv::Json;
using orv::Result;
using orv::Status;
using namespace orv::platform;
using orv::test::base64;
using orv::test::TestKey;
namespace fs = std::filesystem;

// ---- the feed's answers ------------------------------------------------------

struct FeedCase {
  const char* name;
  long status;
  std::string body;
  const char* expect;  // "none", a version, or a piece of the error
};

class FeedAnswers : public ::testing::TestWithParam<FeedCase> {};

// Builds a complete feed answer for a version. extra is spliced in just before the closing brace,
// so it must start with a comma.
std::string feed_body(const std::string& version, const std::string& extra = "") {
  return R"({"version":")" + version +
         R"(","notes":"Yeni","pub_date":"2026-12-01T10:00:00Z","url":"https://quillfen.com/p.tar.gz","signature":"c2ln")" +
         extra + "}";
}

// expect chooses the branch. "none" means a valid answer with no update, a leading digit means an
// update to that version, and anything else is a piece of the expected error. The running version
// is 1.1.0 and the size limit 64 KiB.
TEST_P(FeedAnswers, DecodeStrictly) {
  const auto& c = GetParam();
  auto answer = decode_feed_answer(c.status, c.body, "1.1.0", 64 * 1024);
  const std::string expect = c.expect;
  if (expect == "none") {
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_FALSE(answer->has_value()) << (*answer)->version;
  } else if (std::isdigit(static_cast<unsigned char>(expect[0]))) {
    ASSERT_TRUE(answer) << answer.error();
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->version, expect);
  } else {
    ASSERT_FALSE(answer) << "accepted";
    EXPECT_NE(answer.error().find(expect), std::string::npos) << answer.error();
  }
}

// A leading v is dropped before comparing, and 1.10.0 beats 1.1.0 because parts compare as
// numbers. 1.1.0-rc.1 ranks below 1.1.0, so it is no update. Duplicate members at any depth,
// trailing text and 100 nested arrays are all invalid JSON; an unknown member at an allowed depth
// is ignored. The oversized body carries a 70 KiB member against the 64 KiB limit.
INSTANTIATE_TEST_SUITE_P(
    Feed, FeedAnswers,
    ::testing::Values(
        FeedCase{"no_content", 204, "", "none"},
        FeedCase{"newer", 200, feed_body("1.2.0"), "1.2.0"},
        FeedCase{"newer_with_v", 200, feed_body("v1.1.1"), "1.1.1"},
        FeedCase{"newer_minor_by_number_not_text", 200, feed_body("1.10.0"), "1.10.0"},
        FeedCase{"same", 200, feed_body("1.1.0"), "none"},
        FeedCase{"older", 200, feed_body("1.0.9"), "none"},
        FeedCase{"pre_release_of_the_running_version", 200, feed_body("1.1.0-rc.1"), "none"},
        FeedCase{"server_error", 500, "oops", "answered HTTP 500"},
        FeedCase{"not_found", 404, "", "answered HTTP 404"},
        FeedCase{"not_json", 200, "<html>", "not valid JSON"},
        FeedCase{"trailing_text", 200, feed_body("1.2.0") + " x", "not valid JSON"},
        FeedCase{"array", 200, "[1,2]", "not a JSON object"},
        FeedCase{"duplicate_member", 200, feed_body("1.2.0", R"(,"version":"9.9.9")"), "not valid JSON"},
        FeedCase{"duplicate_member_nested", 200, feed_body("1.2.0", R"(,"platforms":{"a":1,"a":2})"),
                 "not valid JSON"},
        // An unknown member nested beyond the bound all outside JSON has.
        FeedCase{"nested_beyond_the_bound", 200,
                 feed_body("1.2.0", ",\"x\":" + std::string(100, '[') + std::string(100, ']')), "not valid JSON"},
        FeedCase{"missing_url", 200, R"({"version":"1.2.0","signature":"c2ln"})", "has no `url`"},
        FeedCase{"missing_signature", 200, R"({"version":"1.2.0","url":"https://x/p"})", "has no `signature`"},
        FeedCase{"version_a_number", 200, R"({"version":1.2,"url":"https://x/p","signature":"s"})",
                 "`version` is not a string"},
        FeedCase{"unknown_member_ignored", 200, feed_body("1.2.0", R"(,"platforms":{})"), "1.2.0"},
        FeedCase{"notes_wrong_type", 200, R"({"version":"1.2.0","url":"https://x/p","signature":"s","notes":5})",
                 "`notes` is not a string"},
        FeedCase{"version_not_semantic", 200, feed_body("1.2"), "not a version number"},
        FeedCase{"version_with_leading_zero", 200, feed_body("1.02.0"), "not a version number"},
        FeedCase{"empty_url", 200, R"({"version":"1.2.0","url":"","signature":"s"})", "`url` is empty"},
        FeedCase{"oversized", 200, feed_body("1.2.0", R"(,"x":")" + std::string(70 * 1024, 'a') + "\""),
                 "larger than"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A null notes becomes an empty string and a missing date stays empty; a full answer keeps notes,
// date and url as sent.
TEST(FeedAnswerFields, NotesAndDateAreOptional) {
  auto answer = decode_feed_answer(200, R"({"version":"2.0.0","url":"https://x/p","signature":"s","notes":null})",
                                   "1.1.0", 1024);
  ASSERT_TRUE(answer && answer->has_value());
  EXPECT_EQ((*answer)->notes, "");
  EXPECT_FALSE((*answer)->date.has_value());
  auto full = decode_feed_answer(200, feed_body("2.0.0"), "1.1.0", 1024);
  ASSERT_TRUE(full && full->has_value());
  EXPECT_EQ((*full)->notes, "Yeni");
  EXPECT_EQ((*full)->date.value_or(""), "2026-12-01T10:00:00Z");
  EXPECT_EQ((*full)->url, "https://quillfen.com/p.tar.gz");
}

// Each version must rank below the next, checked both ways round. Build metadata after + is
// ignored when comparing. The bad list rejects missing or extra parts, leading zeros, non-digits
// and empty or zero-led pre-release identifiers.
TEST(SemanticVersions, PrecedenceFollowsTheRules) {
  const std::vector<std::string> ascending = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                                              "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",
                                              "1.0.1", "1.9.0", "1.10.0", "2.0.0"};
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    auto a = parse_semantic_version(ascending[i]);
    auto b = parse_semantic_version(ascending[i + 1]);
    ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
    EXPECT_LT(compare_semantic_versions(*a, *b), 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(compare_semantic_versions(*b, *a), 0);
  }
  EXPECT_EQ(compare_semantic_versions(*parse_semantic_version("1.2.3+build.5"), *parse_semantic_version("1.2.3")), 0);
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "-1.2.3", "1..3"})
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
}

// Every occurrence of each placeholder is replaced and the query is kept. Values are
// percent-encoded: a space becomes %20, + becomes %2B and / becomes %2F.
TEST(UpdateEndpoint, FillsAllThreePlaceholdersAndKeepsTheQuery) {
  EXPECT_EQ(fill_update_endpoint("https://quillfen.com/api/app/feed/{{target}}/{{arch}}/{{current_version}}?app=mirvane",
                                 "linux", "x86_64", "1.1.0"),
            "https://quillfen.com/api/app/feed/linux/x86_64/1.1.0?app=mirvane");
  EXPECT_EQ(fill_update_endpoint("https://h/{{target}}/{{target}}?v={{current_version}}", "a b", "x", "1.0.0+a/b"),
            "https://h/a%20b/a%20b?v=1.0.0%2Ba%2Fb");
}

// ---- against a local server ---------------------------------------------------

// ctest runs each test in a process of its own, several at once: no two may share a path.
fs::path unique_temp(const std::string& name) {
  // The process id and the test name keep paths apart between processes and between tests; name
  // keeps files apart within one test.
  return fs::path(testing::TempDir()) /
         (std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + name);
}

class LocalFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
  }
  void TearDown() override {
    server.stop();
    thread.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
  // The scope allows every path under this origin and nothing else.
  std::vector<std::string> scope() const { return {origin() + "/*"}; }

  httplib::Server server;
  std::thread thread;
  int port = 0;
  // Atomic, since handlers run on the server's threads while the test reads the count.
  std::atomic<int> hits{0};
};

TEST_F(LocalFeed, CheckAsksTheFeedInScopeOnly) {
  // This route checks that the query string survives template filling. /none answers 204 and
  // /moved redirects to it.
  server.Get("/feed/linux/x86_64/1.1.0", [this](const httplib::Request& request, httplib::Response& res) {
    ++hits;
    EXPECT_EQ(request.get_param_value("app"), "mirvane");
    res.set_content(feed_body("1.2.0"), "application/json");
  });
  server.Get("/none", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/none");
  });
  UpdateLimits limits;
  const auto url = fill_update_endpoint(origin() + "/feed/{{target}}/{{arch}}/{{current_version}}?app=mirvane",
                                        "linux", "x86_64", "1.1.0");
  auto found = check_for_update(url, scope(), "1.1.0", limits);
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->version, "1.2.0");

  auto none = check_for_update(origin() + "/none", scope(), "1.1.0", limits);
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(none->has_value());

  // A redirect is not followed: the feed answers itself.
  auto moved = check_for_update(origin() + "/moved", scope(), "1.1.0", limits);
  ASSERT_FALSE(moved);
  EXPECT_NE(moved.error().find("HTTP 302"), std::string::npos) << moved.error();

  const int before = hits;
  // This scope lists only another host, so this URL must be refused.
  auto outside = check_for_update(url, {"https://quillfen.com/*"}, "1.1.0", limits);
  ASSERT_FALSE(outside);
  EXPECT_NE(outside.error().find("not allowed"), std::string::npos) << outside.error();
  EXPECT_EQ(hits, before);  // refused before any request
}

// The server streams 16 KiB chunks without end. With max_feed_bytes at 32 KiB, the client stops
// reading and fails, and its error names the limit in bytes.
TEST_F(LocalFeed, AnOversizedFeedAnswerIsCutOff) {
  server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
      if (offset > 10 * 1024 * 1024) return false;  // never reached: the client gives up first
      const std::string chunk(16 * 1024, ' ');
      sink.write(chunk.data(), chunk.size());
      return true;
    });
  });
  UpdateLimits limits;
  limits.max_feed_bytes = 32 * 1024;
  auto found = check_for_update(origin() + "/big", scope(), "1.1.0", limits);
  ASSERT_FALSE(found);
  EXPECT_NE(found.error().find("larger than 32768 bytes"), std::string::npos) << found.error();
}

// Collects progress callbacks in order. The closures capture this, so the RecordedProgress must
// outlive any download that uses its sink.
struct RecordedProgress {
  std::vector<std::string> events;
  std::optional<uint64_t> total;
  uint64_t received = 0;
  DownloadProgress sink() {
    DownloadProgress progress;
    progress.started = [this](std::optional<uint64_t> length) {
      events.push_back("Started");
      total = length;
    };
    progress.progress = [this](uint64_t chunk) {
      events.push_back("Progress");
      received += chunk;
    };
    progress.finished = [this] { events.push_back("Finished"); };
    return progress;
  }
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Started comes first, then only Progress, then one Finished.
void expect_in_order(const std::vector<std::string>& events) {
  // At least the Started and Finished events must be present.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(), "Started");
  EXPECT_EQ(events.back(), "Finished");
  for (size_t i = 1; i + 1 < events.size(); ++i) EXPECT_EQ(events[i], "Progress") << i;
}

// The body is over 300 KiB of comma-separated counters. It is served once with a known length and
// once chunked in 10 KiB pieces. With progress_step_bytes at 32 KiB, more than four events are
// expected.
TEST_F(LocalFeed, DownloadReportsProgressWithAndWithoutAKnownLength) {
  const std::string body = [] {
    std::string text;
    for (int i = 0; text.size() < 300 * 1024; ++i) text += std::to_string(i) + ",";
    return text;
  }();
  server.Get("/known", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/gzip");
  });
  server.Get("/unknown", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/gzip", [&](size_t offset, httplib::DataSink& sink) {
      // Past the end, the provider calls done, which ends the chunked body cleanly.
      if (offset >= body.size()) {
        sink.done();
        return true;
      }
      const size_t n = std::min<size_t>(10 * 1024, body.size() - offset);
      sink.write(body.data() + offset, n);
      return true;
    });
  });
  UpdateLimits limits;
  limits.progress_step_bytes = 32 * 1024;
  for (const char* path : {"/known", "/unknown"}) {
    SCOPED_TRACE(path);
    const fs::path file = unique_temp("download.part");
    RecordedProgress recorded;
    Status done = download_package(origin() + path, scope(), file, limits, recorded.sink());
    ASSERT_TRUE(done) << done.error();
    expect_in_order(recorded.events);
    EXPECT_GT(recorded.events.size(), 4u);  // several chunks were reported
    EXPECT_EQ(recorded.received, body.size());
    // Started carries the length only when the server sends a Content-Length; the chunked answer
    // gives none.
    if (std::string(path) == "/known")
      EXPECT_EQ(recorded.total, body.size());
    else
      EXPECT_FALSE(recorded.total.has_value());
    EXPECT_EQ(read_file(file), body);
    fs::remove(file);
  }
}

// Four downloads must fail against a 100 KiB package limit: a body shorter than its
// Content-Length, a 404, a known length over the limit, and a chunked stream that passes the limit
// while being read.
TEST_F(LocalFeed, DownloadFailuresAreReported) {
  server.Get("/short", [](const httplib::Request&, httplib::Response& res) {
    // Promises more than it sends, then closes.
    res.set_content_provider(100000, "application/gzip", [](size_t offset, size_t, httplib::DataSink& sink) {
      // Only the first call writes, sending 4000 of the 100000 promised bytes. Returning false on
      // the next call closes the connection early.
      if (offset > 0) return false;
      const std::string part(4000, 'p');
      sink.write(part.data(), part.size());
      return true;
    });
  });
  server.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(200 * 1024, 'h'), "application/gzip");
  });
  server.Get("/huge-chunked", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/gzip", [](size_t offset, httplib::DataSink& sink) {
      if (offset > 10 * 1024 * 1024) return false;
      const std::string chunk(32 * 1024, 'h');
      sink.write(chunk.data(), chunk.size());
      return true;
    });
  });
  UpdateLimits limits;
  limits.max_package_bytes = 100 * 1024;
  struct Case {
    std::string path;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{{"/short", "ended early"},
                                         {"/missing", "answered HTTP 404"},
                                         {"/huge", "larger than 102400 bytes"},
                                         {"/huge-chunked", "larger than 102400 bytes"}}) {
    SCOPED_TRACE(c.path);
    const fs::path file = unique_temp("failed.part");
    RecordedProgress recorded;
    Status done = download_package(origin() + c.path, scope(), file, limits, recorded.sink());
    ASSERT_FALSE(done) << "accepted";
    EXPECT_NE(done.error().find(c.error), std::string::npos) << done.error();
    // No failed download may report Finished, whatever it reported before failing.
    EXPECT_TRUE(std::find(recorded.events.begin(), recorded.events.end(), "Finished") == recorded.events.end());
    fs::remove(file);
  }
  // Outside the scope and not HTTPS: refused without a request.
  const fs::path file = unique_temp("refused.part");
  // A default-built DownloadProgress is passed, since the refusal comes before any reporting.
  Status refused = download_package("http://example.invalid/p.tar.gz", scope(), file, limits, {});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("not allowed"), std::string::npos) << refused.error();
}

// ---- the service as the page calls it ---------------------------------------

class FakeInstaller : public UpdateInstaller {
 public:
  // Downloads go to the folder given here. install reads the package file back, so the file must
  // still exist when install is called.
  explicit FakeInstaller(fs::path folder) : folder_(std::move(folder)) {}
  Result<fs::path> download_folder() override { return folder_; }
  Status install(const fs::path& package, const std::string& version) override {
    installed_bytes = read_file(package);
    installed_version = version;
    return {};
  }
  // restart always fails, so the service's failure answer can be checked.
  Status restart() override {
    ++restarts;
    return orv::fail("restart refused in the test");
  }
  // The service calls this after a successful install has been answered. on_answered is how a test
  // sees when that happened.
  void after_install_answered(orv::platform::Shell&) override {
    if (on_answered) on_answered();
  }
  std::function<void()> on_answered;
  std::optional<std::string> installed_bytes;
  std::string installed_version;
  int restarts = 0;

 private:
  fs::path folder_;
};

// The outcome the responder delivers for a single call.
struct Reply {
  bool ok = false;
  Json value;
};

class UpdaterServiceTest : public LocalFeed {
 protected:
  // Each test gets a fresh, emptied download folder and two routes. The feed route checks the
  // target and the version captured from its path; the other route serves the package.
  void SetUp() override {
    LocalFeed::SetUp();
    folder = unique_temp("updater-service");
    fs::remove_all(folder);
    fs::create_directories(folder);
    installer = std::make_shared<FakeInstaller>(folder);
    server.Get(R"(/feed/([^/]+)/([^/]+)/([^/]+))", [this](const httplib::Request& request, httplib::Response& res) {
      EXPECT_EQ(request.matches[1], "linux");
      EXPECT_EQ(request.matches[3], "1.1.0");
      res.set_content(feed, "application/json");
    });
    server.Get("/package.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(served_package, "application/gzip");
    });
  }
  // The router, with the service it holds, is dropped while the server still runs; the download
  // folder is removed last.
  void TearDown() override {
    router.reset();
    LocalFeed::TearDown();
    fs::remove_all(folder);
  }

  // Each call registers a new service on a new router. The 1 KiB progress step splits the
  // 5007-byte package into several Progress events.
  void start_service() {
    UpdaterOptions options;
    options.settings.endpoints = {origin() + "/feed/{{target}}/{{arch}}/{{current_version}}?app=mirvane"};
    options.settings.public_key = key.public_key_setting();
    options.scope = scope();
    options.current_version = "1.1.0";
    options.target = "linux";
    options.arch = "x86_64";
    options.limits.progress_step_bytes = 1024;
    options.installer = installer;
    router = std::make_unique<ServiceRouter>();
    register_updater_service(*router, std::move(options));
  }

  // The offered URL always points at this server's package route; only the version and the
  // signature vary.
  void offer(const std::string& version, const std::string& signature) {
    feed = Json{{"version", version},
                {"notes", "Hata düzeltmeleri"},
                {"pub_date", "2026-12-01T10:00:00Z"},
                {"url", origin() + "/package.tar.gz"},
                {"signature", signature}}
               .dump();
  }

  // Builds a ServiceCall for the main window whose responder counts the answer and fulfils a
  // promise. The test then blocks on the future until the handler answers, on whatever thread that
  // happens. A name with no handler fails the test and yields a Reply with ok false.
  Reply call(const std::string& key_name, Json args = Json::object()) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    ServiceCall service_call{key_name, std::move(args), "main",
                             orv::platform::Responder(
                                 [this, promise](bool ok, const Json& value) {
                                   ++replies;
                                   promise->set_value({ok, value});
                                 })};
    const ServiceHandler* handler = router->find(key_name);
    if (!handler) {
      ADD_FAILURE() << "no handler for " << key_name;
      return {};
    }
    (*handler)(shell, service_call);
    return future.get();
  }

  std::vector<std::string> progress_events() {
    std::vector<std::string> events;
    for (const auto& emit : shell.emits_named("updater://progress")) events.push_back(emit.payload["event"]);
    return events;
  }

  FakeShell shell;
  std::atomic<int> replies{0};  // answers the page has had
  TestKey key = TestKey::generate();
  std::string feed;
  // 5007 bytes, over which the tests make their signatures.
  std::string served_package = std::string(5000, 'z') + "release";
  fs::path folder;
  std::shared_ptr<FakeInstaller> installer;
  std::unique_ptr<ServiceRouter> router;
};

TEST_F(UpdaterServiceTest, CheckThenDownloadAndInstallASignedPackage) {
  // The signature is the test key's signature file over the served bytes, base64-encoded as the
  // feed carries it. The check answers with the offered version, the running version, the notes as
  // body, and an rid that later calls name.
  offer("1.2.0", base64(key.signature_file(served_package)));
  start_service();
  Reply checked = call("updater|check");
  ASSERT_TRUE(checked.ok) << checked.value.dump();
  EXPECT_EQ(checked.value["version"], "1.2.0");
  EXPECT_EQ(checked.value["currentVersion"], "1.1.0");
  EXPECT_EQ(checked.value["body"], "Hata düzeltmeleri");

  Reply installed = call("updater|download_and_install", {{"rid", checked.value["rid"]}});
  ASSERT_TRUE(installed.ok) << installed.value.dump();
  EXPECT_EQ(installer->installed_bytes.value_or(""), served_package);
  EXPECT_EQ(installer->installed_version, "1.2.0");
  expect_in_order(progress_events());
  uint64_t received = 0;
  for (const auto& emit : shell.emits_named("updater://progress")) {
    // Each progress emit names the rid from its check. Started reports the full 5007 bytes, and
    // the chunk lengths add up to the same total.
    EXPECT_EQ(emit.payload["rid"], checked.value["rid"]);
    if (emit.payload["event"] == "Started") {
      EXPECT_EQ(emit.payload["data"]["contentLength"], served_package.size());
    }
    if (emit.payload["event"] == "Progress") received += emit.payload["data"]["chunkLength"].get<uint64_t>();
  }
  EXPECT_EQ(received, served_package.size());
  // The downloaded file is gone once installed; the update id is used up.
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_FALSE(call("updater|download_and_install", {{"rid", checked.value["rid"]}}).ok);
}

TEST_F(UpdaterServiceTest, NothingNewerAnswersNull) {
  offer("1.1.0", base64(key.signature_file(served_package)));
  start_service();
  Reply checked = call("updater|check");
  ASSERT_TRUE(checked.ok) << checked.value.dump();
  EXPECT_TRUE(checked.value.is_null());
}

// Each case starts a new service offering the same package with a different signature: one made
// over other bytes, one made with a newly generated key, and an empty one. The check succeeds
// every time; only the install step refuses. The unsigned case refuses before downloading, so it
// emits no progress.
TEST_F(UpdaterServiceTest, ABadPackageIsNeverInstalled) {
  struct Case {
    const char* name;
    std::string signature;
    const char* error;
    bool downloads;
  };
  const std::vector<Case> cases = {
      {"tampered", base64(key.signature_file(served_package + "!")), "does not match its signature", true},
      {"other key", base64(TestKey::generate().signature_file(served_package)), "signed with another key", true},
      {"unsigned", "", "has no signature", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shell.clear_emits();
    offer("1.2.0", c.signature);
    start_service();
    Reply checked = call("updater|check");
    ASSERT_TRUE(checked.ok) << checked.value.dump();
    Reply installed = call("updater|download_and_install", {{"rid", checked.value["rid"]}});
    ASSERT_FALSE(installed.ok);
    EXPECT_NE(installed.value.get<std::string>().find(c.error), std::string::npos) << installed.value.dump();
    EXPECT_FALSE(installer->installed_bytes.has_value());
    EXPECT_TRUE(fs::is_empty(folder));  // the refused download is removed
    EXPECT_EQ(!progress_events().empty(), c.downloads);
  }
}

// Installing before downloading is refused, and a download alone installs nothing; install then
// uses the downloaded file. An unknown rid is refused, and so is an rid given as a string.
TEST_F(UpdaterServiceTest, DownloadThenInstallInTwoSteps) {
  offer("1.2.0", base64(key.signature_file(served_package)));
  start_service();
  Reply checked = call("updater|check");
  ASSERT_TRUE(checked.ok) << checked.value.dump();
  const Json rid = {{"rid", checked.value["rid"]}};
  Reply early = call("updater|install", rid);
  ASSERT_FALSE(early.ok);
  EXPECT_NE(early.value.get<std::string>().find("not been downloaded"), std::string::npos);
  ASSERT_TRUE(call("updater|download", rid).ok);
  EXPECT_FALSE(installer->installed_bytes.has_value());
  ASSERT_TRUE(call("updater|install", rid).ok);
  EXPECT_EQ(installer->installed_bytes.value_or(""), served_package);
  EXPECT_FALSE(call("updater|install", {{"rid", 999}}).ok);
  EXPECT_FALSE(call("updater|install", {{"rid", "1"}}).ok);
}

// replies counts answers across all calls, so each value told_after gets is a call number. Check,
// download and install reach 3 when the install is answered. A check and a refused install then
// make 4 and 5 with no telling, and a check plus a good download_and_install make 6 and 7.
TEST_F(UpdaterServiceTest, TheInstallerHearsOfEachSuccessfulInstallOnceThePageHasItsAnswer) {
  // How many answers the page had when the installer was told, once a telling.
  std::mutex mutex;
  std::vector<int> told_after;
  installer->on_answered = [&] {
    std::lock_guard lock(mutex);
    told_after.push_back(replies.load());
  };
  // Draining after each call makes any telling happen before told_after is read.
  auto counted_call = [&](const std::string& name, Json args) {
    Reply reply = call(name, std::move(args));
    shell.runtime().drain();  // the installer is told on the call's own thread, after its answer
    return reply;
  };
  offer("1.2.0", base64(key.signature_file(served_package)));
  start_service();

  Reply checked = counted_call("updater|check", Json::object());
  const Json rid = {{"rid", checked.value["rid"]}};
  ASSERT_TRUE(counted_call("updater|download", rid).ok);
  EXPECT_TRUE(told_after.empty()) << "a download alone installs nothing";
  ASSERT_TRUE(counted_call("updater|install", rid).ok);
  EXPECT_EQ(told_after, std::vector<int>{3});

  // This signature is made over other bytes, so the served package is refused at install.
  offer("1.2.0", base64(key.signature_file("another package")));
  checked = counted_call("updater|check", Json::object());
  ASSERT_TRUE(checked.ok) << checked.value.dump();
  EXPECT_FALSE(counted_call("updater|download_and_install", {{"rid", checked.value["rid"]}}).ok);
  EXPECT_EQ(told_after, std::vector<int>{3}) << "a refused package tells the installer nothing";

  offer("1.2.0", base64(key.signature_file(served_package)));
  checked = counted_call("updater|check", Json::object());
  ASSERT_TRUE(checked.ok) << checked.value.dump();
  ASSERT_TRUE(counted_call("updater|download_and_install", {{"rid", checked.value["rid"]}}).ok);
  EXPECT_EQ(told_after, (std::vector<int>{3, 7}));
}

// No offer is made, since restarting asks no feed. The service passes the call to the installer
// once and answers with the installer's failure.
TEST_F(UpdaterServiceTest, RestartReportsTheInstallersFailure) {
  start_service();
  Reply restarted = call("process|restart");
  EXPECT_FALSE(restarted.ok);
  EXPECT_EQ(installer->restarts, 1);
}

}  // namespace
