#include <gtest/gtest.h>

#include <windows.h>

#include <wincred.h>

#include <string>
#include <vector>

#include "platform/credentials.hpp"
#include "session/token_store.hpp"

namespace {

using orv::platform::CredentialErrorKind;

// A service name no other test (or parallel run) uses.
std::string unique_service(const char* what) {
  return std::string("test.orvesta.") + what + "." + std::to_string(::GetCurrentProcessId());
}

TEST(CredentialManager, WriteReadReplaceDelete) {
  auto store = orv::platform::make_credential_store();
  const std::string service = unique_service("roundtrip");
  const std::vector<uint8_t> first{'a', 0, 'b', 0}, second{0xFF, 0x00, 0x10};

  auto missing = store->read(service, "auth_token");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, CredentialErrorKind::NotFound);

  ASSERT_TRUE(store->write(service, "auth_token", first));
  EXPECT_EQ(store->read(service, "auth_token").value(), first);
  ASSERT_TRUE(store->write(service, "auth_token", second));
  EXPECT_EQ(store->read(service, "auth_token").value(), second);

  ASSERT_TRUE(store->remove(service, "auth_token"));
  auto again = store->remove(service, "auth_token");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, CredentialErrorKind::NotFound);
  EXPECT_NE(again.error().message.find("(os error 1168)"), std::string::npos) << again.error().message;
}

TEST(CredentialManager, EntryIsAGenericCredentialNamedUserDotService) {
  auto store = orv::platform::make_credential_store();
  const std::string service = unique_service("fields");
  ASSERT_TRUE(orv::session::store_token(store.get(), service, "refresh_token", "çay-token"));

  const std::wstring target = L"refresh_token." + std::wstring(service.begin(), service.end());
  PCREDENTIALW credential = nullptr;
  ASSERT_TRUE(::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) << ::GetLastError();
  EXPECT_EQ(credential->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(credential->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
  EXPECT_EQ(std::wstring(credential->UserName), L"refresh_token");
  EXPECT_EQ(credential->AttributeCount, 0u);
  // UTF-16 little-endian code units without a terminating zero.
  const std::wstring expected = L"\u00E7ay-token";
  ASSERT_EQ(credential->CredentialBlobSize, expected.size() * 2);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(credential->CredentialBlob), expected.size()), expected);
  ::CredFree(credential);

  EXPECT_EQ(orv::session::read_token(store.get(), service, "refresh_token"), "çay-token");
  ASSERT_TRUE(orv::session::delete_token(store.get(), service, "refresh_token"));
  EXPECT_EQ(orv::session::read_token(store.get(), service, "refresh_token"), std::nullopt);
}

// Wine stores any size; the Credential Manager refuses more than 2560 bytes,
// so the store refuses it itself and the old entry stays.
TEST(CredentialManager, BlobLimitIsEnforcedByTheStore) {
  auto store = orv::platform::make_credential_store();
  const std::string service = unique_service("limit");
  const std::vector<uint8_t> at_limit(2560, 0x41), over_limit(2562, 0x42);

  ASSERT_TRUE(store->write(service, "auth_token", at_limit));
  auto refused = store->write(service, "auth_token", over_limit);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, CredentialErrorKind::Other);
  EXPECT_NE(refused.error().message.find("2560"), std::string::npos);
  EXPECT_EQ(store->read(service, "auth_token").value(), at_limit);
  ASSERT_TRUE(store->remove(service, "auth_token"));
}

}  // namespace
