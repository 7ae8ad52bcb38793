/*
 * Starts, ends and reads the stored session. Both changing calls run under with_session_lock and
 * reset the RotationCache first, so a token cached by an earlier rotation is never reused across a
 * sign-in or sign-out. The blocking variants wrap them in a promise and wait.
 */
#include "session/session.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <future>

#include "app/error_tracking.hpp"
#include "session/session_events.hpp"
#include "session/session_lock.hpp"
#include "session/token_store.hpp"

namespace orv::session {

namespace {


platform::CredentialStore* credentials(platform::Shell& shell) { return shell.services().credentials; }

}  // namespace

std::string token_service(platform::Shell& shell) { return shell.context().identity.identifier; }

void start_session(platform::Shell& shell, TokenPair pair, std::function<void(Status)> done) {
  // A bad pair fails at once on the caller's thread, without taking the lock or touching the
  // store: a 20-byte access token or an empty refresh token is refused.
  if (pair.access_token.size() < kShortestAccessToken || pair.refresh_token.empty()) {
    done(fail("start_session: the token pair is empty or truncated"));
    return;
  }
  with_session_lock(shell, [&shell, pair = std::move(pair), done = std::move(done)](RotationCache& cache) mutable {
    cache = {};
    const std::string service = token_service(shell);
    auto* store = credentials(shell);
    Status stored = store_token(store, service, kAccessTokenUser, pair.access_token);
    // The refresh token is written only once the access token is, and the first failure's status
    // is what done receives.
    if (stored) stored = store_token(store, service, kRefreshTokenUser, pair.refresh_token);
    if (!stored) {
      // Never leave half a pair behind.
      (void)delete_token(store, service, kAccessTokenUser);
      (void)delete_token(store, service, kRefreshTokenUser);
    } else {
      emit_session_refreshed(shell, {pair.access_token, pair.expires_in});
    }
    // Wiped whether or not they were stored.
    wipe(pair.access_token);
    wipe(pair.refresh_token);
    done(std::move(stored));
  });
}

void end_session(platform::Shell& shell, std::function<void()> done) {
  with_session_lock(shell, [&shell, done = std::move(done)](RotationCache& cache) {
    cache = {};
    const std::string service = token_service(shell);
    auto* store = credentials(shell);
    // Each delete is attempted whatever the other's result, and neither failure stops the event
    // below.
    if (auto removed = delete_token(store, service, kRefreshTokenUser); !removed)
      report_signout_delete_failure("refresh", removed.error());
    if (auto removed = delete_token(store, service, kAccessTokenUser); !removed)
      report_signout_delete_failure("access", removed.error());
    emit_unit_event(shell, "session-expired");
    done();
  });
}

Status start_session(platform::Shell& shell, const TokenPair& pair) {
  std::promise<Status> answer;
  auto future = answer.get_future();
  // The pair is copied here because the queued call takes ownership of its argument.
  start_session(shell, pair, [&answer](Status status) { answer.set_value(std::move(status)); });
  return future.get();
}

void end_session(platform::Shell& shell) {
  std::promise<void> answer;
  auto future = answer.get_future();
  end_session(shell, [&answer] { answer.set_value(); });
  future.get();
}

Result<std::optional<std::string>> get_auth_token(platform::Shell& shell) {
  return read_token_answered(credentials(shell), token_service(shell), kAccessTokenUser);
}

Result<std::optional<std::string>> get_refresh_token(platform::Shell& shell) {
  return read_token_answered(credentials(shell), token_service(shell), kRefreshTokenUser);
}

void report_signout_delete_failure(std::string_view kind, std::string_view message) {
  std::fputs(fmt::format("Failed to delete {} token at sign-out: {}\n", kind, message).c_str(), stderr);
  error_tracking::capture_message(fmt::format("Desktop: failed to delete {} token at sign-out: {}", kind, message),
                                  error_tracking::Level::Error);
}

}  // namespace orv::session
