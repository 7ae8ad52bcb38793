// The user's proxy as Windows keeps it (the Internet settings' connection
// record that WinHTTP reads), and the token refresh going through it. The
// settings live under a private key that stands in for HKEY_CURRENT_USER in
// this process only, so no other test program sees the proxy.
#include <gtest/gtest.h>

#include <windows.h>

#include <httplib.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/fake_credentials.hpp"
#include "platform/fake/fake_shell.hpp"
#include "platform/network_settings.hpp"
#include "session/refresh.hpp"
#include "session/token_store.hpp"

namespace orv::platform {
namespace {

constexpr const wchar_t* kPrivateRoot = L"Software\\OrvestaTests\\ProxyUser";
constexpr const wchar_t* kConnections = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr const char* kUnreachableOrigin = "http://orvesta-proxy-test.invalid";

// The connection record of the Internet settings: a manual proxy and its
// bypass list, without automatic configuration.
std::vector<BYTE> connection_record(const std::string& proxy, const std::string& bypass) {
  std::vector<BYTE> record;
  auto add_dword = [&record](DWORD value) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&value);
    record.insert(record.end(), bytes, bytes + sizeof value);
  };
  auto add_text = [&](const std::string& text) {
    add_dword(DWORD(text.size()));
    record.insert(record.end(), text.begin(), text.end());
  };
  add_dword(0x46);                 // the record's version
  add_dword(1);                    // its change counter
  add_dword(0x1 | 0x2);            // direct, and the manual proxy
  add_text(proxy);
  add_text(bypass);
  add_text("");                    // no configuration script
  record.insert(record.end(), 32, 0);
  return record;
}

struct UserProxyFixture : ::testing::Test {
  void SetUp() override {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kPrivateRoot);
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kPrivateRoot, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegOverridePredefKey(HKEY_CURRENT_USER, root), ERROR_SUCCESS);
    overridden = true;
  }
  void TearDown() override {
    if (overridden) ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (root) ::RegCloseKey(root);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kPrivateRoot);
  }
  void set_proxy(const std::string& proxy, const std::string& bypass) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const auto record = connection_record(proxy, bypass);
    ASSERT_EQ(::RegSetValueExW(key, L"DefaultConnectionSettings", 0, REG_BINARY, record.data(), DWORD(record.size())),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
  }

  HKEY root = nullptr;
  bool overridden = false;
};

TEST_F(UserProxyFixture, TheUsersManualProxyAndBypassListAreRead) {
  set_proxy("http=web.corp.example:8080;https=secure.corp.example:3128", "*.intranet.example;<local>");
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    std::optional<std::string> proxy;
  };
  const Case cases[] = {
      {"https://app.quillfen.com/api", "https", "app.quillfen.com", "http://secure.corp.example:3128"},
      {"http://app.quillfen.com/api", "http", "app.quillfen.com", "http://web.corp.example:8080"},
      {"https://wiki.intranet.example/", "https", "wiki.intranet.example", ""},
      {"https://fileserver/", "https", "fileserver", ""},
      {"http://127.0.0.1:8787/api", "http", "127.0.0.1", ""},
  };
  for (const auto& c : cases) {
    const NetworkSettings settings = system_network_settings(c.url, c.scheme, c.host);
    EXPECT_EQ(settings.proxy, c.proxy) << c.url;
    EXPECT_TRUE(settings.revocation_best_effort) << c.url;
  }
}

TEST_F(UserProxyFixture, WithoutAProxyTheRequestIsLeftAsItIs) {
  EXPECT_EQ(system_network_settings("https://app.quillfen.com/", "https", "app.quillfen.com").proxy, std::nullopt);
}

// The refresh endpoint's host does not resolve: only the user's proxy can
// carry the request, and it answers with a new pair.
TEST_F(UserProxyFixture, TheTokenRefreshGoesThroughTheUsersProxy) {
  httplib::Server proxy;
  std::mutex mutex;
  std::vector<std::string> seen;  // request target and Host header
  proxy.Post(".*", [&](const httplib::Request& request, httplib::Response& response) {
    {
      std::lock_guard lock(mutex);
      seen.push_back(request.target + " " + request.get_header_value("Host"));
    }
    response.set_content(R"({"accessToken":"a-new-access-token-of-some-length","refreshToken":"r2","expiresIn":900})",
                         "application/json");
  });
  const int port = proxy.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { proxy.listen_after_bind(); });
  set_proxy("127.0.0.1:" + std::to_string(port), "");

  FakeShell shell;
  FakeCredentialStore store;
  shell.services().credentials = &store;
  ASSERT_TRUE(session::store_token(&store, shell.context().identity.identifier, "refresh_token", "r1"));
  session::RefreshOptions options;
  options.origin = kUnreachableOrigin;
  const auto outcome = session::refresh_session(shell, options);

  proxy.stop();
  serving.join();
  EXPECT_EQ(outcome.kind, session::RefreshOutcomeKind::Rotated);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::string(kUnreachableOrigin) + "/api/auth/refresh-token orvesta-proxy-test.invalid");
}

// Curl's Negotiate and NTLM go through SSPI here, which under Wine needs
// Samba's ntlm_auth or a Kerberos realm, so a proxy's challenge cannot be
// answered in this run: the test sees that a proxied request is set to take
// it up.
TEST_F(UserProxyFixture, TheUsersProxyIsOfferedTheSignedInUsersCredentials) {
  set_proxy("web.corp.example:8080", "*.intranet.example");
  EXPECT_TRUE(system_network_settings("https://app.quillfen.com/", "https", "app.quillfen.com").proxy_sign_in);
  const NetworkSettings direct = system_network_settings("https://wiki.intranet.example/", "https", "wiki.intranet.example");
  EXPECT_EQ(direct.proxy, std::optional<std::string>(""));
}

}  // namespace
}  // namespace orv::platform
