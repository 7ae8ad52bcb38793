// The operating system's credential store (Secret Service on Linux, the
// Credential Manager on Windows) behind the CredentialStore interface of
// services.hpp. Blobs are opaque bytes; the caller decides their encoding.
#pragma once

#include <memory>

#include "platform/services.hpp"

namespace orv::platform {

// The current user's store. Every call is a short blocking call, safe from any
// thread.
std::unique_ptr<CredentialStore> make_credential_store();

}  // namespace orv::platform
