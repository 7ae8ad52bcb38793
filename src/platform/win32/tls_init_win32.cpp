#include "platform/tls_init.hpp"

namespace orv::platform {

// curl talks TLS through Schannel, which the system sets up by itself.
void init_tls_stack() {}

}  // namespace orv::platform
