/*
 * Resolves a manually set proxy for one request: manual_proxy checks the bypass list with
 * proxy_bypassed, then picks the scheme's entry with proxy_for_scheme. Both lists go through
 * split_list, and all matching is on lowercased ASCII.
 */
#include "platform/network_settings.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/ascii.hpp"
#include "base/glob_match.hpp"

namespace orv::platform {

namespace {

std::vector<std::string_view> split_list(std::string_view list) {
  std::vector<std::string_view> items;
  size_t start = 0;
  // i runs one past the end so the last item is flushed; runs of separators yield nothing, so
  // "a;;b c" gives a, b and c.
  for (size_t i = 0; i <= list.size(); ++i) {
    const bool separator =
        i == list.size() || list[i] == ';' || list[i] == ',' || std::isspace(static_cast<unsigned char>(list[i]));
    if (!separator) continue;
    if (i > start) items.push_back(list.substr(start, i - start));
    start = i + 1;
  }
  return items;
}

bool is_loopback(std::string_view host) {
  return host == "localhost" || host == "::1" || host == "[::1]" || host.starts_with("127.");
}

std::string as_proxy_url(std::string_view entry) {
  if (entry.find("://") != std::string_view::npos) return std::string(entry);
  return "http://" + std::string(entry);
}

}  // namespace

std::optional<std::string> proxy_for_scheme(std::string_view list, std::string_view scheme) {
  const std::string wanted = lower_ascii(scheme) + "=";
  std::optional<std::string> plain;
  for (std::string_view entry : split_list(list)) {
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (!plain) plain = as_proxy_url(entry);
      continue;
    }
    // An entry with nothing after '=', such as "https=", never matches.
    if (lower_ascii(entry.substr(0, equals + 1)) == wanted && equals + 1 < entry.size())
      return as_proxy_url(entry.substr(equals + 1));
  }
  return plain;
}

bool proxy_bypassed(std::string_view bypass, std::string_view host) {
  const std::string name = lower_ascii(host);
  bool loopback_bypassed = true;
  for (std::string_view entry : split_list(bypass)) {
    const std::string pattern = lower_ascii(entry);
    if (pattern == "<-loopback>") {
      // Turns off the loopback default wherever it sits, though a glob that matches the loopback
      // name still bypasses it.
      loopback_bypassed = false;
    } else if (pattern == "<local>") {
      if (name.find('.') == std::string::npos && name.find(':') == std::string::npos) return true;
    } else if (glob_match(pattern, name)) {
      return true;
    }
  }
  return loopback_bypassed && is_loopback(name);
}

std::optional<std::string> manual_proxy(const ProxySettings& settings, std::string_view scheme, std::string_view host) {
  if (settings.proxy.empty()) return std::nullopt;
  // A bypassed host gets "" (connect directly) even when the scheme has an entry.
  if (proxy_bypassed(settings.bypass, host)) return std::string();
  return proxy_for_scheme(settings.proxy, scheme).value_or(std::string());
}

}  // namespace orv::platform
