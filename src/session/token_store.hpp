// The two session tokens in the credential store. Each entry is keyed by the
// application identifier (service) and a fixed user name; its blob is the
// token as UTF-16 little-endian code units, the Windows Credential Manager
// form, and the same size limit applies on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/core_types.hpp"
#include "platform/services.hpp"

namespace orv::session {

inline constexpr std::string_view kAccessTokenUser = "auth_token";
inline constexpr std::string_view kRefreshTokenUser = "refresh_token";

// The Credential Manager's blob limit; 1280 UTF-16 code units.
inline constexpr size_t kMaxCredentialBlobBytes = 2560;
// Limits of an entry's names (bytes, as on Windows).
inline constexpr size_t kMaxUserNameBytes = 513;
inline constexpr size_t kMaxTargetNameBytes = 32767;

// The stored token, or none when the entry is missing, unreadable, of odd
// length, not valid UTF-16, or the store fails. Never reports an error.
std::optional<std::string> read_token(platform::CredentialStore* store, std::string_view service,
                                      std::string_view user);

// The same, except that a store that did not answer in time is not taken
// for a missing token: "Keychain erişilemedi: {}" with the store's message.
Result<std::optional<std::string>> read_token_answered(platform::CredentialStore* store, std::string_view service,
                                                       std::string_view user);

// Creates or replaces the entry. "Keychain erişilemedi: {}" when the entry
// cannot be opened, "Token kaydedilemedi: {}" when the write fails.
Status store_token(platform::CredentialStore* store, std::string_view service, std::string_view user,
                   std::string_view token);

// A missing entry counts as success. "Keychain erişilemedi: {}" when the
// entry cannot be opened, "Token silinemedi: {}" when the deletion fails.
Status delete_token(platform::CredentialStore* store, std::string_view service, std::string_view user);

// UTF-8 text to UTF-16LE bytes; none when the text is not valid UTF-8.
std::optional<std::vector<uint8_t>> utf8_to_utf16le(std::string_view text);
// UTF-16LE bytes to UTF-8 text; none for an odd length or an unpaired surrogate.
std::optional<std::string> utf16le_to_utf8(const std::vector<uint8_t>& blob);

// Overwrites a buffer that held a secret before it is released.
void wipe(std::string& secret);
void wipe(std::vector<uint8_t>& secret);

}  // namespace orv::session
