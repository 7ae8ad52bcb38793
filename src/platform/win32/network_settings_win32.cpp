// The user's proxy on Windows: WinHTTP's reading of the current user's
// Internet settings (what the system's browsers and the web view follow),
// with automatic configuration (discovery, a configuration script) resolved
// through WinHttpGetProxyForUrl where the user turned it on, and the manual
// proxy with its bypass list otherwise or when that finds nothing.
#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <map>
#include <mutex>

#include "platform/network_settings.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform {

namespace {

// Discovery can take seconds where the network offers no configuration: its
// answer for a scheme and host serves the requests of the next half minute.
constexpr auto kAutomaticAnswerLifetime = std::chrono::seconds(30);

std::string take_text(LPWSTR text) {
  if (!text) return {};
  std::string value = win32::narrow(text);
  ::GlobalFree(text);
  return value;
}

struct InternetSession {
  HINTERNET handle = nullptr;
  InternetSession() {
    handle = ::WinHttpOpen(L"orvesta", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  }
  ~InternetSession() {
    if (handle) ::WinHttpCloseHandle(handle);
  }
};

// The automatic configuration's proxy for `url`: "" for a direct connection,
// nothing when it found no answer.
std::optional<std::string> automatic_proxy(const ProxySettings& settings, std::string_view url, std::string_view scheme) {
  InternetSession session;
  if (!session.handle) return std::nullopt;
  const std::wstring script = win32::widen(settings.auto_config_url);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (settings.auto_detect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (!script.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script.c_str();
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  if (!::WinHttpGetProxyForUrl(session.handle, win32::widen(url).c_str(), &options, &info)) return std::nullopt;
  const std::string proxy = take_text(info.lpszProxy);
  take_text(info.lpszProxyBypass);
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || proxy.empty()) return std::string();
  return proxy_for_scheme(proxy, scheme).value_or(std::string());
}

struct CachedAnswer {
  std::optional<std::string> proxy;
  std::chrono::steady_clock::time_point at;
};

std::optional<std::string> cached_automatic_proxy(const ProxySettings& settings, std::string_view url,
                                                  std::string_view scheme, std::string_view host) {
  static std::mutex mutex;
  static std::map<std::string, CachedAnswer> answers;
  const std::string key = settings.auto_config_url + "|" + (settings.auto_detect ? "auto|" : "|") +
                          std::string(scheme) + "://" + std::string(host);
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex);
    auto it = answers.find(key);
    if (it != answers.end() && now - it->second.at < kAutomaticAnswerLifetime) return it->second.proxy;
  }
  auto proxy = automatic_proxy(settings, url, scheme);
  std::lock_guard lock(mutex);
  answers[key] = {proxy, now};
  return proxy;
}

}  // namespace

NetworkSettings system_network_settings(std::string_view url, std::string_view scheme, std::string_view host) {
  NetworkSettings network;
  network.revocation_best_effort = true;
  network.proxy_sign_in = true;  // curl's Negotiate and NTLM go through SSPI here
  // Loopback never goes through a proxy (Windows' own rule).
  if (proxy_bypassed("", host)) {
    network.proxy = std::string();
    return network;
  }
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&user)) return network;
  ProxySettings settings;
  settings.auto_detect = user.fAutoDetect != FALSE;
  settings.auto_config_url = take_text(user.lpszAutoConfigUrl);
  settings.proxy = take_text(user.lpszProxy);
  settings.bypass = take_text(user.lpszProxyBypass);
  if (settings.auto_detect || !settings.auto_config_url.empty()) {
    if (auto found = cached_automatic_proxy(settings, url, scheme, host)) {
      network.proxy = std::move(found);
      return network;
    }
  }
  network.proxy = manual_proxy(settings, scheme, host);
  return network;
}

}  // namespace orv::platform
