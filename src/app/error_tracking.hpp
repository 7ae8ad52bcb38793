// The error-tracking client: events go to the hosted service's envelope
// endpoint from one background thread. Everything here is safe to call from
// any thread; before `start` the capture calls do nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/core_types.hpp"
#include "platform/network_settings.hpp"

namespace orv::error_tracking {

enum class Level { Info, Warning, Error, Fatal };

// A project endpoint "https://<32-hex key>@<host>/<numeric project>".
struct Endpoint {
  std::string public_key;
  std::string host;
  std::string project_id;
  std::string scheme = "https";
  std::optional<uint16_t> port;
  // "<scheme>://<host>[:port]/api/<project>/envelope/" with the key as query.
  std::string envelope_url() const;
  // The endpoint text as it is written in an envelope header.
  std::string text() const;
};

Result<Endpoint> parse_endpoint(std::string_view text);  // strict: https, 32 hex key, host, numeric project

struct ClientOptions {
  Endpoint endpoint;
  std::string release;
  std::string environment;
  double sample_rate = 1.0;
  bool attach_stacktrace = true;
  std::vector<std::pair<std::string, std::string>> tags;
  // The proxy and revocation rule of each report's connection, as for every
  // other native request; none leaves them to curl.
  platform::NetworkSettingsSource network_settings;
};

// "mirvane-desktop@" + the build's version, computed once.
const std::string& release_name();
// The value when set and non-empty, else "production".
std::string environment_from(const char* env_value);

// What start-up gives the client: the built-in endpoint (an error when it does
// not parse), release_name(), the environment named by the client's
// environment variable, every event sent, stacks attached.
Result<ClientOptions> built_in_options();
// The scope tags set right after the start: app = "desktop", runtime = "cpp".
void set_standard_tags();

// Starts the sending thread; a second call changes nothing.
void start(ClientOptions options);
void set_tag(std::string key, std::string value);
// Queues a message event and returns at once; sending failures are dropped.
void capture_message(std::string message, Level level);
// Reports std::terminate and fatal signals as crash events before the process stops.
void install_crash_handler();
// Sends a fatal event and waits for it a bounded time (about 2 s).
void capture_fatal(std::string message);

}  // namespace orv::error_tracking
