// The resources compiled into orvesta.exe: the application icon group that
// the windows take, the manifest and the version block.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app_version.hpp"
#include "build_settings.hpp"
#include "platform/win32/shell_icon_win32.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform::win32 {
namespace {

std::filesystem::path program() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path() / "orvesta.exe";
}

struct ResourcesFixture : ::testing::Test {
  void SetUp() override {
    module = ::LoadLibraryExW(program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << last_error_text();
  }
  void TearDown() override {
    if (module) ::FreeLibrary(module);
  }
  std::string resource_text(LPCWSTR name, LPCWSTR type) const {
    HRSRC found = ::FindResourceW(module, name, type);
    if (!found) return {};
    HGLOBAL loaded = ::LoadResource(module, found);
    return std::string(static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(module, found));
  }
  HMODULE module = nullptr;
};

// The sizes the group holds, from its directory (LoadImageW would stretch a
// neighbouring size for one the group lacks).
std::vector<int> group_sizes(const std::string& group) {
  std::vector<int> sizes;
  if (group.size() < 6) return sizes;
  const size_t count = uint8_t(group[4]) | (uint8_t(group[5]) << 8);
  for (size_t i = 0; i < count && 6 + 14 * (i + 1) <= group.size(); ++i) {
    const int width = uint8_t(group[6 + 14 * i]);
    sizes.push_back(width == 0 ? 256 : width);
  }
  return sizes;
}

TEST_F(ResourcesFixture, TheApplicationIconIsGroup32512InEverySizeAsked) {
  ASSERT_NE(::FindResourceW(module, MAKEINTRESOURCEW(32512), MAKEINTRESOURCEW(14) /* group icon */), nullptr);
  // 20, 24 and 40 pixels are the small and large icons at 125 % and 150 %.
  const std::vector<int> held = group_sizes(resource_text(MAKEINTRESOURCEW(32512), MAKEINTRESOURCEW(14)));
  for (int size : {16, 20, 24, 32, 40, 48, 64, 128, 256})
    EXPECT_NE(std::find(held.begin(), held.end(), size), held.end()) << size << " px is missing";
  for (int size : {16, 20, 24, 32, 40, 48}) {
    HICON icon = HICON(::LoadImageW(module, MAKEINTRESOURCEW(32512), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr) << size;
    auto pixels = rgba_from_icon(icon);
    ::DestroyIcon(icon);
    ASSERT_TRUE(pixels) << pixels.error();
    EXPECT_EQ(pixels->width, uint32_t(size));
    bool drawn = false;
    for (size_t i = 3; i < pixels->rgba.size(); i += 4) drawn = drawn || pixels->rgba[i] != 0;
    EXPECT_TRUE(drawn) << "the " << size << " px icon is empty";
  }
}

TEST_F(ResourcesFixture, TheManifestAsksForUtf8AndPerMonitorDpi) {
  const std::string manifest = resource_text(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_FALSE(manifest.empty());
  for (const char* part : {">UTF-8</activeCodePage>", ">PerMonitorV2, PerMonitor</dpiAwareness>",
                           ">true/pm</dpiAware>", "Microsoft.Windows.Common-Controls", "level=\"asInvoker\""})
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

// Without it Windows holds every path of the program to 260 characters,
// the extended form given to the file calls or not.
TEST_F(ResourcesFixture, TheManifestDeclaresLongPathAwareness) {
  const std::string manifest = resource_text(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_FALSE(manifest.empty());
  const std::string element =
      "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>";
  const auto at = manifest.find(element);
  ASSERT_NE(at, std::string::npos) << manifest;
  // Read only inside the application's window settings.
  const auto settings_open = manifest.rfind("<asmv3:windowsSettings>", at);
  const auto settings_close = manifest.find("</asmv3:windowsSettings>", at);
  EXPECT_NE(settings_open, std::string::npos);
  EXPECT_NE(settings_close, std::string::npos);
  EXPECT_EQ(manifest.find("</asmv3:windowsSettings>", settings_open), settings_close);
}

TEST_F(ResourcesFixture, TheVersionBlockNamesTheProductAndItsVersion) {
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(program().c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(::GetFileVersionInfoW(program().c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(version, app_version());
  wchar_t* text = nullptr;
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\StringFileInfo\\041F04B0\\ProductName", reinterpret_cast<void**>(&text),
                               &length));
  EXPECT_EQ(std::wstring(text), L"Orvesta");
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\StringFileInfo\\041F04B0\\ProductVersion",
                               reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(narrow(text), app_version());
  // The publisher Task Manager, SmartScreen and antivirus programs show.
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\StringFileInfo\\041F04B0\\CompanyName",
                               reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(narrow(text), build::kMakerName);
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\StringFileInfo\\041F04B0\\LegalCopyright",
                               reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(narrow(text), std::string("\u00a9 ") + build::kMakerName);
}

// The subsystem field of a program's PE header.
std::optional<WORD> subsystem_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  IMAGE_DOS_HEADER dos{};
  if (!in.read(reinterpret_cast<char*>(&dos), sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return std::nullopt;
  IMAGE_NT_HEADERS64 nt{};
  in.seekg(dos.e_lfanew);
  if (!in.read(reinterpret_cast<char*>(&nt), sizeof nt) || nt.Signature != IMAGE_NT_SIGNATURE) return std::nullopt;
  return nt.OptionalHeader.Subsystem;
}

// Started from Explorer, the Start menu, a link or at sign-in, the program
// opens no console window; the test programs keep theirs.
TEST(ProgramImage, TheProgramIsAWindowsProgramAndTheTestsAreConsolePrograms) {
  EXPECT_EQ(subsystem_of(program()), std::optional<WORD>(IMAGE_SUBSYSTEM_WINDOWS_GUI));
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  EXPECT_EQ(subsystem_of(self), std::optional<WORD>(IMAGE_SUBSYSTEM_WINDOWS_CUI));
}

}  // namespace
}  // namespace orv::platform::win32
