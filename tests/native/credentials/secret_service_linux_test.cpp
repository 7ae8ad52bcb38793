// The real Secret Service store. Needs a session bus with an unlocked
// keyring, e.g.:
//   dbus-run-session -- sh -c 'printf %s ci-password |
//     gnome-keyring-daemon --unlock --components=secrets >/dev/null; test_credentials'
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "platform/credentials.hpp"
#include "platform/fake/fake_shell.hpp"
#include "session/session.hpp"
#include "session/token_store.hpp"

namespace {

using orv::platform::CredentialErrorKind;
using orv::session::delete_token;
using orv::session::read_token;
using orv::session::store_token;

class SecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) GTEST_SKIP() << "no D-Bus session bus (run inside dbus-run-session with gnome-keyring)";
    store = orv::platform::make_credential_store();
    // A keyring that is missing, or locked behind a prompt nobody can answer,
    // cannot take a write.
    auto probe = store->write(service, "probe", {0x70, 0x00});
    if (!probe) {
      store.reset();
      GTEST_SKIP() << "no usable Secret Service: " << probe.error().message;
    }
    (void)store->remove(service, "probe");
  }
  void TearDown() override {
    if (!store) return;
    (void)store->remove(service, "auth_token");
    (void)store->remove(service, "refresh_token");
  }

  // A service name of its own, so parallel runs never share entries.
  std::string service = "com.quillfen.mirvane.test-" + std::to_string(std::random_device()());
  std::unique_ptr<orv::platform::CredentialStore> store;
};

TEST_F(SecretServiceTest, TokensRoundTripAndDeleteThroughTheRealStore) {
  const std::string token = "tok-" + std::string(1276, 'x');  // 1280 characters
  ASSERT_TRUE(store_token(store.get(), service, "auth_token", token));
  EXPECT_EQ(read_token(store.get(), service, "auth_token"), token);

  // The entry holds the UTF-16LE blob, and it is replaced in place.
  ASSERT_TRUE(store_token(store.get(), service, "auth_token", "şğ"));
  auto blob = store->read(service, "auth_token");
  ASSERT_TRUE(blob);
  EXPECT_EQ(*blob, (std::vector<uint8_t>{0x5F, 0x01, 0x1F, 0x01}));

  auto too_long = store_token(store.get(), service, "auth_token", std::string(1281, 'x'));
  ASSERT_FALSE(too_long);
  EXPECT_TRUE(too_long.error().starts_with("Token kaydedilemedi: "));
  EXPECT_EQ(read_token(store.get(), service, "auth_token"), "şğ");

  // Entries are told apart by user name.
  EXPECT_EQ(read_token(store.get(), service, "refresh_token"), std::nullopt);
  ASSERT_TRUE(delete_token(store.get(), service, "auth_token"));
  EXPECT_EQ(read_token(store.get(), service, "auth_token"), std::nullopt);
  auto missing = store->remove(service, "auth_token");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, CredentialErrorKind::NotFound);
  EXPECT_TRUE(delete_token(store.get(), service, "auth_token"));
}

TEST_F(SecretServiceTest, SessionStartsAndEndsOnTheRealStore) {
  orv::platform::AppContext context;
  context.identity = {"Orvesta", "1.1.0", service};
  orv::platform::FakeShell shell(context);
  shell.services().credentials = store.get();
  ASSERT_TRUE(orv::session::start_session(shell, {"access-token-of-21-chr", "refresh", 60}));
  EXPECT_EQ(orv::session::get_auth_token(shell), "access-token-of-21-chr");
  EXPECT_EQ(orv::session::get_refresh_token(shell), "refresh");
  orv::session::end_session(shell);
  EXPECT_EQ(orv::session::get_auth_token(shell), std::nullopt);
  EXPECT_EQ(orv::session::get_refresh_token(shell), std::nullopt);
}

}  // namespace
