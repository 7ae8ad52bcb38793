/*
 * Runs session refresh against a local HTTPS server that records each request and answers as the
 * test sets. The fixture stores an old access token and a refresh token, points the options at the
 * server with the test certificate as ca_file, and drives time through an atomic tick counter.
 * Tests cover a rotation and what it stores and emits, how concurrent callers share one request,
 * the reuse window, decoding by status and by body, and failures of the network, the store and
 * persistence.
 */
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "session/refresh.hpp"
#include "session/session.hpp"
#include "session_fixture.hpp"
#include "test_tls.hpp"

namespace {

using namespace std::chrono_literals;
using orv::Json;
using orv::session::RefreshOutcomeKind;
using orv::session::WallTicks;
using orv::session::WallTime;
using orv::testing_support::invoke;

// 21 bytes is the shortest access token the body cases accept; the access20 case is refused.
const std::string kNewAccess = "new-access-token-21ch";  // 21 bytes
const std::string kStoredRefresh = "stored-refresh-token";

// One request as the server saw it, copied under the lock so the test thread can read it after the
// call returns.
struct RecordedRequest {
  std::string method, path, content_type, cache_control, body;
  bool has_authorization = false;
};

// A local stand-in for the refresh endpoint over real HTTPS.
class RefreshServer {
 public:
  explicit RefreshServer(const orv::testing_support::TestCertificate& cert)
      : server_(cert.certificate.c_str(), cert.key.c_str()) {
    // The request is recorded and the reply copied under the lock, and only then does the handler
    // sleep and wait, so a held request never blocks reply(), hold() or requests() on the test
    // thread.
    server_.Post("/api/auth/refresh-token", [this](const httplib::Request& request, httplib::Response& response) {
      Reply reply;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back({request.method, request.path, request.get_header_value("Content-Type"),
                             request.get_header_value("Cache-Control"), request.body,
                             request.has_header("Authorization")});
        reply = reply_;
      }
      if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
      // The wait is bounded at 30 s, so a hold that is never released still ends the handler.
      if (reply.gate.valid()) reply.gate.wait_for(30s);
      response.status = reply.status;
      response.set_content(reply.body, reply.content_type.c_str());
    });
    // Binding to any free loopback port before listening lets origin() know the port at once; the
    // loop after the thread waits until the server accepts.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~RefreshServer() {
    // stop() makes listen_after_bind return, so the join that follows can finish.
    server_.stop();
    thread_.join();
  }

  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  void reply(int status, std::string body, std::string content_type = "application/json",
             std::chrono::milliseconds delay = 0ms) {
    std::lock_guard lock(mutex_);
    // The gate is carried over, so a hold set earlier still applies to the new reply.
    reply_ = {status, std::move(body), std::move(content_type), delay, reply_.gate};
  }
  // Later requests wait, unanswered, until released.
  void hold() {
    std::lock_guard lock(mutex_);
    // A fresh promise on each hold, since a promise's value can be set only once; the reply keeps
    // the shared future and every handler copies it.
    gate_ = {};
    reply_.gate = gate_.get_future().share();
  }
  // Calling this twice for one hold throws from set_value.
  void release() { gate_.set_value(); }
  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // What the next request is answered with; each handler copies it whole, so a change applies only
  // to later requests.
  struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::chrono::milliseconds delay{0};
    std::shared_future<void> gate;
  };
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
  // Mutable so that the const requests() can lock it.
  mutable std::mutex mutex_;
  Reply reply_;
  std::promise<void> gate_;
  std::vector<RecordedRequest> requests_;
};

// expires is spliced in raw, so the cases can send a float, null, a string or a negative number.
std::string rotation_body(const std::string& access, const std::string& refresh, const std::string& expires = "900") {
  return R"({"accessToken":")" + access + R"(","refreshToken":")" + refresh + R"(","expiresIn":)" + expires + "}";
}

class RefreshTest : public orv::testing_support::SessionTest {
 protected:
  // server is built from cert, so cert must stay declared before server, because members are
  // initialized in declaration order.
  RefreshTest() : server(cert) {
    options.origin = server.origin();
    options.ca_file = cert.certificate;
    options.timeout = 5s;
    // Time comes from clock_ticks, so advance() moves through the reuse window without sleeping;
    // the concurrent tests swap in the wall clock.
    options.now = [this] { return WallTime(WallTicks(clock_ticks.load())); };
    put("auth_token", "old-access-token-value");
    put("refresh_token", kStoredRefresh);
  }

  orv::session::RefreshOutcome refresh() { return orv::session::refresh_session(shell, options); }
  void advance(WallTicks ticks) { clock_ticks += ticks.count(); }

  orv::testing_support::TestCertificate cert;
  RefreshServer server;
  orv::session::RefreshOptions options;
  // Atomic, so the now callback and advance() can read and write it without a lock.
  std::atomic<int64_t> clock_ticks{17'000'000'000'000'000};
};

TEST_F(RefreshTest, RotationStoresBothAnnouncesAndAnswersTheNewToken) {
  server.reply(200, rotation_body(kNewAccess, "n"));
  auto outcome = refresh();
  ASSERT_EQ(outcome.kind, RefreshOutcomeKind::Rotated);
  EXPECT_EQ(outcome.token, kNewAccess);
  EXPECT_EQ(orv::session::refresh_outcome_json(outcome).dump(),
            R"({"outcome":"rotated","token":")" + kNewAccess + R"("})");
  EXPECT_EQ(stored("auth_token"), kNewAccess);
  EXPECT_EQ(stored("refresh_token"), "n");
  auto emits = shell.emits_named("session-refreshed");
  ASSERT_EQ(emits.size(), 1u);
  // The event repeats expiresIn (900) from the body but does not carry the refresh token.
  EXPECT_EQ(emits[0].payload.dump(), R"({"accessToken":")" + kNewAccess + R"(","expiresIn":900})");
}

TEST_F(RefreshTest, RequestCarriesTheStoredRefreshTokenAndNoAuthorization) {
  server.reply(200, rotation_body(kNewAccess, "n"));
  ASSERT_EQ(refresh().kind, RefreshOutcomeKind::Rotated);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/auth/refresh-token");
  EXPECT_EQ(requests[0].content_type, "application/json");
  EXPECT_EQ(requests[0].cache_control, "no-cache, no-store");
  EXPECT_FALSE(requests[0].has_authorization);
  EXPECT_EQ(requests[0].body, R"({"refreshToken":")" + kStoredRefresh + R"("})");
}

TEST_F(RefreshTest, LongRefreshTokenIsSentWithoutWaitingForContinue) {
  // Bodies above 1 KiB would make curl ask for 100-continue by default.
  const std::string long_refresh(1270, 'r');
  put("refresh_token", long_refresh);
  server.reply(200, rotation_body(kNewAccess, "n"));
  ASSERT_EQ(refresh().kind, RefreshOutcomeKind::Rotated);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].body, R"({"refreshToken":")" + long_refresh + R"("})");
}

TEST_F(RefreshTest, ConcurrentCallsShareOneRotation) {
  // The 300 ms delay keeps the first request open long enough for the second call to arrive while
  // it is in flight.
  server.reply(200, rotation_body(kNewAccess, "n"), "application/json", 300ms);
  options.now = orv::session::wall_clock_now;
  std::vector<orv::session::RefreshOutcome> outcomes(2);
  std::thread first([&] { outcomes[0] = refresh(); });
  std::thread second([&] { outcomes[1] = refresh(); });
  first.join();
  second.join();
  for (const auto& outcome : outcomes) {
    EXPECT_EQ(outcome.kind, RefreshOutcomeKind::Rotated);
    EXPECT_EQ(outcome.token, kNewAccess);
  }
  // One request and one event: the second caller takes the first caller's rotation.
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(shell.emits_named("session-refreshed").size(), 1u);
}

// Callers queued behind a slow refresh wait without holding a thread of the
// task pool: other tasks still run while the server has not answered.
TEST_F(RefreshTest, WaitingForTheSessionLockLeavesTheTaskPoolFree) {
  server.reply(200, rotation_body(kNewAccess, "n"));
  server.hold();
  options.now = orv::session::wall_clock_now;
  std::mutex mutex;
  std::vector<orv::session::RefreshOutcome> outcomes;
  std::promise<void> all_answered;
  // More callers than the fake shell's task threads, as a burst of 401s gives.
  constexpr size_t kCallers = 5;
  for (size_t i = 0; i < kCallers; ++i)
    shell.runtime().spawn([&] {
      // Each caller answers through the callback; the fifth answer fulfils all_answered.
      orv::session::refresh_session(shell, options, [&](orv::session::RefreshOutcome outcome) {
        std::lock_guard lock(mutex);
        outcomes.push_back(std::move(outcome));
        if (outcomes.size() == kCallers) all_answered.set_value();
      });
    });
  // Polls for up to 30 s (3000 times 10 ms) until the first request reaches the held server.
  for (int i = 0; i < 3000 && server.requests().empty(); ++i) std::this_thread::sleep_for(10ms);
  // One request while held: the other four callers are queued and not sending.
  ASSERT_EQ(server.requests().size(), 1u);

  std::promise<void> ran;
  // If the queued callers filled every task thread, this task could not run until the release.
  shell.runtime().spawn([&] { ran.set_value(); });
  const bool other_task_ran = ran.get_future().wait_for(20s) == std::future_status::ready;
  // Released before the check, so a failure still lets the callers finish and the test end.
  server.release();
  EXPECT_TRUE(other_task_ran) << "an unrelated task waited behind the session lock";

  ASSERT_EQ(all_answered.get_future().wait_for(30s), std::future_status::ready);
  for (const auto& outcome : outcomes) {
    EXPECT_EQ(outcome.kind, RefreshOutcomeKind::Rotated);
    EXPECT_EQ(outcome.token, kNewAccess);
  }
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(shell.emits_named("session-refreshed").size(), 1u);
}

TEST_F(RefreshTest, AnAnswerLargerThanTheLimitIsTransientAndNotKept) {
  // A valid pair followed by padding the decoder would otherwise accept.
  server.reply(200, rotation_body(kNewAccess, "n") + std::string(2 << 20, ' '));
  EXPECT_EQ(refresh().kind, RefreshOutcomeKind::Transient);
  EXPECT_EQ(stored("auth_token"), "old-access-token-value");
  server.reply(200, rotation_body(kNewAccess, "n") + std::string(1000, ' '));
  EXPECT_EQ(refresh().kind, RefreshOutcomeKind::Rotated);
}

TEST_F(RefreshTest, ConcurrentCommandsThroughTheDispatcherShareOneRotation) {
  server.reply(200, rotation_body(kNewAccess, "n"));
  options.now = orv::session::wall_clock_now;
  // The command itself talks to the build's origin; the shared lock and cache
  // are the same, so a burst through the dispatcher reuses this rotation.
  ASSERT_EQ(refresh().kind, RefreshOutcomeKind::Rotated);
  std::vector<std::thread> callers;
  std::vector<Json> answers(3);
  for (size_t i = 0; i < answers.size(); ++i)
    callers.emplace_back([&, i] { answers[i] = invoke(shell, "refresh_session", {{"apiUrl", "http://127.0.0.1:1"}}).value; });
  for (auto& caller : callers) caller.join();
  for (const auto& answer : answers) EXPECT_EQ(answer, Json({{"outcome", "rotated"}, {"token", kNewAccess}}));
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(RefreshTest, ReuseWindowIsUnderTenSecondsAndNeverBackwards) {
  server.reply(200, rotation_body(kNewAccess, "n"));
  ASSERT_EQ(refresh().kind, RefreshOutcomeKind::Rotated);
  server.reply(200, rotation_body("second-access-token-x", "m"));

  // A tick is 100 ns, so 99,000,000 ticks make 9.9 s.
  advance(WallTicks(99'000'000));  // 9.9 s
  EXPECT_EQ(refresh().token, kNewAccess);
  advance(WallTicks(999'999));  // 9.9999999 s: the last step inside
  EXPECT_EQ(refresh().token, kNewAccess);
  EXPECT_EQ(server.requests().size(), 1u);

  // At 100,000,000 ticks in all the window is closed, so reuse lasts strictly less than ten
  // seconds.
  advance(WallTicks(1));  // exactly 10.0 s
  EXPECT_EQ(refresh().token, "second-access-token-x");
  EXPECT_EQ(server.requests().size(), 2u);

  // The clock set back before the last rotation: no reuse.
  server.reply(200, rotation_body("third-access-token-xy", "o"));
  // One tick back puts now before the second rotation's time.
  advance(WallTicks(-1));
  EXPECT_EQ(refresh().token, "third-access-token-xy");
  EXPECT_EQ(server.requests().size(), 3u);
  // Three rotations give three events; the reused answers emit none.
  EXPECT_EQ(shell.emits_named("session-refreshed").size(), 3u);
}

TEST_F(RefreshTest, EndSessionDropsTheReusableToken) {
  server.reply(200, rotation_body(kNewAccess, "n"));
  ASSERT_EQ(refresh().kind, RefreshOutcomeKind::Rotated);
  orv::session::end_session(shell);
  advance(WallTicks(10'000'000));  // 1 s later
  // After end_session the stored refresh token is gone and the cache is cleared, so the call is
  // dead without a request instead of reusing the token.
  EXPECT_EQ(refresh().kind, RefreshOutcomeKind::SessionDead);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(RefreshTest, NoStoredRefreshTokenIsDeadWithoutARequest) {
  ASSERT_TRUE(orv::session::delete_token(&store, service(), "refresh_token"));
  EXPECT_EQ(refresh().kind, RefreshOutcomeKind::SessionDead);
  store.put_blob(service(), "refresh_token", {0x61});  // unreadable (odd length)
  EXPECT_EQ(refresh().kind, RefreshOutcomeKind::SessionDead);
  put("refresh_token", kStoredRefresh);
  // A failed read counts as no token and is dead, unlike the store that does not answer below.
  store.fail_reads_for("refresh_token");
  EXPECT_EQ(refresh().kind, RefreshOutcomeKind::SessionDead);
  EXPECT_TRUE(server.requests().empty());
}

// A slow keyring says nothing about the session: the user is not signed out
// for it, and nothing is sent or changed.
TEST_F(RefreshTest, AStoreThatDoesNotAnswerInTimeIsTransient) {
  server.reply(200, rotation_body(kNewAccess, "n"));
  store.set_not_answering(true);
  EXPECT_EQ(refresh().kind, RefreshOutcomeKind::Transient);
  // A good reply is ready, yet no request goes out.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(shell.emits_named("session-refreshed").empty());
  store.set_not_answering(false);
  EXPECT_EQ(stored("refresh_token"), kStoredRefresh);
}

TEST_F(RefreshTest, StatusDecidesBetweenDeadAndTransient) {
  struct Case {
    int status;
    RefreshOutcomeKind outcome;
  };
  // Only 401 ends the session; the other statuses tested here, a redirect among them, are
  // transient.
  for (const auto& c : {Case{401, RefreshOutcomeKind::SessionDead}, Case{403, RefreshOutcomeKind::Transient},
                        Case{500, RefreshOutcomeKind::Transient}, Case{400, RefreshOutcomeKind::Transient},
                        Case{429, RefreshOutcomeKind::Transient}, Case{302, RefreshOutcomeKind::Transient}}) {
    // Even a well-formed pair in the body changes nothing.
    server.reply(c.status, rotation_body(kNewAccess, "n"));
    EXPECT_EQ(refresh().kind, c.outcome) << c.status;
  }
  EXPECT_EQ(stored("auth_token"), "old-access-token-value");
  EXPECT_EQ(stored("refresh_token"), kStoredRefresh);
  // emits() is empty, so no event of any name came from any of these statuses.
  EXPECT_TRUE(shell.emits().empty());
}

struct BodyCase {
  const char* name;
  std::string body;
  std::string content_type;
  bool rotates;
};

// Each BodyCase runs as its own test, named after its name field, on the fixture above.
class RefreshBody : public RefreshTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(RefreshBody, DecidesTheOutcome) {
  server.reply(200, GetParam().body, GetParam().content_type);
  auto outcome = refresh();
  if (GetParam().rotates) {
    ASSERT_EQ(outcome.kind, RefreshOutcomeKind::Rotated);
    // A rotating case must store exactly the token that the outcome answers.
    EXPECT_EQ(stored("auth_token"), outcome.token);
  } else {
    EXPECT_EQ(outcome.kind, RefreshOutcomeKind::Transient);
    EXPECT_EQ(stored("auth_token"), "old-access-token-value");
    EXPECT_EQ(stored("refresh_token"), kStoredRefresh);
    EXPECT_TRUE(shell.emits().empty());
  }
}

std::string utf16le(const std::string& ascii, bool bom) {
  // Widens ASCII to UTF-16LE by putting a zero byte after each character; bom puts the bytes FF FE
  // first.
  std::string out = bom ? std::string("\xFF\xFE") : std::string();
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

const std::string kJson = "application/json";

// The cases show the rules: an access token of at least 21 bytes, expiresIn a non-negative
// integer, refreshToken a string that may be empty, no repeated key at any depth, only white space
// around the value, an array form of three, and a byte order mark deciding the text's encoding
// before the charset, which comes before UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshBody,
    ::testing::Values(
        BodyCase{"access20", rotation_body(std::string(20, 'a'), "n"), kJson, false},
        BodyCase{"access21", rotation_body(std::string(21, 'a'), "n"), kJson, true},
        BodyCase{"expiresFloat", rotation_body(kNewAccess, "n", "900.0"), kJson, false},
        BodyCase{"expiresNull", rotation_body(kNewAccess, "n", "null"), kJson, false},
        BodyCase{"expiresString", rotation_body(kNewAccess, "n", "\"900\""), kJson, false},
        BodyCase{"expiresNegative", rotation_body(kNewAccess, "n", "-1"), kJson, false},
        BodyCase{"expiresZero", rotation_body(kNewAccess, "n", "0"), kJson, true},
        BodyCase{"emptyRefreshToken", rotation_body(kNewAccess, ""), kJson, true},
        BodyCase{"refreshNull", R"({"accessToken":")" + kNewAccess + R"(","refreshToken":null,"expiresIn":9})", kJson,
                 false},
        BodyCase{"missingRefresh", R"({"accessToken":")" + kNewAccess + R"(","expiresIn":9})", kJson, false},
        BodyCase{"extraObjectKey",
                 R"({"user":{"id":1},"accessToken":")" + kNewAccess + R"(","refreshToken":"n","expiresIn":9})", kJson,
                 true},
        // Read as all outside JSON is: a repeat refuses the text at any depth.
        BodyCase{"repeatInsideAnExtraObject",
                 R"({"user":{"id":1,"id":2},"accessToken":")" + kNewAccess + R"(","refreshToken":"n","expiresIn":9})",
                 kJson, false},
        BodyCase{"repeatedKey",
                 R"({"accessToken":")" + kNewAccess + R"(","accessToken":")" + kNewAccess +
                     R"(","refreshToken":"n","expiresIn":9})",
                 kJson, false},
        BodyCase{"trailingText", rotation_body(kNewAccess, "n") + " ok", kJson, false},
        BodyCase{"surroundingWhitespace", "\n\t " + rotation_body(kNewAccess, "n") + " \r\n", kJson, true},
        BodyCase{"arrayForm", R"([")" + kNewAccess + R"(","n",900])", kJson, true},
        BodyCase{"shortArray", R"([")" + kNewAccess + R"(","n"])", kJson, false},
        BodyCase{"notJson", "<html>ok</html>", "text/html", false},
        BodyCase{"empty", "", kJson, false},
        BodyCase{"utf8ByteOrderMark", "\xEF\xBB\xBF" + rotation_body(kNewAccess, "n"), kJson, true},
        BodyCase{"utf16ByteOrderMarkOverHeader", utf16le(rotation_body(kNewAccess, "n"), true),
                 "application/json; charset=utf-8", true},
        BodyCase{"utf16ByCharset", utf16le(rotation_body(kNewAccess, "n"), false),
                 "application/json; charset=\"UTF-16LE\"", true},
        BodyCase{"latin1ByCharset", rotation_body(kNewAccess, "n\xE7"), "application/json;charset=ISO-8859-1", true},
        BodyCase{"unknownCharsetIsUtf8", rotation_body(kNewAccess, "n"), "application/json; charset=x-unknown", true},
        BodyCase{"malformedUtf8IsReplaced", rotation_body(kNewAccess, "n\xFF"), kJson, true}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(RefreshTest, MalformedAndForeignTextIsDecodedBeforeStoring) {
  server.reply(200, rotation_body(kNewAccess, "n\xE7"), "application/json; charset=windows-1252");
  ASSERT_EQ(refresh().kind, RefreshOutcomeKind::Rotated);
  // The windows-1252 byte E7 is stored as ç in UTF-8.
  EXPECT_EQ(stored("refresh_token"), "nç");
  // 100,000,000 ticks is 10 s, so the second call sends a request instead of reusing.
  advance(WallTicks(100'000'000));
  server.reply(200, rotation_body(kNewAccess, "n\xFF"));
  ASSERT_EQ(refresh().kind, RefreshOutcomeKind::Rotated);
  // The invalid byte FF is stored as EF BF BD, the UTF-8 replacement character.
  EXPECT_EQ(stored("refresh_token"), "n\xEF\xBF\xBD");
}

TEST_F(RefreshTest, NoAnswerInTimeIsTransient) {
  options.timeout = 100ms;
  // The reply waits 600 ms against a timeout of 100 ms.
  server.reply(200, rotation_body(kNewAccess, "n"), kJson, 600ms);
  EXPECT_EQ(refresh().kind, RefreshOutcomeKind::Transient);
  EXPECT_EQ(stored("refresh_token"), kStoredRefresh);
}

TEST_F(RefreshTest, UntrustedCertificateAndRefusedConnectionAreTransient) {
  server.reply(200, rotation_body(kNewAccess, "n"));
  options.ca_file.reset();  // only the system's anchors: the test certificate is refused
  EXPECT_EQ(refresh().kind, RefreshOutcomeKind::Transient);
  options.ca_file = cert.certificate;
  // Loopback port 1: the connection is refused before any request.
  options.origin = "https://127.0.0.1:1";
  EXPECT_EQ(refresh().kind, RefreshOutcomeKind::Transient);
  // Neither call reached the handler, since the untrusted handshake fails before the request.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(RefreshTest, FailedPersistStillRotatesAndWarnsWithoutTheToken) {
  server.reply(200, rotation_body(kNewAccess, "n"));
  // Both writes fail, yet the outcome is still Rotated and the event fires; each warning names the
  // failure but not the token.
  store.fail_writes_for("auth_token");
  store.fail_writes_for("refresh_token");
  ::testing::internal::CaptureStderr();
  auto outcome = refresh();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(outcome.kind, RefreshOutcomeKind::Rotated);
  EXPECT_EQ(outcome.token, kNewAccess);
  EXPECT_EQ(errors,
            "Failed to persist rotated access token: Token kaydedilemedi: fake store refused the write\n"
            "Failed to persist rotated refresh token: Token kaydedilemedi: fake store refused the write\n");
  // The store still holds the old access token.
  EXPECT_EQ(stored("auth_token"), "old-access-token-value");
  EXPECT_EQ(shell.emits_named("session-refreshed").size(), 1u);
  // The cache holds the new token even though the store kept the old one.
  EXPECT_EQ(refresh().token, kNewAccess);
}

TEST_F(RefreshTest, CommandNeedsAStringApiUrl) {
  // Without apiUrl the arguments are refused before the command runs.
  auto answer = invoke(shell, "refresh_session");
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, Json("invalid args `apiUrl` for command `refresh_session`: command refresh_session "
                               "missing required key apiUrl"));
  answer = invoke(shell, "refresh_session", {{"apiUrl", 5}});
  ASSERT_FALSE(answer.ok);
  EXPECT_TRUE(answer.value.get<std::string>().starts_with("invalid args `apiUrl` for command `refresh_session`: "));
  // With nothing stored the answer needs no network at all.
  ASSERT_TRUE(orv::session::delete_token(&store, service(), "refresh_token"));
  answer = invoke(shell, "refresh_session", {{"apiUrl", "http://localhost:5173"}});
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value.dump(), R"({"outcome":"session-dead"})");
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
