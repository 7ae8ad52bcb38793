/*
 * Table-driven checks of the copy code's naming and sidecar helpers: cleaning a name part,
 * building destination folders, splitting and numbering names, the skip test for an existing copy,
 * sidecar stem matching and its index lookup, and how copy_worker carries sidecars. Fixtures give
 * each test a temporary folder and a FakeFileIo, which can count opens and inject faults on open,
 * write and rename. COPY_CANCELLED is a shared flag, so the sidecar fixture clears it before each
 * test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <set>

#include "file_ops/copy_flags.hpp"
#include "file_ops/copy_worker.hpp"
#include "file_ops/dest_folders.hpp"
#include "file_ops/dest_names.hpp"
#include "file_ops/sidecars.hpp"
#include "file_ops/text.hpp"
#include "file_ops_support.hpp"
#include "platform/fake/fake_file_io.hpp"
#include "platform/fake/fake_shell.hpp"

namespace {

using namespace orv::file_ops;
using namespace orv::test;
using orv::platform::FakeFileIo;
using orv::platform::native_file_io;
using ::testing::ElementsAre;

// Each pair is input and expected output. Outer spaces (including no-break and ideographic ones),
// tabs and trailing dots are trimmed, and characters such as ':' '/' '?' '<' become '_'. A
// reserved device name gets '_' after its stem, so "con" becomes "con_", while "COM10", "COM0" and
// "console" stay as they are.
TEST(SanitizeNamePart, Examples) {
  const std::pair<const char*, const char*> cases[] = {
      {"  Acme Ltd.  ", "Acme Ltd"},       {"Q3: Launch/Teaser?", "Q3_ Launch_Teaser_"},
      {"Reel...", "Reel"},                 {"...", ""},
      {"con", "con_"},                     {"AUX.final", "AUX_.final"},
      {"nul.tar.gz", "nul_.tar.gz"},       {"CON ", "CON_"},
      {"COM10", "COM10"},                  {"console", "console"},
      {"lpt9", "lpt9_"},                   {"COM0", "COM0"},
      {"a\tb", "a_b"},                     {"title\t", "title"},
      {"\xC2\xA0Müşteri\xE3\x80\x80", "Müşteri"},  // no-break and ideographic spaces trimmed
      {"x . .", "x"},                      {"a<b>c|d*e\"f\\g", "a_b_c_d_e_f_g"},
  };
  // The input is streamed with a failure so the broken case is named.
  for (auto [input, expected] : cases) EXPECT_EQ(sanitize_name_part(input), expected) << input;
}

TEST(MainFolderPath, IsBuiltFromTheAssignment) {
  // The base folder is kept as given; the parts are joined with the system's separator.
  const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
  CopyAssignment a{"Acme", "Spring Shoot", "250314", "CARD1", "/media/base", 0, 0};
  // The customer and the "date title - card" parts are joined under the base with the preferred
  // separator.
  EXPECT_EQ(main_folder_path(a), "/media/base" + sep + "Acme" + sep + "250314 Spring Shoot - CARD1");
  EXPECT_EQ(photo_folder_path(main_folder_path(a)),
            "/media/base" + sep + "Acme" + sep + "250314 Spring Shoot - CARD1 - Photo");
  a.base_path = "/media/base/";
  a.customer_name = "...";
  // "..." cleans to an empty customer, which drops that level, and the base's own trailing '/' is
  // not doubled.
  EXPECT_EQ(main_folder_path(a), "/media/base/250314 Spring Shoot - CARD1");
  // A separator in the date prefix cannot lead out of the customer's folder.
  a.customer_name = "Acme";
  a.date_prefix = "../../x";
  // The prefix is cleaned like any part, so its slashes become '_' and "../../x" stays inside
  // Acme.
  EXPECT_EQ(main_folder_path(a), "/media/base/Acme" + sep + ".._.._x Spring Shoot - CARD1");
}

// The split is at the last dot. A name whose only dot leads, like ".hidden", and ".." have no
// extension, while a trailing dot is kept as the extension ".".
TEST(SplitName, Table) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"C0001.MP4", "C0001", ".MP4"}, {"archive.tar.gz", "archive.tar", ".gz"},
      {".hidden", ".hidden", ""},     {"CLIP", "CLIP", ""},
      {"CLIP.", "CLIP", "."},         {"..", "..", ""},
  };
  for (auto [name, stem, ext] : cases) EXPECT_EQ(split_name(name), std::make_pair(std::string(stem), std::string(ext)));
}

class DestNames : public ::testing::Test {
 protected:
  TempDir tmp;
  FakeFileIo io;
  // All destination files of these tests sit in this one folder, which write_file fills as needed.
  fs::path folder() const { return tmp / "dest"; }
};

// "_2" goes after the stem from split_name, so "archive.tar.gz" becomes "archive.tar_2.gz" and
// ".hidden" becomes ".hidden_2".
TEST_F(DestNames, UniqueDestinationNumbersTakenNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"CLIP", "CLIP_2"}, {".hidden", ".hidden_2"}, {"archive.tar.gz", "archive.tar_2.gz"}, {"C0001.MP4", "C0001_2.MP4"}};
  for (auto [name, numbered] : cases) {
    write_file(folder() / name, "x");
    EXPECT_EQ(unique_destination(folder(), name), folder() / numbered);
  }
  fs::create_directories(folder() / "FOLDER.MP4");  // a folder takes the name too
  EXPECT_EQ(unique_destination(folder(), "FOLDER.MP4"), folder() / "FOLDER_2.MP4");
  // A name nobody holds comes back unchanged.
  EXPECT_EQ(unique_destination(folder(), "FREE.MP4"), folder() / "FREE.MP4");
}

// Only the length and the two edge regions are compared, not the whole content.
TEST_F(DestNames, AlreadyCopiedComparesLengthAndEdges) {
  std::string content = pattern(300 * 1024, 1);
  write_file(tmp / "src.MP4", content);
  auto source = tmp / "src.MP4";

  std::string middle_differs = content;
  // The flipped byte lies at 150 KiB of 300 KiB, outside both compared edges, so the copy still
  // counts as the same.
  middle_differs[150 * 1024] ^= 1;
  write_file(folder() / "A.MP4", middle_differs);
  EXPECT_TRUE(already_copied(io, folder(), "A.MP4", content.size(), source));

  write_file(folder() / "B.MP4", content + "x");
  EXPECT_FALSE(already_copied(io, folder(), "B.MP4", content.size(), source));
  // A mismatch fails whether it is the expected size or the file on disk that differs.
  EXPECT_FALSE(already_copied(io, folder(), "B.MP4", content.size() + 1, source));

  std::string tail_differs = content;
  tail_differs[content.size() - 1] ^= 1;
  write_file(folder() / "C.MP4", tail_differs);
  EXPECT_FALSE(already_copied(io, folder(), "C.MP4", content.size(), source));
  // The numbered names are tried after the plain one, up to the first gap.
  write_file(folder() / "C_2.MP4", content);
  EXPECT_TRUE(already_copied(io, folder(), "C.MP4", content.size(), source));
  EXPECT_TRUE(already_copied(io, folder(), "D.MP4", content.size(), source) == false);
  write_file(folder() / "E_2.MP4", content);
  // E.MP4 does not exist, yet E_2.MP4 is still found. F_3.MP4 is not, because F_2 is missing and
  // the search stops at that gap.
  EXPECT_TRUE(already_copied(io, folder(), "E.MP4", content.size(), source));
  write_file(folder() / "F_3.MP4", content);
  EXPECT_FALSE(already_copied(io, folder(), "F.MP4", content.size(), source));

  write_file(tmp / "empty", "");
  write_file(folder() / "empty", "");
  // Two empty files count as the same copy.
  EXPECT_TRUE(already_copied(io, folder(), "empty", 0, tmp / "empty"));
}

// Around the edge size: a change is seen exactly when it lies in the first
// or the last EDGE_SIZE bytes, and each of the two files is opened once.
TEST_F(DestNames, SkipTestSeesChangesInEitherEdgeThroughOneOpenPerFile) {
  // size is the file length, changed_at is the byte flipped in the destination copy, and same is
  // the expected answer.
  struct Case {
    size_t size;
    size_t changed_at;
    bool same;
  };
  // With E = EDGE_SIZE and size 3E, the edges are [0,E) and [2E,3E). Bytes E and 2E-1 fall between
  // them and go unseen, while E-1 and 2E fall inside them.
  const Case cases[] = {
      {1000, 0, false},
      {1000, 999, false},
      {EDGE_SIZE, EDGE_SIZE / 2, false},
      {EDGE_SIZE + 1, EDGE_SIZE, false},
      {EDGE_SIZE + 1, 0, false},
      {3 * EDGE_SIZE, EDGE_SIZE - 1, false},
      {3 * EDGE_SIZE, 2 * EDGE_SIZE, false},
      {3 * EDGE_SIZE, EDGE_SIZE, true},
      {3 * EDGE_SIZE, 2 * EDGE_SIZE - 1, true},
  };
  // n gives each case its own source and destination names, so files from an earlier case are
  // never compared.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " changed at " << c.changed_at);
    std::string content = pattern(c.size, 3);
    fs::path source = tmp / fmt::format("src{}.MP4", n);
    std::string name = fmt::format("K{}.MP4", n++);
    write_file(source, content);
    content[c.changed_at] ^= 1;
    write_file(folder() / name, content);
    // A fresh FakeFileIo per case starts its open counts and patterns at zero.
    FakeFileIo counting;
    EXPECT_EQ(already_copied(counting, folder(), name, c.size, source), c.same);
    EXPECT_EQ(counting.opens(source), 1);
    EXPECT_EQ(counting.opens(folder() / name), 1);
    // Reading ahead as for a whole file would fetch bytes the test never uses.
    EXPECT_THAT(counting.open_patterns(source), testing::ElementsAre(orv::platform::ReadPattern::Edges));
    EXPECT_THAT(counting.open_patterns(folder() / name), testing::ElementsAre(orv::platform::ReadPattern::Edges));
  }
}

// A candidate that cannot be opened is not taken as the same, so the file is not skipped.
TEST_F(DestNames, LockedCandidateIsNotTheSame) {
  std::string content = pattern(1000, 2);
  write_file(tmp / "src.MP4", content);
  write_file(folder() / "A.MP4", content);
  fs::path locked = folder() / "A.MP4";
  // The fault applies only to the destination path; the source still opens.
  io.open_read_fault = [locked](const fs::path& p, auto, int) {
    return p == locked ? std::make_error_code(std::errc::permission_denied) : std::error_code();
  };
  EXPECT_FALSE(already_copied(io, folder(), "A.MP4", content.size(), tmp / "src.MP4"));
}

TEST(SidecarMatching, Rules) {
  // Stems are given lowercase. A digit right after the media stem, an empty part after '_', or an
  // empty stem rejects the match.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"c0001", "c0001m01", true},    // rule 2
      {"c0001", "c00010", false},     // digit after the stem
      {"dji_0001", "dji_0001", true}, // rule 1
      {"dji_0001", "dji_00012", false},
      {"a001_c002", "b001_c002", true},  // rule 3
      {"clip", "clip_01", true},
      {"a_", "b_", false},  // empty part after '_'
      {"", "", false},
      {"c0001", "c000", false},
  };
  for (auto [media, sidecar, match] : cases)
    EXPECT_EQ(sidecar_stem_matches(media, sidecar), match) << media << " / " << sidecar;
}

class Sidecars : public ::testing::Test {
 protected:
  // Clears the shared cancel flag so a cancel left by another test cannot stop copy_worker.
  void SetUp() override { COPY_CANCELLED = false; }
  fs::path card() const { return tmp / "card"; }
  fs::path dest() const { return tmp / "dest" / "Acme" / "250314 Spring Shoot - CARD1"; }
  TempDir tmp;
  FakeFileIo io;
  orv::platform::FakeShell shell;
};

TEST_F(Sidecars, TravelWithTheirMediaFileOncePerAssignment) {
  std::vector<MediaFile> files{card_file(card() / "c0001.mp4", 100, 1), card_file(card() / "A001_C002.MOV", 100, 2),
                               card_file(card() / "B001_C002.MOV", 100, 3)};
  // Each sidecar holds its own name as content, so read_file shows which card file landed.
  for (const char* name : {"C0001M01.XML", "C00010.XML", ".C0001.XML", "C0001.THM", "C0001.TXT", "X001_C002.XML"})
    write_file(card() / name, name);
  // A same-stem file in a subfolder, and the one marked hidden on the next line, must not be
  // carried.
  write_file(card() / "sub" / "C0001.XML", "deeper");
  io.hidden.insert(card() / "C0001.THM");
  auto r = copy_worker(files, {assignment_for(tmp / "dest", 0, 2)}, true, false, shell, io)[0];
  EXPECT_TRUE(r.success);
  EXPECT_EQ(read_file(dest() / "C0001M01.XML"), "C0001M01.XML");
  EXPECT_EQ(read_file(dest() / "X001_C002.XML"), "X001_C002.XML");
  // Matched by both MOV files, carried once.
  EXPECT_FALSE(fs::exists(dest() / "X001_C002_2.XML"));
  for (const char* absent : {"C00010.XML", ".C0001.XML", "C0001.THM", "C0001.TXT", "C0001.XML"})
    EXPECT_FALSE(fs::exists(dest() / absent)) << absent;
}

// The sidecar's content "meta" is four bytes, so only its write hits the size-4 fault.
TEST_F(Sidecars, FailedSidecarIsTriedAgainWithTheNextMatchingFile) {
  std::vector<MediaFile> files{card_file(card() / "A001_C002.MOV", 100, 1), card_file(card() / "B001_C002.MOV", 100, 2)};
  write_file(card() / "X001_C002.XML", "meta");
  // The sidecar's four bytes fail to be written the first time.
  std::atomic<int> writes{0};
  // The counter makes only the first four-byte write fail, so the retry through the second MOV
  // succeeds.
  io.write_fault = [&writes](const fs::path&, uint64_t, size_t size) {
    if (size == 4 && ++writes == 1) return std::make_error_code(std::errc::io_error);
    return std::error_code();
  };
  auto r = copy_worker(files, {assignment_for(tmp / "dest", 0, 1)}, true, false, shell, io)[0];
  // The failure is reported in sidecar_failed and errors, with the file name and the OS error
  // text.
  EXPECT_TRUE(r.success);  // sidecars never fail the assignment
  EXPECT_THAT(r.sidecar_failed, ElementsAre("X001_C002.XML"));
  EXPECT_THAT(r.errors, ElementsAre("Sidecar yazılamadı (X001_C002.XML): " +
                                    os_error_text(std::make_error_code(std::errc::io_error))));
  EXPECT_EQ(read_file(dest() / "X001_C002.XML"), "meta");
}

TEST_F(Sidecars, SkippedFileDuringMoveCopiesMissingSidecarsAndKeepsThem) {
  std::vector<MediaFile> files{card_file(card() / "C0001.MP4", 100, 1)};
  write_file(card() / "C0001M01.XML", "meta");
  // The media file already at the destination with the same content makes the copy skip it.
  write_file(dest() / "C0001.MP4", read_file(files[0].path));
  auto r = copy_worker(files, {assignment_for(tmp / "dest", 0, 0)}, false, false, shell, io)[0];
  EXPECT_THAT(r.skipped_files, ElementsAre("C0001.MP4"));
  EXPECT_EQ(read_file(dest() / "C0001M01.XML"), "meta");
  EXPECT_TRUE(fs::exists(card() / "C0001M01.XML"));
  // Nothing is removed from the card: neither the skipped media file nor its sidecar.
  EXPECT_TRUE(fs::exists(files[0].path));
}

TEST_F(Sidecars, AlreadyPresentSidecarIsNeitherCopiedNorDeleted) {
  std::vector<MediaFile> files{card_file(card() / "C0001.MP4", 100, 1)};
  write_file(card() / "C0001M01.XML", "meta");
  write_file(dest() / "C0001M01.XML", "meta");
  fs::path card_folder = card();
  // Every rename out of the card folder fails as a cross-device link.
  io.rename_fault = [card_folder](const fs::path& from, const fs::path&) {
    return from.parent_path() == card_folder ? std::make_error_code(std::errc::cross_device_link) : std::error_code();
  };
  auto r = copy_worker(files, {assignment_for(tmp / "dest", 0, 0)}, false, false, shell, io)[0];
  EXPECT_TRUE(r.success);
  EXPECT_TRUE(fs::exists(card() / "C0001M01.XML"));
  // The sidecar already present is not copied again under a numbered name, and it stays on the
  // card.
  EXPECT_FALSE(fs::exists(dest() / "C0001M01_2.XML"));
  // Only the media file was written.
  EXPECT_EQ(io.created().size(), 1u);
}

}  // namespace

namespace {

// The index lookup gives exactly the stems the matching rule accepts.
TEST(SidecarLookup, FindsExactlyTheStemsTheRuleAccepts) {
  orv::test::TempDir tmp;
  // Stems around each media stem: a digit or other character after it, a shorter prefix, other
  // prefixes before "_C002", and case differences.
  const std::vector<std::string> sidecar_stems{
      "C0001", "C0001M01", "C00010", "C0001_01", "C0001-proxy", "C0001 ", "C000", "C0002M01", "B001_C002",
      "X_C002", "A001_C002", "A001_C0021", "CLIP", "CLIP_01", "DJI_0001", "DJI_00012", "_C002", "C0001:", "C00019"};
  for (const std::string& stem : sidecar_stems) orv::test::write_file(tmp / (stem + ".XML"), "x");
  orv::test::write_file(tmp / "media.MP4", "m");
  orv::platform::FakeFileIo io;
  SidecarIndex index = build_sidecar_index({{"media.MP4", (tmp / "media.MP4").string(), 1, 0, "video"}}, io);
  // The index is keyed by the media file's folder as a string.
  const FolderSidecars& folder = index.at(tmp.path().string());
  for (std::string media : {"c0001", "a001_c002", "clip", "dji_0001", "c000", "b001_c002", "x", "_c002", "c0002"}) {
    std::set<std::string> expected;
    // The expected set comes from testing every stem in the folder with sidecar_stem_matches.
    for (const auto& [stem, paths] : folder.by_stem)
      if (sidecar_stem_matches(media, stem)) expected.insert(stem);
    std::vector<std::string> found = matching_stems(folder, media);
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected) << media;
    // The set comparison alone would hide a stem returned twice, so the counts are compared too.
    EXPECT_EQ(found.size(), expected.size()) << media << ": a stem was found twice";
  }
}

// Paths in a run of one folder reuse its folder; every other path is read
// as a path would read it, whatever came before.
TEST(MediaPathSplitter, GivesThePathsOwnFolderAndNameInAnyOrder) {
  // The paths mix runs in one folder, a jump to another folder and back, folder paths with and
  // without a trailing '/', bare names, root-level names, the near prefix "/card/DCIM/10" and
  // doubled separators.
  const std::vector<std::string> paths{"/card/DCIM/100/A.JPG", "/card/DCIM/100/B.JPG", "/card/DCIM/101/A.JPG",
                                       "/card/DCIM/100/C.JPG", "/card/DCIM/100",       "/card/DCIM/100/",
                                       "/card/DCIM/100/D.JPG", "A.JPG",                "B.JPG",
                                       "/C.MP4",               "/D.MP4",               "/card/DCIM/10/E.JPG",
                                       "/card/DCIM/100/E.JPG", "card//DCIM//F.JPG",    "card//DCIM//G.JPG"};
  // One splitter serves every path, so anything it keeps from the previous path is exercised. Each
  // result is compared with std::filesystem::path's own parent_path and filename.
  MediaPathSplitter splitter;
  for (const std::string& path : paths) {
    auto parts = splitter.split(path);
    EXPECT_EQ(parts.folder, std::filesystem::path(path).parent_path().string()) << path;
    EXPECT_EQ(parts.name, std::filesystem::path(path).filename().string()) << path;
  }
}

}  // namespace
