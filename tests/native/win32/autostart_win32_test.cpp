/*
 * Drives the autostart service against the real current-user registry and reads back what it
 * wrote. Enabling an entry stores a REG_SZ command under the Run key and a twelve-byte REG_BINARY
 * mark under StartupApproved\Run, while disabling removes only the Run value. Each test creates or
 * deletes the approved key itself rather than relying on earlier tests, and removes the values it
 * leaves behind.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/autostart.hpp"

namespace {

constexpr const wchar_t* kRun = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kApproved = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

struct RegistryValue {
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Uses the usual two calls: the first, with no buffer, only fetches the type and byte size, and
// the second fills a buffer of that size. A missing key or value yields nullopt.
std::optional<RegistryValue> read_value(const wchar_t* key, const std::wstring& name) {
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return std::nullopt;
  RegistryValue value;
  DWORD size = 0;
  LSTATUS status = ::RegQueryValueExW(opened, name.c_str(), nullptr, &value.type, nullptr, &size);
  if (status == ERROR_SUCCESS) {
    value.data.resize(size);
    status = ::RegQueryValueExW(opened, name.c_str(), nullptr, &value.type, value.data.data(), &size);
  }
  ::RegCloseKey(opened);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return value;
}

std::wstring as_text(const RegistryValue& value) {
  // Registry string data usually ends with a terminating NUL that counts in its size, so trailing
  // NULs are trimmed before comparing.
  std::wstring text(reinterpret_cast<const wchar_t*>(value.data.data()), value.data.size() / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

// The result is ignored, so the test also runs when the key is already absent.
void delete_key(const wchar_t* key) { ::RegDeleteKeyW(HKEY_CURRENT_USER, key); }
// This also opens the key when it already exists. The ASSERT returns only from this helper, not
// from the calling test.
void create_key(const wchar_t* key) {
  HKEY created = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
            ERROR_SUCCESS);
  ::RegCloseKey(created);
}

// The process ID in the name keeps concurrent runs from sharing a registry value.
orv::platform::AutostartEntry entry(std::vector<std::string> arguments) {
  return {"OrvestaTest" + std::to_string(::GetCurrentProcessId()), "C:\\Program Files\\Orvesta\\orvesta.exe",
          std::move(arguments)};
}

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST(RunKey, EnableWritesTheQuotedCommandAndTheApprovedMark) {
  struct Case {
    std::vector<std::string> arguments;
    std::wstring command;
  };
  // Only the path is quoted and the arguments are joined with single spaces. With no arguments a
  // trailing space still follows the path, and "b c" comes out unquoted as two words.
  const Case cases[] = {
      {{}, L"\"C:\\Program Files\\Orvesta\\orvesta.exe\" "},
      {{"--minimized"}, L"\"C:\\Program Files\\Orvesta\\orvesta.exe\" --minimized"},
      {{"a", "b c"}, L"\"C:\\Program Files\\Orvesta\\orvesta.exe\" a b c"},
  };
  create_key(kApproved);
  auto service = orv::platform::make_autostart_service();
  for (const auto& c : cases) {
    const auto e = entry(c.arguments);
    ASSERT_TRUE(service->enable(e));
    auto run = read_value(kRun, wide(e.name));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(as_text(*run), c.command);
    auto approved = read_value(kApproved, wide(e.name));
    ASSERT_TRUE(approved);
    EXPECT_EQ(approved->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(approved->data, (std::vector<BYTE>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(service->is_enabled(e), true);
  }
  const auto e = entry({});
  ASSERT_TRUE(service->disable(e));
  EXPECT_FALSE(read_value(kRun, wide(e.name)));
  EXPECT_EQ(service->is_enabled(e), false);
  // Disabling leaves the start-up list's mark in place.
  EXPECT_TRUE(read_value(kApproved, wide(e.name)));
  ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kApproved, wide(e.name).c_str());
}

TEST(RunKey, UserSwitchedOffEntryIsApprovedAgain) {
  create_key(kApproved);
  const auto e = entry({});
  HKEY approved = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, kApproved, 0, KEY_SET_VALUE, &approved), ERROR_SUCCESS);
  // Twelve bytes that differ from the mark enable writes, so the test can see enable overwrite an
  // existing mark.
  const BYTE disabled[12] = {3, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0, 0, 0, 0};
  ::RegSetValueExW(approved, wide(e.name).c_str(), 0, REG_BINARY, disabled, sizeof(disabled));
  ::RegCloseKey(approved);

  auto service = orv::platform::make_autostart_service();
  ASSERT_TRUE(service->enable(e));
  EXPECT_EQ(read_value(kApproved, wide(e.name))->data, (std::vector<BYTE>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(service->disable(e));
  ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kApproved, wide(e.name).c_str());
}

TEST(RunKey, MissingStartupApprovedKeyIsNotCreated) {
  // Enabling must still succeed and must not create the missing approved key.
  delete_key(kApproved);
  auto service = orv::platform::make_autostart_service();
  const auto e = entry({});
  ASSERT_TRUE(service->enable(e));
  EXPECT_TRUE(read_value(kRun, wide(e.name)));
  HKEY probe = nullptr;
  EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, kApproved, 0, KEY_READ, &probe), ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(service->disable(e));
}

TEST(RunKey, DisablingAnAbsentEntryIsNotFound) {
  auto service = orv::platform::make_autostart_service();
  // Disabling an entry that was never enabled returns an error rather than succeeding, and its
  // kind is NotFound.
  auto removed = service->disable(entry({"never-enabled"}));
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind, orv::platform::AutostartErrorKind::NotFound);
}

}  // namespace
