/*
 * Tests the token store functions against a fake credential store. store_token encodes the text as
 * UTF-16LE with no terminator. read_token decodes it back and gives std::nullopt for a missing,
 * unreadable or malformed blob. delete_token treats a missing entry as success. Each failure comes
 * back as an error string whose Turkish prefix names the failing step. The length cases pin the
 * 2560-byte blob limit at its exact edges, and each test builds its own FakeCredentialStore, so no
 * state carries between tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_credentials.hpp"
#include "session/token_store.hpp"

namespace {

using orv::platform::FakeCredentialStore;
using orv::session::delete_token;
using orv::session::read_token;
using orv::session::store_token;

constexpr const char* kService = "com.quillfen.mirvane";

bool starts_with(const std::string& text, std::string_view prefix) { return text.starts_with(prefix); }

TEST(TokenBlob, IsUtf16LittleEndianWithoutTerminator) {
  FakeCredentialStore store;
  // The token mixes a one-byte ASCII letter, a two-byte UTF-8 letter and a four-byte emoji that
  // needs a surrogate pair in UTF-16.
  ASSERT_TRUE(store_token(&store, kService, "auth_token", "aç😀"));
  auto blob = store.blob(kService, "auth_token");
  ASSERT_TRUE(blob);
  // 'a', 'ç' (U+00E7), U+1F600 as the surrogate pair D83D DE00.
  EXPECT_EQ(*blob, (std::vector<uint8_t>{0x61, 0x00, 0xE7, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
  EXPECT_EQ(read_token(&store, kService, "auth_token"), "aç😀");
}

// One row of the length test. name becomes the suffix of the generated test name, and stores says
// whether store_token must succeed.
struct LengthCase {
  const char* name;
  std::string token;
  bool stores;
};

class TokenLength : public ::testing::TestWithParam<LengthCase> {};

// When a token is refused, the store must stay empty, so an oversized value never writes or
// replaces an entry.
TEST_P(TokenLength, BlobLimitIs2560Bytes) {
  FakeCredentialStore store;
  const auto& param = GetParam();
  auto stored = store_token(&store, kService, "auth_token", param.token);
  if (param.stores) {
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(read_token(&store, kService, "auth_token"), param.token);
  } else {
    ASSERT_FALSE(stored);
    EXPECT_TRUE(starts_with(stored.error(), "Token kaydedilemedi: ")) << stored.error();
    EXPECT_EQ(store.entry_count(), 0u);
  }
}

// Appends piece times times. It builds multi-byte UTF-8 tokens with a known number of UTF-16 code
// units.
std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// 2560 bytes hold 1280 UTF-16 code units. So 1280 ASCII letters fit and 1281 need 2562 bytes. 640
// emoji take 640 × 4 = 2560 bytes, and one more letter makes 2562. 1280 copies of "ş" take 1280 ×
// 2 = 2560 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenLength,
    ::testing::Values(LengthCase{"ascii1280", std::string(1280, 'x'), true},
                      LengthCase{"ascii1281", std::string(1281, 'x'), false},
                      // Each emoji is two code units: 640 fill the blob exactly.
                      LengthCase{"pairs640", repeat("😀", 640), true},
                      LengthCase{"pairs640plus1", repeat("😀", 640) + "x", false},
                      // Two-byte UTF-8 letters are one code unit each.
                      LengthCase{"turkish1280", repeat("ş", 1280), true}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Each blob fails UTF-16LE decoding, and read_token must then report no token rather than a
// partial or replaced text.
TEST(TokenRead, MalformedBlobsReadAsNoToken) {
  const std::vector<std::vector<uint8_t>> blobs = {
      {0x61, 0x00, 0x62},              // odd length
      {0x00, 0xD8, 0x61, 0x00},        // high surrogate without its pair
      {0x00, 0xDC},                    // lone low surrogate
      {0x61, 0x00, 0x3D, 0xD8},        // pair cut at the end
  };
  for (const auto& blob : blobs) {
    FakeCredentialStore store;
    store.put_blob(kService, "auth_token", blob);
    EXPECT_EQ(read_token(&store, kService, "auth_token"), std::nullopt) << blob.size();
  }
}

// Zero bytes decode as an empty string, which differs from std::nullopt: an empty token counts as
// present.
TEST(TokenRead, EmptyBlobIsAnEmptyToken) {
  FakeCredentialStore store;
  store.put_blob(kService, "auth_token", {});
  EXPECT_EQ(read_token(&store, kService, "auth_token"), "");
}

// Three separate ways to get no token: an account never written, a read the store refuses, and a
// null store pointer.
TEST(TokenRead, StoreFailuresReadAsNoToken) {
  FakeCredentialStore store;
  ASSERT_TRUE(store_token(&store, kService, "auth_token", "token-value"));
  EXPECT_EQ(read_token(&store, kService, "refresh_token"), std::nullopt);
  store.fail_reads_for("auth_token");
  EXPECT_EQ(read_token(&store, kService, "auth_token"), std::nullopt);
  EXPECT_EQ(read_token(nullptr, kService, "auth_token"), std::nullopt);
}

// Failing to reach the store gets "Keychain erişilemedi: ". This happens when the store is
// unavailable, the pointer is null or the account name is 514 characters. A refused write gets
// "Token kaydedilemedi: " instead.
TEST(TokenWrite, MessagesNameTheFailingStep) {
  FakeCredentialStore unreachable;
  unreachable.set_unavailable(true);
  auto stored = store_token(&unreachable, kService, "auth_token", "abc");
  ASSERT_FALSE(stored);
  EXPECT_TRUE(starts_with(stored.error(), "Keychain erişilemedi: ")) << stored.error();

  FakeCredentialStore refusing;
  refusing.fail_writes_for("auth_token");
  stored = store_token(&refusing, kService, "auth_token", "abc");
  ASSERT_FALSE(stored);
  EXPECT_TRUE(starts_with(stored.error(), "Token kaydedilemedi: ")) << stored.error();

  stored = store_token(nullptr, kService, "auth_token", "abc");
  ASSERT_FALSE(stored);
  EXPECT_TRUE(starts_with(stored.error(), "Keychain erişilemedi: "));

  // A user name beyond the entry limit cannot be opened.
  FakeCredentialStore store;
  stored = store_token(&store, kService, std::string(514, 'u'), "abc");
  ASSERT_FALSE(stored);
  EXPECT_TRUE(starts_with(stored.error(), "Keychain erişilemedi: "));
}

// A second store for the same account overwrites the first, even with a shorter value, and leaves
// a single entry.
TEST(TokenWrite, ReplacesAnExistingEntry) {
  FakeCredentialStore store;
  ASSERT_TRUE(store_token(&store, kService, "auth_token", "first-value"));
  ASSERT_TRUE(store_token(&store, kService, "auth_token", "second"));
  EXPECT_EQ(read_token(&store, kService, "auth_token"), "second");
  EXPECT_EQ(store.entry_count(), 1u);
}

// Deleting an absent entry succeeds. A refused removal and an unavailable store each fail with
// their own prefix.
TEST(TokenDelete, MissingEntryIsSuccessAndFailuresHaveTheirMessages) {
  FakeCredentialStore store;
  EXPECT_TRUE(delete_token(&store, kService, "auth_token"));

  ASSERT_TRUE(store_token(&store, kService, "auth_token", "abc"));
  EXPECT_TRUE(delete_token(&store, kService, "auth_token"));
  EXPECT_EQ(store.entry_count(), 0u);

  store.fail_removes_for("refresh_token");
  auto removed = delete_token(&store, kService, "refresh_token");
  ASSERT_FALSE(removed);
  EXPECT_TRUE(starts_with(removed.error(), "Token silinemedi: ")) << removed.error();

  store.set_unavailable(true);
  removed = delete_token(&store, kService, "auth_token");
  ASSERT_FALSE(removed);
  EXPECT_TRUE(starts_with(removed.error(), "Keychain erişilemedi: ")) << removed.error();
}

// utf8_to_utf16le rejects each input. store_token then reports the encoding failure with the write
// prefix and stores nothing.
TEST(Utf8ToUtf16, RefusesMalformedText) {
  for (std::string bad : {std::string("\xC3"), std::string("\xC0\xAF"), std::string("\xED\xA0\x80"),
                          std::string("\xF4\x90\x80\x80"), std::string("a\xFF")}) {
    EXPECT_EQ(orv::session::utf8_to_utf16le(bad), std::nullopt);
    FakeCredentialStore store;
    auto stored = store_token(&store, kService, "auth_token", bad);
    ASSERT_FALSE(stored);
    EXPECT_TRUE(starts_with(stored.error(), "Token kaydedilemedi: "));
  }
}

}  // namespace
