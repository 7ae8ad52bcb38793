#include "platform/network_settings.hpp"

namespace orv::platform {

// Linux desktops have no one proxy setting every program follows: curl takes
// the proxy environment variables, as other command-line and native programs
// do, and OpenSSL makes no revocation checks of its own.
NetworkSettings system_network_settings(std::string_view, std::string_view, std::string_view) { return {}; }

}  // namespace orv::platform
