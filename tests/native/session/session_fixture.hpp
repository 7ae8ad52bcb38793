// A fake shell with an in-memory credential store, and a way to send a
// command through the dispatcher and wait for its one answer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "app/dispatcher.hpp"
#include "platform/fake/fake_credentials.hpp"
#include "platform/fake/fake_shell.hpp"
#include "session/token_store.hpp"

namespace orv::testing_support {

// One reply from the dispatcher: ok false with a null value also stands for a call that was never
// answered.
struct Answer {
  bool ok = false;
  Json value;
};

inline Answer invoke(platform::Shell& shell, const std::string& command, Json args = Json::object()) {
  // The promise is shared with the responder, so an answer that comes after the timeout still has
  // somewhere to go.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  platform::InvokeRequest request{command, std::move(args), "main",
                                  platform::Responder([promise](bool ok, const Json& value) {
                                    promise->set_value({ok, value});
                                  })};
  // A false result means the dispatcher did not take the command, but the wait still follows.
  EXPECT_TRUE(invoke_handler(shell, request)) << command;
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << command << " was not answered";
    return {};
  }
  return future.get();
}

class SessionTest : public ::testing::Test {
 protected:
  // The shell reads its tokens from the fake store, which is declared before the shell and so
  // outlives it.
  SessionTest() { shell.services().credentials = &store; }

  // Tokens are kept with the application's identifier as the service name.
  std::string service() const { return shell.context().identity.identifier; }
  std::optional<std::string> stored(std::string_view user) {
    return session::read_token(&store, service(), user);
  }
  void put(std::string_view user, std::string_view token) {
    ASSERT_TRUE(session::store_token(&store, service(), user, token));
  }

  platform::FakeCredentialStore store;
  platform::FakeShell shell;
};

}  // namespace orv::testing_support
