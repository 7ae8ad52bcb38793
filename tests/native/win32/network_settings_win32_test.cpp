// The user's proxy as Windows keeps it (the Internet settings' connection
// record that WinHTTP reads), and the native requests going through it,
// signed in where it asks. The settings live under a private key that
// stands in for HKEY_CURRENT_USER in this process only, so no other test
// program sees the proxy.
#include <gtest/gtest.h>

#include <windows.h>
#include <bcrypt.h>
#ifndef SECURITY_WIN32
#define SECURITY_WIN32  // the user-mode side of the security packages
#endif
#include <security.h>
#include <wincred.h>

#include <fmt/format.h>
#include <httplib.h>
#include <sodium.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/fake_credentials.hpp"
#include "net/http_service.hpp"
#include "platform/fake/fake_shell.hpp"
#include "platform/network_settings.hpp"
#include "session/refresh.hpp"
#include "session/token_store.hpp"
#include "shell/service_router.hpp"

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

// A proxied request is set to take up a proxy's sign-in challenge; a
// direct one has nothing to answer.
TEST_F(UserProxyFixture, TheUsersProxyIsOfferedTheSignedInUsersCredentials) {
  set_proxy("web.corp.example:8080", "*.intranet.example");
  EXPECT_TRUE(system_network_settings("https://app.quillfen.com/", "https", "app.quillfen.com").proxy_sign_in);
  const NetworkSettings direct = system_network_settings("https://wiki.intranet.example/", "https", "wiki.intranet.example");
  EXPECT_EQ(direct.proxy, std::optional<std::string>(""));
}

// --- A company proxy that signs its users in with NTLM ---------------------

std::optional<std::string> from_base64(std::string_view text) {
  std::string bytes(text.size(), '\0');
  size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  bytes.resize(length);
  return bytes;
}

std::string to_base64(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  return text;
}

uint32_t read_le(std::string_view bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

void append_le(std::string& bytes, uint32_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) bytes.push_back(char((value >> (8 * i)) & 0xff));
}

constexpr std::string_view kNtlmSignature{"NTLMSSP\0", 8};

// The message type (1 negotiate, 2 challenge, 3 authenticate), 0 for
// anything that is not an NTLM message.
uint32_t ntlm_type(std::string_view message) {
  if (message.size() < 16 || message.substr(0, 8) != kNtlmSignature) return 0;
  return read_le(message, 8, 4);
}

// A length, room and offset triple pointing into the message.
std::optional<std::string> ntlm_field(std::string_view message, size_t at) {
  if (message.size() < at + 8) return std::nullopt;
  const size_t length = read_le(message, at, 2);
  const size_t offset = read_le(message, at + 4, 4);
  if (offset > message.size() || length > message.size() - offset) return std::nullopt;
  return std::string(message.substr(offset, length));
}

std::string utf16(std::string_view ascii) {
  std::string wide;
  for (char c : ascii) wide += {c, '\0'};
  return wide;
}

std::string digest(LPCWSTR algorithm, std::string_view key, std::string_view data) {
  BCRYPT_ALG_HANDLE provider = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::string out(16, '\0');
  const bool keyed = !key.empty();
  bool ok = BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&provider, algorithm, nullptr,
                                                           keyed ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0));
  ok = ok && BCRYPT_SUCCESS(::BCryptCreateHash(provider, &hash, nullptr, 0,
                                               reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())), ULONG(key.size()), 0));
  ok = ok && BCRYPT_SUCCESS(::BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), ULONG(data.size()), 0));
  ok = ok && BCRYPT_SUCCESS(::BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(out.data()), ULONG(out.size()), 0));
  if (hash) ::BCryptDestroyHash(hash);
  if (provider) ::BCryptCloseAlgorithmProvider(provider, 0);
  return ok ? out : std::string();
}

constexpr std::string_view kServerChallenge{"\x01\x23\x45\x67\x89\xab\xcd\xef", 8};

// The proxy's challenge to a negotiate message: the features the client
// asked for that a Windows proxy grants, its domain, and a fixed nonce.
std::string challenge_for(std::string_view negotiate) {
  constexpr uint32_t kGrantable = 0x1 | 0x4 | 0x10 | 0x20 | 0x200 | 0x8000 | 0x80000 | 0x2000000 | 0x20000000 |
                                  0x40000000 | 0x80000000;
  constexpr uint32_t kDomainTargetWithInfo = 0x10000 | 0x800000;
  const std::string domain = utf16("CORP");
  std::string info;
  append_le(info, 2, 2);  // the NetBIOS domain name
  append_le(info, uint32_t(domain.size()), 2);
  info += domain;
  append_le(info, 0, 4);  // end of the list
  constexpr uint32_t kHeader = 56;
  std::string message(kNtlmSignature);
  append_le(message, 2, 4);
  append_le(message, uint32_t(domain.size()), 2);
  append_le(message, uint32_t(domain.size()), 2);
  append_le(message, kHeader, 4);
  append_le(message, (read_le(negotiate, 12, 4) & kGrantable) | kDomainTargetWithInfo, 4);
  message += kServerChallenge;
  message += std::string(8, '\0');
  append_le(message, uint32_t(info.size()), 2);
  append_le(message, uint32_t(info.size()), 2);
  append_le(message, uint32_t(kHeader + domain.size()), 4);
  message += std::string_view("\x0a\x00\x63\x45\x00\x00\x00\x0f", 8);  // a server version
  return message + domain + info;
}

struct Authentication {
  std::string domain;
  std::string user;
  bool response_holds = false;  // computed from the password and this proxy's challenge
};

// Reads an authenticate message and checks its NTLMv2 response against the
// password the proxy knows for the user.
std::optional<Authentication> read_authentication(std::string_view message, std::string_view password) {
  const auto response = ntlm_field(message, 20);
  const auto domain = ntlm_field(message, 28);
  const auto user = ntlm_field(message, 36);
  if (!response || !domain || !user || response->size() <= 16) return std::nullopt;
  Authentication seen;
  for (size_t i = 0; i < domain->size(); i += 2) seen.domain += (*domain)[i];
  for (size_t i = 0; i < user->size(); i += 2) seen.user += (*user)[i];
  std::string upper_user = seen.user;
  for (char& c : upper_user) c = char(std::toupper(static_cast<unsigned char>(c)));
  const std::string password_hash = digest(BCRYPT_MD4_ALGORITHM, "", utf16(password));
  const std::string user_key = digest(BCRYPT_MD5_ALGORITHM, password_hash, utf16(upper_user) + *domain);
  const std::string blob = response->substr(16);
  const std::string proof = digest(BCRYPT_MD5_ALGORITHM, user_key, std::string(kServerChallenge) + blob);
  seen.response_holds = !proof.empty() && proof == response->substr(0, 16);
  return seen;
}

// Where the security package finds the signed-in user's secret. A Windows
// logon session holds it; Wine's holds none, and the package takes the
// Windows credentials saved for the server instead (as Windows does too), so
// the test saves them for the proxy's host. The program itself names no user.
struct SavedWindowsCredentials {
  SavedWindowsCredentials(const wchar_t* host, const wchar_t* user, const std::wstring& password) : host(host) {
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_DOMAIN_PASSWORD;
    credential.TargetName = const_cast<wchar_t*>(host);
    credential.UserName = const_cast<wchar_t*>(user);
    credential.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<wchar_t*>(password.data()));
    credential.CredentialBlobSize = DWORD(password.size() * sizeof(wchar_t));
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    saved = ::CredWriteW(&credential, 0);
  }
  ~SavedWindowsCredentials() {
    if (saved) ::CredDeleteW(host, CRED_TYPE_DOMAIN_PASSWORD, 0);
  }
  const wchar_t* host;
  bool saved = false;
};

// Under Wine the NTLM package runs Samba's ntlm_auth: without it no package
// can start a sign-in, which is no fault of the request code.
bool ntlm_package_can_start() {
  if (!::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) return true;
  CredHandle credentials{};
  TimeStamp expiry{};
  if (::AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(L"NTLM"), SECPKG_CRED_OUTBOUND, nullptr, nullptr, nullptr,
                                  nullptr, &credentials, &expiry) != SEC_E_OK)
    return false;
  CtxtHandle context{};
  char token[2048];
  SecBuffer buffer{sizeof token, SECBUFFER_TOKEN, token};
  SecBufferDesc output{SECBUFFER_VERSION, 1, &buffer};
  ULONG attributes = 0;
  const SECURITY_STATUS status = ::InitializeSecurityContextW(&credentials, nullptr, const_cast<wchar_t*>(L"HTTP/probe"), 0, 0,
                                                              SECURITY_NATIVE_DREP, nullptr, 0, &context, &output,
                                                              &attributes, &expiry);
  if (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK) ::DeleteSecurityContext(&context);
  ::FreeCredentialsHandle(&credentials);
  return status == SEC_I_CONTINUE_NEEDED;
}

// A company proxy that signs its users in: a request without a negotiate
// message gets the 407 naming `offered`, a negotiate message gets the
// challenge, and an answer that the user's password gives lets the request
// through to the origin's reply.
class SigningInProxy {
 public:
  SigningInProxy(std::string offered, std::string password) : offered_(std::move(offered)), password_(std::move(password)) {
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) { handle(request, response); });
    server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) { handle(request, response); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ > 0) serving_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~SigningInProxy() {
    server_.stop();
    if (serving_.joinable()) serving_.join();
  }
  int port() const { return port_; }
  std::vector<std::string> authorizations() const {
    std::lock_guard lock(mutex_);
    return authorizations_;
  }
  std::optional<Authentication> answer() const {
    std::lock_guard lock(mutex_);
    return answer_;
  }

  static constexpr const char* kOriginReply =
      R"({"accessToken":"a-new-access-token-of-some-length","refreshToken":"r2","expiresIn":900})";

 private:
  void handle(const httplib::Request& request, httplib::Response& response) {
    const std::string authorization = request.get_header_value("Proxy-Authorization");
    const size_t space = authorization.find(' ');
    const std::string scheme = authorization.substr(0, space);
    const std::string message =
        space == std::string::npos ? "" : from_base64(std::string_view(authorization).substr(space + 1)).value_or("");
    std::lock_guard lock(mutex_);
    authorizations_.push_back(authorization);
    response.status = 407;
    response.set_content("sign in", "text/plain");
    switch (ntlm_type(message)) {
      case 1:
        response.set_header("Proxy-Authenticate", scheme + " " + to_base64(challenge_for(message)));
        return;
      case 3:
        answer_ = read_authentication(message, password_);
        if (answer_ && answer_->response_holds) {
          response.status = 200;
          response.set_content(kOriginReply, "application/json");
        }
        return;
      default:
        response.set_header("Proxy-Authenticate", offered_);
    }
  }

  const std::string offered_;
  const std::string password_;
  httplib::Server server_;
  int port_ = 0;
  std::thread serving_;
  mutable std::mutex mutex_;
  std::vector<std::string> authorizations_;  // "" for a request without one
  std::optional<Authentication> answer_;
};

// The token refresh, which answers "rotated" when the origin's new pair came.
std::string refresh_the_session() {
  FakeShell shell;
  FakeCredentialStore store;
  shell.services().credentials = &store;
  if (!session::store_token(&store, shell.context().identity.identifier, "refresh_token", "r1")) return "token not stored";
  session::RefreshOptions options;
  options.origin = kUnreachableOrigin;
  options.timeout = std::chrono::seconds(10);
  const auto outcome = session::refresh_session(shell, options);
  return outcome.kind == session::RefreshOutcomeKind::Rotated ? "rotated" : "not rotated";
}

// A page's GET through the interface's HTTP service: the status it sees and
// the body it reads.
std::string fetch_for_the_page() {
  FakeShell shell;
  ServiceRouter router;
  HttpServiceOptions options;
  options.scope = {std::string(kUnreachableOrigin) + "/*"};
  options.connect_timeout_seconds = 10;
  options.total_limit = std::chrono::seconds(10);
  options.network_settings = system_network_settings;
  register_http_service(router, options);
  auto call = [&](const char* key, Json args) -> std::optional<Json> {
    auto answered = std::make_shared<std::promise<std::optional<Json>>>();
    auto future = answered->get_future();
    ServiceCall service_call{key, std::move(args), "main", Responder([answered](bool ok, const Json& value) {
                               answered->set_value(ok ? std::optional<Json>(value) : std::nullopt);
                             })};
    (*router.find(key))(shell, service_call);
    if (future.wait_for(std::chrono::seconds(15)) != std::future_status::ready) return std::nullopt;
    return future.get();
  };
  const auto rid = call("http|fetch", Json{{"method", "GET"},
                                          {"url", std::string(kUnreachableOrigin) + "/api/app/status"},
                                          {"headers", Json::array()},
                                          {"body", nullptr}});
  if (!rid) return "not opened";
  const auto head = call("http|fetch_send", Json{{"rid", *rid}});
  if (!head) return "no head";
  std::string seen = std::to_string((*head)["status"].get<int>()) + " ";
  for (;;) {
    const auto read = call("http|fetch_read_body", Json{{"rid", *rid}});
    if (!read) return seen + "(body failed)";
    seen += from_base64((*read)["chunk"].get<std::string>()).value_or("(not base64)");
    if ((*read)["done"].get<bool>()) return seen;
  }
}

// Each native request path behind a proxy that asks for the user's sign-in:
// the first request goes without credentials, the 407 names the proxy's
// methods, the request comes again with a negotiate message, is challenged,
// and comes a third time with the signed-in user's answer, which the proxy
// checks against the user's password before it lets the request through.
// A proxy that refuses the answer gets no fourth try, and its refusal is
// what the caller sees.
TEST_F(UserProxyFixture, AProxyAskingForTheUsersSignInLetsTheRequestThroughOnItsAnswer) {
  if (!ntlm_package_can_start())
    GTEST_SKIP() << "the NTLM security package cannot start: under Wine it needs Samba's ntlm_auth (Debian package winbind)";
  SavedWindowsCredentials saved(L"127.0.0.1", L"CORP\\ayse", L"Winter-2026!");
  ASSERT_TRUE(saved.saved) << ::GetLastError();

  struct Proxy {
    const char* offered;   // its Proxy-Authenticate on the first 407
    const char* password;  // the one it knows for the user
    bool lets_through;
  };
  // Negotiate falls back to NTLM where no Kerberos realm answers (Wine's
  // package hands over the NTLM messages themselves under its name).
  const Proxy proxies[] = {
      {"NTLM", "Winter-2026!", true},
      {"Negotiate, NTLM", "Winter-2026!", true},
      {"NTLM", "Summer-2025!", false},  // the user's password has changed since
  };
  struct Request {
    const char* name;
    std::string (*run)();
    std::string let_through;
    std::string refused;
  };
  const Request requests[] = {
      {"the token refresh", refresh_the_session, "rotated", "not rotated"},
      {"the interface's HTTP service", fetch_for_the_page, std::string("200 ") + SigningInProxy::kOriginReply,
       "407 sign in"},
  };
  for (const auto& request : requests) {
    for (const auto& p : proxies) {
      SCOPED_TRACE(fmt::format("{}, the proxy offering {} and knowing {}", request.name, p.offered, p.password));
      std::vector<std::string> authorizations;
      std::optional<Authentication> answer;
      std::string outcome;
      {
        SigningInProxy proxy(p.offered, p.password);
        ASSERT_GT(proxy.port(), 0);
        set_proxy("127.0.0.1:" + std::to_string(proxy.port()), "");
        outcome = request.run();
        authorizations = proxy.authorizations();
        answer = proxy.answer();
      }
      EXPECT_EQ(outcome, p.lets_through ? request.let_through : request.refused);
      ASSERT_EQ(authorizations.size(), 3u) << "the challenge was not taken up to the end, or taken up again";
      EXPECT_EQ(authorizations[0], "") << "credentials went out before the proxy asked";
      EXPECT_TRUE(authorizations[1].starts_with("NTLM TlRMTVNTUAABAAAA") ||
                  authorizations[1].starts_with("Negotiate TlRMTVNTUAABAAAA"))
          << authorizations[1];
      ASSERT_TRUE(answer.has_value()) << authorizations[2];
      EXPECT_EQ(answer->domain, "CORP");
      EXPECT_EQ(answer->user, "ayse");
      EXPECT_EQ(answer->response_holds, p.lets_through) << "the answer does not follow from the user's password";
    }
  }
}

}  // namespace
}  // namespace orv::platform
