#include "session/session.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "lib/error_tracking.hpp"
#include "session/session_events.hpp"
#include "session/session_lock.hpp"
#include "session/token_store.hpp"

namespace orv::session {

namespace {

constexpr size_t kShortestAccessToken = 21;

platform::CredentialStore* credentials(platform::Shell& shell) { return shell.services().credentials; }

}  // namespace

std::string token_service(platform::Shell& shell) { return shell.context().identity.identifier; }

Status start_session(platform::Shell& shell, const TokenPair& pair) {
  if (pair.access_token.size() < kShortestAccessToken || pair.refresh_token.empty())
    return fail("start_session: the token pair is empty or truncated");

  auto& guard = session_guard(shell);
  std::lock_guard lock(guard.lock);
  guard.cache = {};

  const std::string service = token_service(shell);
  auto* store = credentials(shell);
  Status stored = store_token(store, service, kAccessTokenUser, pair.access_token);
  if (stored) stored = store_token(store, service, kRefreshTokenUser, pair.refresh_token);
  if (!stored) {
    // Never leave half a pair behind.
    (void)delete_token(store, service, kAccessTokenUser);
    (void)delete_token(store, service, kRefreshTokenUser);
    return stored;
  }
  emit_session_refreshed(shell, {pair.access_token, pair.expires_in});
  return {};
}

void end_session(platform::Shell& shell) {
  auto& guard = session_guard(shell);
  std::lock_guard lock(guard.lock);
  guard.cache = {};

  const std::string service = token_service(shell);
  auto* store = credentials(shell);
  if (auto removed = delete_token(store, service, kRefreshTokenUser); !removed)
    report_signout_delete_failure("refresh", removed.error());
  if (auto removed = delete_token(store, service, kAccessTokenUser); !removed)
    report_signout_delete_failure("access", removed.error());
  emit_unit_event(shell, "session-expired");
}

std::optional<std::string> get_auth_token(platform::Shell& shell) {
  return read_token(credentials(shell), token_service(shell), kAccessTokenUser);
}

std::optional<std::string> get_refresh_token(platform::Shell& shell) {
  return read_token(credentials(shell), token_service(shell), kRefreshTokenUser);
}

void report_signout_delete_failure(std::string_view kind, std::string_view message) {
  std::fputs(fmt::format("Failed to delete {} token at sign-out: {}\n", kind, message).c_str(), stderr);
  error_tracking::capture_message(fmt::format("Desktop: failed to delete {} token at sign-out: {}", kind, message),
                                  error_tracking::Level::Error);
}

}  // namespace orv::session
