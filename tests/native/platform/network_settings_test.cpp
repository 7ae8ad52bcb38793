// The user's proxy settings as the native requests read them: the proxy list
// per scheme, the bypass list and the manual proxy chosen for one request.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/network_settings.hpp"

namespace orv::platform {
namespace {

TEST(ProxySettings, TheListsEntryForTheScheme) {
  struct Case {
    const char* list;
    const char* scheme;
    std::optional<std::string> proxy;
  };
  const Case cases[] = {
      {"proxy.corp:8080", "https", "http://proxy.corp:8080"},
      {"proxy.corp:8080", "http", "http://proxy.corp:8080"},
      {"http=web.corp:80;https=secure.corp:3128", "https", "http://secure.corp:3128"},
      {"http=web.corp:80;https=secure.corp:3128", "http", "http://web.corp:80"},
      {"HTTPS=secure.corp:3128", "https", "http://secure.corp:3128"},
      {"ftp=files.corp:21;socks=socks.corp:1080", "https", std::nullopt},
      {"ftp=files.corp:21 fallback.corp:8080", "https", "http://fallback.corp:8080"},
      // An automatic configuration's answer: several proxies, the first one serves.
      {"first.corp:8080; second.corp:8080", "https", "http://first.corp:8080"},
      {"https=https://tls-proxy.corp:443", "https", "https://tls-proxy.corp:443"},
      {"", "https", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(proxy_for_scheme(c.list, c.scheme), c.proxy) << c.list << " " << c.scheme;
}

TEST(ProxySettings, HostsThatSkipTheProxy) {
  struct Case {
    const char* bypass;
    const char* host;
    bool bypassed;
  };
  const Case cases[] = {
      {"*.corp.example", "intranet.corp.example", true},
      {"*.corp.example", "corp.example", false},
      {"*.CORP.example", "Wiki.Corp.Example", true},
      {"10.*;192.168.*", "10.1.2.3", true},
      {"10.*;192.168.*", "110.1.2.3", false},
      {"app.quillfen.com", "app.quillfen.com", true},
      {"app.quillfen.com", "app.quillfen.com.evil.example", false},
      {"<local>", "intranet", true},
      {"<local>", "app.quillfen.com", false},
      {"a.example, b.example  c.example", "c.example", true},
      // Loopback goes direct unless the list takes that rule away.
      {"", "127.0.0.1", true},
      {"", "localhost", true},
      {"", "[::1]", true},
      {"<-loopback>", "127.0.0.1", false},
      {"", "app.quillfen.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(proxy_bypassed(c.bypass, c.host), c.bypassed) << c.bypass << " " << c.host;
}

TEST(ProxySettings, TheManualProxyForARequest) {
  ProxySettings settings;
  EXPECT_EQ(manual_proxy(settings, "https", "app.quillfen.com"), std::nullopt);  // none set
  settings.proxy = "http=web.corp:80";
  settings.bypass = "*.corp.example";
  EXPECT_EQ(manual_proxy(settings, "http", "app.quillfen.com"), "http://web.corp:80");
  EXPECT_EQ(manual_proxy(settings, "https", "app.quillfen.com"), "");  // no entry for the scheme: direct
  EXPECT_EQ(manual_proxy(settings, "http", "wiki.corp.example"), "");  // bypassed: direct
}

}  // namespace
}  // namespace orv::platform
