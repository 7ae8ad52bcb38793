#include "platform/tls_init.hpp"

#include <openssl/ssl.h>

namespace orv::platform {

// OpenSSL keeps the first initialisation; later calls return at once.
void init_tls_stack() { OPENSSL_init_ssl(0, nullptr); }

}  // namespace orv::platform
