// The operating system's credential store (Secret Service on Linux, the
// Credential Manager on Windows) behind the CredentialStore interface of
// services.hpp. Blobs are opaque bytes; the caller decides their encoding.
#pragma once

#include <chrono>
#include <memory>

#include "platform/services.hpp"

namespace orv::platform {

// How long one call may wait for the store before it gives up with NoAnswer.
inline constexpr std::chrono::milliseconds kCredentialAnswerLimit{5000};

// The current user's store. Every call is a blocking call, safe from any
// thread, that ends within `answer_limit` (a keyring that can be started but
// never answers would otherwise hold it for the bus's own 25 s).
std::unique_ptr<CredentialStore> make_credential_store(std::chrono::milliseconds answer_limit = kCredentialAnswerLimit);

}  // namespace orv::platform
