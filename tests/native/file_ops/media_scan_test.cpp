/*
 * Tests the card scanner on real files in a TempDir. It covers the media extension and kind rules,
 * root detection on card layouts, and the sorted listing from list_media_files, all reached
 * through a FakeFileIo whose hidden set marks folders as hidden. FileFacts calls the native file
 * layer's file_facts directly, and MediaSort checks that sort_media_files keeps the input order of
 * records with equal keys.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "file_ops/media_scan.hpp"
#include "file_ops_support.hpp"
#include "platform_facts.hpp"
#include "platform/fake/fake_file_io.hpp"

namespace {

using namespace orv::file_ops;
using namespace orv::test;
using orv::platform::FakeFileIo;

TEST(MediaKind, ExtensionsAndKinds) {
  EXPECT_TRUE(is_media_file("IMG.JPG"));
  EXPECT_TRUE(is_media_file("/card/clip.MP4"));
  EXPECT_TRUE(is_media_file("a.b.wav"));
  // An extension needs a stem before it, so a bare ".mp4", a name with no dot, a trailing dot, or
  // an extension on a folder rather than the final name are not media.
  for (const char* not_media : {"notes.txt", ".mp4", "mp4", "clip.", "/x.mp4/file"})
    EXPECT_FALSE(is_media_file(not_media)) << not_media;
  EXPECT_EQ(media_kind("IMG.JPG"), "photo");
  EXPECT_EQ(media_kind("x.CR3"), "photo");
  EXPECT_EQ(media_kind("clip.MP4"), "video");
  EXPECT_EQ(media_kind("a.AAC"), "audio");
  // A name whose extension is neither a known photo nor a known audio type is classed as video,
  // even when it has no extension at all.
  EXPECT_EQ(media_kind("whatever"), "video");
}

// A name alone is judged by the extension a path would give it.
TEST(MediaKind, NameAloneAsItsPathWouldBe) {
  for (const char* name : {"IMG.JPG", "..mp4", ".mp4", "..", ".", "mp4", "clip.", "a.b.MOV", "x.mp4.", ".a.wav"}) {
    std::string extension = std::filesystem::path(name).extension().string();
    // A name counts only if its path extension is a dot plus at least one character and is media
    // on a card path. For example, "..mp4" has extension ".mp4" and matches, while ".mp4" alone
    // has an empty extension.
    bool by_path = extension.size() >= 2 && is_media_file(std::string("/card/x") + extension);
    EXPECT_EQ(is_media_name(name), by_path) << name;
  }
}

class MediaScan : public ::testing::Test {
 protected:
  // Writes size bytes of 'x' under the card folder, creating the parent folders.
  void put(const std::string& relative, size_t size = 10) { write_file(tmp / "card" / relative, std::string(size, 'x')); }
  std::string volume() const { return (tmp / "card").string(); }
  TempDir tmp;
  FakeFileIo io;
};

TEST_F(MediaScan, SonyClipsAndDcimAreTwoRootsInTableOrder) {
  put("PRIVATE/M4ROOT/CLIP/C0001.MP4", 100);
  put("PRIVATE/M4ROOT/CLIP/C0002.MP4", 50);
  // The XML sidecar is not counted, so the clip root holds two files totalling 100 + 50 = 150
  // bytes.
  put("PRIVATE/M4ROOT/CLIP/C0001M01.XML");
  put("DCIM/100MSDCF/DSC1.ARW", 7);
  auto roots = detect_media_roots(volume(), io);
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0].camera_type, "Sony Video (PRIVATE/M4ROOT)");
  EXPECT_EQ(roots[0].path, (tmp / "card" / "PRIVATE" / "M4ROOT" / "CLIP").string());
  EXPECT_EQ(roots[0].file_count, 2u);
  EXPECT_EQ(roots[0].total_size, 150u);
  EXPECT_EQ(roots[1].camera_type, "DCIM");
  // The root's JSON is compared as text against the same record built by parse.
  EXPECT_EQ(orv::Json(roots[1]).dump(),
            orv::Json::parse(R"({"path":)" + orv::Json((tmp / "card" / "DCIM").string()).dump() +
                             R"(,"camera_type":"DCIM","file_count":1,"total_size":7})")
                .dump());
}

TEST_F(MediaScan, EmptyLayoutFallsBackToTheWholeVolume) {
  // An empty folder tree yields no roots; once media exists outside any known layout, the whole
  // volume becomes one "Genel" root.
  fs::create_directories(tmp / "card" / "M4ROOT" / "CLIP");
  EXPECT_TRUE(detect_media_roots(volume(), io).empty());
  put("misc/a.mov", 5);
  auto roots = detect_media_roots(volume(), io);
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0].camera_type, "Genel");
  EXPECT_EQ(roots[0].path, volume());
}

TEST_F(MediaScan, DotAndHiddenFoldersAreNeverWalked) {
  put(".Trashes/a.mp4");
  put("hidden/b.mp4");
  // Marks this folder hidden through the fake file layer, while ".Trashes" is skipped because its
  // name starts with a dot.
  io.hidden.insert(tmp / "card" / "hidden");
  EXPECT_TRUE(detect_media_roots(volume(), io).empty());
  put("DCIM/c.jpg");
  auto roots = detect_media_roots(volume(), io);
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0].file_count, 1u);
  // count_media_files skips the same folders and finds only DCIM/c.jpg.
  EXPECT_EQ(count_media_files(tmp / "card", io).count, 1u);
}

TEST_F(MediaScan, LinksAreListedButNeverEntered) {
  put("DCIM/a.jpg");
  std::error_code refused;
  // Entering the folder link back to DCIM would count a.jpg a second time, and the file link is
  // not counted either, so the total stays at 1.
  fs::create_directory_symlink(tmp / "card" / "DCIM", tmp / "card" / "loop", refused);
  if (refused && symlinks_may_be_refused())
    GTEST_SKIP() << "this system refuses symbolic links to the test: " << refused.message();
  ASSERT_FALSE(refused) << refused.message();
  fs::create_symlink(tmp / "card" / "DCIM" / "a.jpg", tmp / "card" / "link.jpg");
  EXPECT_EQ(count_media_files(tmp / "card", io).count, 1u);
}

TEST_F(MediaScan, ListingIsSortedByTimeThenNameBytes) {
  auto at = [&](const std::string& relative, int64_t seconds) {
    put(relative);
    fs::last_write_time(tmp / "card" / relative,
                        std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds))));
  };
  at("b.mp4", 2000);
  // Names that differ only in case are two files only where the file system
  // tells case apart.
  const bool case_sensitive = !fs::exists(tmp / "card" / "B.MP4");
  if (case_sensitive) at("B.MP4", 2000);
  at("A010.MP4", 1000);
  at("A002.MP4", 1000);
  // A time before 1970 is listed as 0, where the file system keeps one (Wine
  // stores none: the file would keep the time it was written).
  at("old.jpg", -5000);
  const bool before_1970_kept =
      std::chrono::file_clock::to_sys(fs::last_write_time(tmp / "card" / "old.jpg")).time_since_epoch().count() < 0;
  // A file whose pre-1970 time was not kept would sort by its write time instead, so it is
  // removed.
  if (!before_1970_kept) fs::remove(tmp / "card" / "old.jpg");
  at("x/A002.MP4", 1000);
  auto files = list_media_files(volume(), io);
  std::vector<std::string> names;
  for (auto& f : files) names.push_back(f.name);
  std::vector<std::string> expected;
  if (before_1970_kept) expected.push_back("old.jpg");
  for (const char* name : {"A002.MP4", "A002.MP4", "A010.MP4"}) expected.push_back(name);
  if (case_sensitive) expected.push_back("B.MP4");
  expected.push_back("b.mp4");
  // Times ascend as 0, 1000, 2000. At 1000 the two A002.MP4 files from different folders come
  // before A010.MP4, and at 2000 "B.MP4" comes before "b.mp4" because 'B' is 0x42 and 'b' is 0x62.
  ASSERT_EQ(names, expected);
  if (before_1970_kept) {
    EXPECT_EQ(files[0].modified_at, 0u);
    EXPECT_EQ(files[0].kind, "photo");
  }
  // A010.MP4 moves one place later when old.jpg leads the list.
  const auto& a010 = files[before_1970_kept ? 3 : 2];
  EXPECT_EQ(a010.modified_at, 1000u);
  EXPECT_EQ(a010.size, 10u);
  EXPECT_EQ(a010.path, (tmp / "card" / "A010.MP4").string());
}

// A card large enough that the status queries are spread over several
// threads: every record must still carry its own file's length and time.
TEST_F(MediaScan, LargeListingKeepsEachFilesOwnLengthAndTime) {
  constexpr int COUNT = 1500;
  const char* folders[] = {"DCIM/100MSDCF", "DCIM/101MSDCF", "PRIVATE/M4ROOT/CLIP"};
  // 7919 and 1500 share no factor, so i*7919 mod 1500 is a permutation of 0..1499 and every file
  // gets a distinct time.
  auto time_of = [](int i) { return 100000 + (i * 7919) % COUNT; };  // distinct per file
  for (int i = 0; i < COUNT; ++i) {
    std::string relative = fmt::format("{}/F{:05}.JPG", folders[i % 3], i);
    put(relative, static_cast<size_t>(i + 1));
    fs::last_write_time(tmp / "card" / relative, std::chrono::file_clock::from_sys(
                                                     std::chrono::sys_seconds(std::chrono::seconds(time_of(i)))));
  }
  auto files = list_media_files(volume(), io);
  ASSERT_EQ(files.size(), static_cast<size_t>(COUNT));
  for (size_t k = 0; k < files.size(); ++k) {
    const MediaFile& file = files[k];
    // The index is read back from the five-digit name (F00042.JPG gives 42), and the expected size
    // and time are recomputed from it.
    int i = std::stoi(file.name.substr(1, 5));
    EXPECT_EQ(file.size, static_cast<uint64_t>(i + 1)) << file.name;
    EXPECT_EQ(file.modified_at, static_cast<uint64_t>(time_of(i))) << file.name;
    EXPECT_EQ(file.path, (tmp / "card" / fs::path(folders[i % 3]).make_preferred() / file.name).string());
    if (k > 0) {
      // Distinct times make the order strictly increasing, so any record paired with the wrong
      // time shows up here.
      EXPECT_LT(files[k - 1].modified_at, file.modified_at) << file.name;
    }
  }
}

TEST_F(MediaScan, ListedNamesAreTheEntriesFileNames) {
  for (const char* name : {"A.MP4", ".hidden", "no extension", "x..y"}) put(std::string("DCIM/") + name);
  // The root must not change the names, whether or not it ends with a separator.
  for (const auto& root : {volume() + "/DCIM", volume() + "/DCIM/"}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error))
      EXPECT_EQ(listed_name(entry), entry.path().filename().string()) << entry.path();
  }
}

TEST_F(MediaScan, MissingRootGivesAnEmptyList) {
  EXPECT_TRUE(list_media_files((tmp / "nope").string(), io).empty());
  EXPECT_TRUE(detect_media_roots((tmp / "nope").string(), io).empty());
}

// The listing and the skip test take a file's kind, length and time from one
// query of the real file layer.
TEST(FileFacts, OneQueryTellsKindLengthAndTimeFollowingLinks) {
  TempDir tmp;
  auto& io = orv::platform::native_file_io();
  write_file(tmp / "clip.mp4", std::string(1234, 'x'));
  // 1000.7 s after 1970: the time is rounded down to whole seconds.
  fs::last_write_time(tmp / "clip.mp4", std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::milliseconds>(
                                            std::chrono::milliseconds(1'000'700))));
  fs::create_directories(tmp / "folder.mp4");
  struct Case {
    const char* name;
    bool regular;
    uint64_t length;
  };
  std::vector<Case> cases{{"clip.mp4", true, 1234}, {"folder.mp4", false, 0}};
  std::error_code refused;
  fs::create_symlink(tmp / "clip.mp4", tmp / "link.mp4", refused);
  // The link is checked only where links can be made; its facts are those of its target, 1234
  // bytes.
  if (!refused) cases.push_back({"link.mp4", true, 1234});
  else ASSERT_TRUE(symlinks_may_be_refused()) << refused.message();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto facts = io.file_facts(tmp / c.name);
    ASSERT_TRUE(facts) << facts.error().message();
    EXPECT_EQ(facts->regular, c.regular);
    if (c.regular) {
      EXPECT_EQ(facts->length, c.length);
      EXPECT_EQ(facts->modified_seconds, 1000);
    }
  }
  // A missing file and a path with an embedded NUL both give no facts.
  EXPECT_FALSE(io.file_facts(tmp / "missing.mp4"));
  EXPECT_FALSE(io.file_facts(fs::path(std::string("clip.mp4\0x", 10))));
}

TEST(MediaSort, EqualKeysKeepWalkOrder) {
  // Records are keyed by modification time, then name. /0 with time 4 comes first, and the two
  // time-5 records keep their input order, /2 then /1.
  std::vector<MediaFile> files{{"A.MP4", "/2/A.MP4", 0, 5, "video"}, {"A.MP4", "/1/A.MP4", 0, 5, "video"},
                               {"A.MP4", "/0/A.MP4", 0, 4, "video"}};
  sort_media_files(files);
  EXPECT_EQ(files[0].path, "/0/A.MP4");
  EXPECT_EQ(files[1].path, "/2/A.MP4");
  EXPECT_EQ(files[2].path, "/1/A.MP4");
}

}  // namespace
