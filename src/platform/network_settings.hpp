// What the system's settings say about the connection of one native request
// (token refresh, the interface's HTTP service, the updater): the proxy the
// user configured and how the TLS stack checks certificate revocation.
// Backends: linux/network_settings_linux.cpp, win32/network_settings_win32.cpp.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orv::platform {

struct NetworkSettings {
  // "http://host:port" to go through, "" to connect directly, nothing to
  // leave it to the HTTP library (which reads the proxy environment variables).
  std::optional<std::string> proxy;
  // A revocation check whose server cannot be reached lets the connection
  // through, as browsers do (Schannel; behind a firewall every check fails).
  bool revocation_best_effort = false;
  // A proxy that asks for the user's sign-in (Negotiate or NTLM) is answered
  // with the signed-in user's own credentials through the system's security
  // package; nothing is sent before it asks. Only where such a package exists.
  bool proxy_sign_in = false;
};

// `url` with its scheme and host as the HTTP library parsed them. May block
// while the system discovers an automatic proxy configuration; any thread.
NetworkSettings system_network_settings(std::string_view url, std::string_view scheme, std::string_view host);

// Where a request's connection settings come from: system_network_settings
// in the program; nothing (curl's own defaults) where none is given.
using NetworkSettingsSource =
    std::function<NetworkSettings(std::string_view url, std::string_view scheme, std::string_view host)>;

// The proxy settings as the user set them (the Windows Internet settings).
struct ProxySettings {
  bool auto_detect = false;
  std::string auto_config_url;
  std::string proxy;   // "host:port", or per scheme "http=host:port;https=host:port"
  std::string bypass;  // "*.example.com;10.*;<local>", separated by ';', ',' or white space
};

// The entry of a proxy list for `scheme`: its "scheme=" entry, else the first
// plain entry; as "http://host:port" (an entry with a scheme of its own keeps
// it). Nothing when the list has none for `scheme`.
std::optional<std::string> proxy_for_scheme(std::string_view list, std::string_view scheme);

// Whether `host` skips the proxy under `bypass`: an entry matches the host
// (case-insensitive, "*" for any run of characters), "<local>" matches names
// without a dot; loopback names and addresses always do unless the list holds
// "<-loopback>".
bool proxy_bypassed(std::string_view bypass, std::string_view host);

// The manually set proxy for a request: nothing without one, "" for a
// bypassed host or a scheme the list has no entry for.
std::optional<std::string> manual_proxy(const ProxySettings& settings, std::string_view scheme, std::string_view host);

}  // namespace orv::platform
