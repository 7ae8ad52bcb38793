// The process-wide set-up of the TLS stack that the HTTP client uses, done once
// at start-up before any connection (OpenSSL on Linux; Schannel on Windows
// needs none). A second call changes nothing.
#pragma once

namespace orv::platform {

void init_tls_stack();

}  // namespace orv::platform
