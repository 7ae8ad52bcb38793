// Paths past the old 260-character limit. Wine has no such limit, so the
// copy case shows only that the extended form works end to end; the form
// itself is checked against the table.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "../file_ops/file_ops_support.hpp"
#include "file_ops/copy_flags.hpp"
#include "file_ops/copy_worker.hpp"
#include "platform/fake/fake_shell.hpp"
#include "platform/file_io.hpp"
#include "platform/win32/long_paths_win32.hpp"

namespace {

using orv::platform::system_path;
using orv::platform::win32::extended_length_path;
using orv::platform::win32::kOldPathLimit;

// A path of exactly `length` characters: `head`, then "x" folders of 40.
std::wstring path_of_length(std::wstring head, size_t length) {
  while (head.size() + 41 <= length) head += L"\\" + std::wstring(40, L'x');
  // With the 40-character folders in, the rest goes into one "y" folder: for "C:\Kart" (7
  // characters) and 260, six folders reach 253, and 260 - 253 - 1 = 6 y's end the path at exactly
  // 260.
  if (head.size() < length) head += L"\\" + std::wstring(length - head.size() - 1, L'y');
  return head;
}

TEST(LongPaths, TheExtendedFormIsGivenOnlyWherePathsPassTheOldLimit) {
  // A path of exactly kOldPathLimit characters already takes the prefix; one character fewer does
  // not.
  const std::wstring at_limit = path_of_length(L"C:\\Kart", kOldPathLimit);
  const std::wstring below_limit = path_of_length(L"C:\\Kart", kOldPathLimit - 1);
  const std::wstring deep = path_of_length(L"D:\\Arşiv", 320);
  const std::wstring share = path_of_length(L"\\\\nas\\medya", 300);
  const std::wstring relative = path_of_length(L"Kart", 300);
  const std::wstring drive_relative = path_of_length(L"C:Kart", 300);
  const std::wstring extended = L"\\\\?\\" + deep;
  const std::wstring device = path_of_length(L"\\\\.\\PhysicalDrive0", 300);
  const std::wstring tail = std::wstring(40, L'x');
  const struct {
    const char* name;
    std::wstring path, expected;
  } cases[] = {
      {"below the limit", below_limit, below_limit},
      {"exactly at the limit", at_limit, L"\\\\?\\" + at_limit},
      {"a deep drive path", deep, L"\\\\?\\" + deep},
      {"forward slashes", L"E:/" + deep.substr(3), L"\\\\?\\E:\\" + deep.substr(3)},
      {"dot and dot-dot", deep + L"\\.\\gone\\..\\son", L"\\\\?\\" + deep + L"\\son"},
      {"doubled separators", L"C:\\\\" + deep.substr(3), L"\\\\?\\C:\\" + deep.substr(3)},
      {"a share", share, L"\\\\?\\UNC\\nas\\medya" + share.substr(11)},
      {"a share's server alone", L"\\\\" + std::wstring(300, L's'), L"\\\\" + std::wstring(300, L's')},
      {"already extended", extended, extended},
      {"a device path", device, device},
      {"relative", relative, relative},
      {"relative to a drive's folder", drive_relative, drive_relative},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extended_length_path(c.path), c.expected) << c.name;
  }
  // What the file calls get: a short path as it is, a long relative one made
  // absolute first.
  EXPECT_EQ(system_path(L"C:\\Kart\\a.mp4").native(), L"C:\\Kart\\a.mp4");
  // rfind with position 0 tests for a leading \\?\; the path must have been made absolute, since
  // the extended form resolves no relative paths.
  EXPECT_EQ(system_path(relative).native().rfind(L"\\\\?\\", 0), 0u) << "a long relative path";
}

TEST(LongPaths, ACardIsCopiedAndMovedIntoADestinationPastThreeHundredCharacters) {
  using namespace orv::file_ops;
  orv::test::TempDir tmp;
  // The base folder alone is long; the assignment's folders add to it.
  std::filesystem::path base = tmp.path() / "Hedef";
  while (base.native().size() < 300) base /= std::wstring(40, L'k');
  // The base alone passes MAX_PATH, so every file written below it needs the long form.
  ASSERT_GT(base.native().size(), std::size_t(MAX_PATH));
  COPY_CANCELLED = false;
  // true copies and false moves; the files are made again on each pass because a move takes them
  // away.
  for (bool keep_source : {true, false}) {
    SCOPED_TRACE(keep_source ? "copied" : "moved");
    std::vector<MediaFile> files = {orv::test::card_file(tmp / "card" / "C0001.MP4", 200000, 7),
                                    orv::test::card_file(tmp / "card" / "IMG_0002.JPG", 3000, 8)};
    // Read before the worker runs, so the copy can still be compared after a move has removed the
    // source.
    const std::string video = orv::test::read_file(files[0].path);
    const auto assignment = orv::test::assignment_for(base / (keep_source ? "kopya" : "tasima"), 0, 1);
    orv::platform::FakeShell shell;
    auto results = copy_worker(files, {assignment}, keep_source, true, shell);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].success) << (results[0].errors.empty() ? "" : results[0].errors.front());
    EXPECT_EQ(results[0].failed_files, 0u);
    const std::filesystem::path main_folder = results[0].dest_path;
    EXPECT_GT(main_folder.native().size(), 300u);
    // Read through system_path because main_folder is longer than 300 characters.
    EXPECT_EQ(orv::test::read_file(system_path(main_folder / "C0001.MP4")), video);
    std::error_code error;
    // The photo lands in a sibling folder named after the main folder with " - Photo" added.
    EXPECT_TRUE(std::filesystem::exists(system_path(main_folder.native() + L" - Photo" + L"\\IMG_0002.JPG"), error));
    // The sources remain only when copying.
    for (const auto& file : files) EXPECT_EQ(std::filesystem::exists(file.path), keep_source) << file.name;
  }
}

}  // namespace
