// Credential Manager generic credentials: one per (service, user) with the
// target name "user.service", the user name `user`, and the caller's blob.
#include <windows.h>

#include <wincred.h>

#include <cstring>

#include "platform/credentials.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform {

namespace {

using win32::narrow;
using win32::os_error_text;
using win32::widen;

// The Credential Manager's blob limit (5 * 512 bytes since Windows 7). Older
// SDK headers still say 512 and Wine accepts any size, so the limit is ours.
constexpr size_t kMaxBlobBytes = 2560;

std::wstring target_name(const std::string& service, const std::string& user) { return widen(user + "." + service); }

CredentialError error_for(DWORD code) {
  if (code == ERROR_NOT_FOUND) return {CredentialErrorKind::NotFound, os_error_text(code)};
  if (code == ERROR_NO_SUCH_LOGON_SESSION) return {CredentialErrorKind::Unavailable, os_error_text(code)};
  return {CredentialErrorKind::Other, os_error_text(code)};
}

class CredentialManagerStore final : public CredentialStore {
 public:
  std::expected<std::vector<uint8_t>, CredentialError> read(const std::string& service,
                                                            const std::string& user) override {
    PCREDENTIALW credential = nullptr;
    const std::wstring target = target_name(service, user);
    if (!::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) return std::unexpected(error_for(::GetLastError()));
    std::vector<uint8_t> blob(credential->CredentialBlob, credential->CredentialBlob + credential->CredentialBlobSize);
    ::SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    ::CredFree(credential);
    return blob;
  }

  std::expected<void, CredentialError> write(const std::string& service, const std::string& user,
                                             const std::vector<uint8_t>& blob) override {
    if (blob.size() > kMaxBlobBytes)
      return std::unexpected(CredentialError{
          CredentialErrorKind::Other,
          "the credential blob of " + std::to_string(blob.size()) + " bytes exceeds the limit of 2560 bytes"});
    std::wstring target = target_name(service, user);
    std::wstring user_name = widen(user);
    std::wstring comment = L"Orvesta desktop token store";
    std::wstring alias;
    std::vector<uint8_t> copy = blob;  // CredWriteW takes a non-const pointer
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.Flags = 0;
    credential.TargetName = target.data();
    credential.UserName = user_name.data();
    credential.Comment = comment.data();
    credential.TargetAlias = alias.data();
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    credential.AttributeCount = 0;
    credential.Attributes = nullptr;
    credential.CredentialBlobSize = static_cast<DWORD>(copy.size());
    credential.CredentialBlob = copy.empty() ? nullptr : copy.data();
    const BOOL written = ::CredWriteW(&credential, 0);
    const DWORD code = ::GetLastError();
    ::SecureZeroMemory(copy.data(), copy.size());
    if (!written) return std::unexpected(error_for(code));
    return {};
  }

  std::expected<void, CredentialError> remove(const std::string& service, const std::string& user) override {
    const std::wstring target = target_name(service, user);
    if (!::CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) return std::unexpected(error_for(::GetLastError()));
    return {};
  }
};

}  // namespace

// The Credential Manager is local to the session and answers at once: no limit to enforce.
std::unique_ptr<CredentialStore> make_credential_store(std::chrono::milliseconds) {
  return std::make_unique<CredentialManagerStore>();
}

}  // namespace orv::platform
