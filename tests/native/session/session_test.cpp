/*
 * Tests the session commands through the dispatcher against the fake credential store.
 * start_session decodes its arguments strictly, checks the pair, stores both tokens and announces
 * them, and a failed write removes what was written. end_session deletes both tokens, reports each
 * failed delete and still emits session-expired, after which the token reads answer null. A store
 * that does not answer gives its own message instead of looking empty. The last two tests reach
 * the session guard directly and check its rotation cache and that each shell has one guard.
 */
#include <gtest/gtest.h>

#include <string>

#include "session/session.hpp"
#include "session/session_lock.hpp"
#include "session_fixture.hpp"

namespace {

using orv::Json;
using orv::testing_support::invoke;
using orv::testing_support::SessionTest;

// 21 bytes passes the length check in start_session; 20 is refused as truncated.
const std::string kAccess21 = "aaaaaaaaaaaaaaaaaaaaa";  // 21 bytes
const std::string kAccess20 = "aaaaaaaaaaaaaaaaaaaa";   // 20 bytes

TEST_F(SessionTest, StartSessionStoresBothAndAnnouncesTheAccessToken) {
  auto answer = invoke(shell, "start_session",
                       {{"accessToken", kAccess21}, {"refreshToken", "r"}, {"expiresIn", 3600}});
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value, Json(nullptr));
  EXPECT_EQ(stored("auth_token"), kAccess21);
  EXPECT_EQ(stored("refresh_token"), "r");
  auto emits = shell.emits_named("session-refreshed");
  ASSERT_EQ(emits.size(), 1u);
  EXPECT_EQ(emits[0].payload.dump(), R"({"accessToken":")" + kAccess21 + R"(","expiresIn":3600})");
}

TEST_F(SessionTest, TruncatedPairIsRefusedBeforeAnythingIsTouched) {
  put("auth_token", "old-access-token-value");
  put("refresh_token", "old-refresh");
  // Each pair fails one check: an access token that is too short, an empty refresh token, or both
  // empty.
  for (auto [access, refresh] : {std::pair{kAccess20, std::string("r")}, std::pair{kAccess21, std::string()},
                                 std::pair{std::string(), std::string()}}) {
    auto answer = invoke(shell, "start_session",
                         {{"accessToken", access}, {"refreshToken", refresh}, {"expiresIn", 60}});
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, Json("start_session: the token pair is empty or truncated"));
  }
  // Nothing was written: the old pair is still there and no event was sent.
  EXPECT_EQ(stored("auth_token"), "old-access-token-value");
  EXPECT_EQ(stored("refresh_token"), "old-refresh");
  EXPECT_TRUE(shell.emits().empty());
}

TEST_F(SessionTest, StartSessionArgumentsAreDecodedStrictly) {
  struct Case {
    Json expires_in;
    const char* detail_part;
  };
  // Each expiresIn is wrong in its own way, and the message names the JSON kind, or the negative
  // value, that it got.
  for (const auto& c : {Case{3600.5, "floating point"}, Case{-1, "integer `-1`"}, Case{"60", "string"},
                        Case{nullptr, "null"}}) {
    auto answer = invoke(shell, "start_session",
                         {{"accessToken", kAccess21}, {"refreshToken", "r"}, {"expiresIn", c.expires_in}});
    ASSERT_FALSE(answer.ok);
    const auto message = answer.value.get<std::string>();
    EXPECT_TRUE(message.starts_with("invalid args `expiresIn` for command `start_session`: ")) << message;
    EXPECT_NE(message.find(c.detail_part), std::string::npos) << message;
  }
  auto answer = invoke(shell, "start_session", {{"accessToken", 5}, {"refreshToken", "r"}, {"expiresIn", 1}});
  ASSERT_FALSE(answer.ok);
  EXPECT_TRUE(answer.value.get<std::string>().starts_with("invalid args `accessToken` for command `start_session`"));
  answer = invoke(shell, "start_session", {{"accessToken", kAccess21}, {"expiresIn", 1}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, Json("invalid args `refreshToken` for command `start_session`: command start_session "
                               "missing required key refreshToken"));
  // No entry and no attempted write: decoding fails before the store is touched.
  EXPECT_EQ(store.entry_count(), 0u);
  EXPECT_EQ(store.write_calls(), 0u);
}

TEST_F(SessionTest, FailedRefreshStoreRemovesTheAccessTokenWrittenBeforeIt) {
  put("auth_token", "old-access-token-value");
  // The access token is written first, so when the refresh write fails it is removed; the old
  // access token is gone too, not put back.
  store.fail_writes_for("refresh_token");
  auto answer = invoke(shell, "start_session",
                       {{"accessToken", kAccess21}, {"refreshToken", "r"}, {"expiresIn", 60}});
  ASSERT_FALSE(answer.ok);
  EXPECT_TRUE(answer.value.get<std::string>().starts_with("Token kaydedilemedi: ")) << answer.value.dump();
  EXPECT_EQ(stored("auth_token"), std::nullopt);
  EXPECT_EQ(stored("refresh_token"), std::nullopt);
  EXPECT_TRUE(shell.emits_named("session-refreshed").empty());
}

TEST_F(SessionTest, TooLongAccessTokenLeavesNoEntry) {
  put("refresh_token", "old-refresh");
  // A 1281-byte access token fails its write, and an entry count of 0 shows the old refresh token
  // was not left behind either.
  auto answer = invoke(shell, "start_session",
                       {{"accessToken", std::string(1281, 'a')}, {"refreshToken", "r"}, {"expiresIn", 60}});
  ASSERT_FALSE(answer.ok);
  EXPECT_TRUE(answer.value.get<std::string>().starts_with("Token kaydedilemedi: "));
  EXPECT_EQ(store.entry_count(), 0u);
}

TEST_F(SessionTest, EndSessionWithNothingStoredReportsNothingAndStillEmits) {
  ::testing::internal::CaptureStderr();
  auto answer = invoke(shell, "end_session");
  const std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, Json(nullptr));
  // With nothing stored, the deletes report no error, and the event still goes out with a null
  // payload.
  EXPECT_EQ(errors, "");
  auto emits = shell.emits_named("session-expired");
  ASSERT_EQ(emits.size(), 1u);
  EXPECT_TRUE(emits[0].payload.is_null());
}

TEST_F(SessionTest, EndSessionDeletesBothAndTheReadsAnswerNull) {
  put("auth_token", kAccess21);
  put("refresh_token", "r");
  EXPECT_EQ(invoke(shell, "get_auth_token").value, Json(kAccess21));
  EXPECT_EQ(invoke(shell, "get_refresh_token").value, Json("r"));
  ASSERT_TRUE(invoke(shell, "end_session").ok);
  EXPECT_EQ(store.entry_count(), 0u);
  EXPECT_EQ(invoke(shell, "get_auth_token").value, Json(nullptr));
  EXPECT_EQ(invoke(shell, "get_refresh_token").value, Json(nullptr));
}

// A keyring that does not answer in time is not an empty one: the reads give
// its message (the interface shows it) instead of "no token", which would
// look like a signed-out user; the writes give it too.
TEST_F(SessionTest, AStoreThatDoesNotAnswerInTimeGivesItsMessage) {
  put("auth_token", kAccess21);
  put("refresh_token", "r");
  store.set_not_answering(true);
  const Json message = "Keychain erişilemedi: the fake store did not answer within 5 s";
  for (const char* command : {"get_auth_token", "get_refresh_token"}) {
    auto answer = invoke(shell, command);
    EXPECT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.value, message) << command;
  }
  // start_session fails with the same message and writes nothing.
  auto started = invoke(shell, "start_session",
                        {{"accessToken", kAccess21}, {"refreshToken", "r2"}, {"expiresIn", 60}});
  EXPECT_FALSE(started.ok);
  EXPECT_EQ(started.value, message);
  // Once it answers again, the tokens are where they were.
  store.set_not_answering(false);
  EXPECT_EQ(invoke(shell, "get_auth_token").value, Json(kAccess21));
  EXPECT_EQ(invoke(shell, "get_refresh_token").value, Json("r"));
}

TEST_F(SessionTest, EndSessionReportsEachFailedDeleteAndGoesOn) {
  put("auth_token", kAccess21);
  put("refresh_token", "r");
  // Only the refresh delete fails; the access delete is still tried, and the answer stays ok.
  store.fail_removes_for("refresh_token");
  ::testing::internal::CaptureStderr();
  auto answer = invoke(shell, "end_session");
  const std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(errors, "Failed to delete refresh token at sign-out: Token silinemedi: fake store refused the delete\n");
  EXPECT_EQ(stored("auth_token"), std::nullopt);  // the access token still went
  EXPECT_EQ(shell.emits_named("session-expired").size(), 1u);

  // An unavailable store fails both deletes, and the order of the lines shows the refresh token is
  // deleted before the access token.
  store.set_unavailable(true);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(invoke(shell, "end_session").ok);
  const std::string both = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(both,
            "Failed to delete refresh token at sign-out: Keychain erişilemedi: fake store unavailable\n"
            "Failed to delete access token at sign-out: Keychain erişilemedi: fake store unavailable\n");
  EXPECT_EQ(shell.emits_named("session-expired").size(), 2u);
}

TEST_F(SessionTest, StartAndEndClearTheRotationCache) {
  // The cache is filled by hand to show that start_session and end_session each clear both the
  // token and the time.
  auto& guard = orv::session::session_guard(shell);
  guard.cache = {std::string(kAccess21), orv::session::wall_clock_now()};
  ASSERT_TRUE(orv::session::start_session(shell, {kAccess21, "r", 1}));
  EXPECT_FALSE(guard.cache.access_token);
  EXPECT_FALSE(guard.cache.rotated_at);
  guard.cache = {std::string(kAccess21), orv::session::wall_clock_now()};
  orv::session::end_session(shell);
  EXPECT_FALSE(guard.cache.access_token);
  EXPECT_FALSE(guard.cache.rotated_at);
}

TEST_F(SessionTest, EachApplicationHasOneGuard) {
  // The guard belongs to the shell: the same shell gives the same address, and another shell gives
  // a different one.
  EXPECT_EQ(&orv::session::session_guard(shell), &orv::session::session_guard(shell));
  orv::platform::FakeShell other;
  EXPECT_NE(&orv::session::session_guard(shell), &orv::session::session_guard(other));
}

}  // namespace
