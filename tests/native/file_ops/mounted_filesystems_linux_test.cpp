// The copy engine against real mounted filesystems (ext4 on a loop device,
// exFAT and FAT32 through their FUSE daemons) with real faults: the medium changed behind
// the caches, a destination that fills up, a copy killed mid-file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <condition_variable>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "file_ops/copy_flags.hpp"
#include "file_ops/copy_worker.hpp"
#include "file_ops/partial_files.hpp"
#include "file_ops/verified_copy.hpp"
#include "file_ops_support.hpp"
#include "mounted_image.hpp"
#include "platform/fake/fake_file_io.hpp"
#include "platform/fake/fake_shell.hpp"

namespace {

using namespace orv::file_ops;
using namespace orv::test;
using orv::platform::FakeFileIo;
using orv::platform::FakeShell;
using orv::platform::ReadCache;
using ::testing::Contains;
using ::testing::HasSubstr;

constexpr size_t MiB = 1024 * 1024;

class MountedCopy : public ::testing::TestWithParam<ImageKind> {
 protected:
  void SetUp() override {
    COPY_CANCELLED = false;
    image = std::make_unique<MountedImage>(GetParam(), tmp.path());
    if (!image->ok()) GTEST_SKIP() << image->refused();
  }
  void TearDown() override { COPY_CANCELLED = false; }

  fs::path dest_base() const { return image->root() / "dest"; }
  fs::path main_folder() const { return dest_base() / "Acme" / "250314 Spring Shoot - CARD1"; }

  std::vector<std::string> leftovers(const fs::path& folder) const {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error))
      if (is_temporary_name(it->path().filename().string())) names.push_back(it->path().filename().string());
    return names;
  }

  TempDir tmp;
  std::unique_ptr<MountedImage> image;
  FakeShell shell;
};

// The medium's copy of the file changes after the flush, before it is read
// back: the read-back must see the medium, so the move fails and the card
// keeps its file. Through FUSE the daemon's block-device cache used to
// answer with the good bytes. Where the read-back cannot be made to reach
// the medium, the file carries the note that says so and stays on the card.
TEST_P(MountedCopy, MediumChangedBeforeTheReadBackFailsTheMoveAndKeepsTheSource) {
  MediaFile clip = card_file(tmp / "card" / "CLIP" / "C0001.MP4", 3 * MiB, 11);
  MediaFile small = card_file(tmp / "card" / "CLIP" / "C0002.MP4", 300 * 1024, 12);
  const std::string content = read_file(clip.path);
  FakeFileIo io;
  int changed = 0;
  // A 4 KiB block of the clip, unique to it: the random pattern at 1 MiB.
  const std::string block = content.substr(MiB, 4096);
  // The read-back of the clip's copy, told by its length: the small file is
  // copied beside the clip and may be read back first.
  io.open_read_fault = [&](const fs::path& path, ReadCache cache, int) {
    if (cache == ReadCache::FromMedium && path.parent_path() == main_folder() && fs::file_size(path) == clip.size &&
        changed == 0) {
      // fusefat's flush leaves the bytes in the device's cache; only a
      // system-wide sync puts them on the image to be changed there.
      if (!image->reads_can_reach_medium()) ::sync();
      changed = image->corrupt_on_medium(block);
    }
    return std::error_code();
  };

  auto results = copy_worker({clip, small}, {assignment_for(dest_base(), 0, 1)}, false, false, shell, io);
  ASSERT_GT(changed, 0) << "the clip's bytes were not found on the medium";
  ASSERT_EQ(results.size(), 1u);
  const CopyResult& r = results[0];
  EXPECT_EQ(read_file(clip.path), content) << "the card lost the file whose copy is corrupt";
  if (!image->reads_can_reach_medium()) {
    // The read-back may still meet the changed bytes, when nothing kept the
    // file's pages in between: then the clip fails outright. Otherwise it
    // carries the note. Either way the card keeps it.
    const bool caught = std::ranges::any_of(
        r.errors, [](const std::string& e) { return e.starts_with("Bütünlük doğrulama hatası (C0001.MP4)"); });
    if (!caught) {
      EXPECT_THAT(r.errors, Contains(cache_note("C0001.MP4")));
      EXPECT_THAT(r.source_retained_files, Contains("C0001.MP4"));
    }
    if (caught) {
      EXPECT_FALSE(fs::exists(main_folder() / "C0001.MP4"));
    }
    EXPECT_TRUE(fs::exists(small.path));
    EXPECT_TRUE(leftovers(main_folder()).empty());
    return;
  }
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.failed_files, 1u);
  ASSERT_FALSE(r.errors.empty());
  EXPECT_THAT(r.errors[0], HasSubstr("Bütünlük doğrulama hatası (C0001.MP4)"));
  EXPECT_EQ(read_file(clip.path), content) << "the card lost the file whose copy is corrupt";
  EXPECT_FALSE(fs::exists(main_folder() / "C0001.MP4"));
  EXPECT_TRUE(leftovers(main_folder()).empty());
  // The other file was moved as usual.
  EXPECT_FALSE(fs::exists(small.path));
  EXPECT_TRUE(fs::exists(main_folder() / "C0002.MP4"));
}

// With source verification, a card whose medium changes between the two
// reads gives different digests: the second read reached the card.
TEST_P(MountedCopy, CardChangedBetweenTheTwoSourceReadsIsCaught) {
  fs::path card = image->root() / "card" / "CLIP";
  MediaFile clip = card_file(card / "C0001.MP4", 3 * MiB, 21);
  const std::string content = read_file(clip.path);
  ::sync();
  FakeFileIo io;
  int changed = 0;
  const std::string block = content.substr(MiB, 4096);
  io.open_read_fault = [&](const fs::path& path, ReadCache, int open_number) {
    if (path == clip.path && open_number == 2) changed = image->corrupt_on_medium(block);
    return std::error_code();
  };
  auto results = copy_worker({clip}, {assignment_for(tmp / "dest", 0, 0)}, false, true, shell, io);
  ASSERT_GT(changed, 0);
  const CopyResult& r = results[0];
  EXPECT_TRUE(fs::exists(clip.path));
  const bool caught = std::ranges::any_of(
      r.errors, [](const std::string& e) { return e.starts_with("Kaynak okuma tutarsız (C0001.MP4)"); });
  if (!image->reads_can_reach_medium() && !caught) {
    // fusefat serves the second read from its cache while the file's pages
    // stay; when nothing kept them (a loaded machine), it reaches the changed
    // medium and the change is caught as below.
    EXPECT_THAT(r.errors, Contains(cache_note("C0001.MP4")));
    EXPECT_THAT(r.source_retained_files, Contains("C0001.MP4"));
    return;
  }
  EXPECT_FALSE(r.success);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_THAT(r.errors[0], HasSubstr("Kaynak okuma tutarsız (C0001.MP4)"));
  EXPECT_TRUE(fs::exists(clip.path));
}

// The destination fills up after the clip: its sidecar cannot be written, so
// the clip's source stays on the card with the sidecar, and both failures
// are reported.
TEST_P(MountedCopy, SidecarThatDoesNotFitKeepsTheClipOnTheCard) {
  fs::create_directories(main_folder());
  const uint64_t free_bytes = image->free_bytes();
  if (free_bytes == 0) GTEST_SKIP() << kind_name(GetParam()) << " reports no size for its filesystem (statfs)";
  ASSERT_GT(free_bytes, 8 * MiB);
  const size_t clip_size = static_cast<size_t>(free_bytes - 512 * 1024);
  MediaFile clip = card_file(tmp / "card" / "CLIP" / "C0001.MP4", clip_size, 31);
  const std::string sidecar = pattern(2 * MiB, 32);
  write_file(tmp / "card" / "CLIP" / "C0001M01.XML", sidecar);
  FakeFileIo io;

  auto results = copy_worker({clip}, {assignment_for(dest_base(), 0, 0)}, false, false, shell, io);
  const CopyResult& r = results[0];
  EXPECT_EQ(r.total_files, 1u);
  EXPECT_THAT(r.sidecar_failed, ::testing::ElementsAre("C0001M01.XML"));
  EXPECT_THAT(r.errors, Contains(HasSubstr("Sidecar yazılamadı (C0001M01.XML)")));
  EXPECT_THAT(r.source_retained_files, Contains("C0001.MP4"));
  EXPECT_TRUE(fs::exists(clip.path)) << "the clip left the card without its sidecar";
  EXPECT_EQ(read_file(tmp / "card" / "CLIP" / "C0001M01.XML"), sidecar);
  EXPECT_EQ(fs::file_size(main_folder() / "C0001.MP4"), clip_size);
  EXPECT_TRUE(leftovers(main_folder()).empty());
}

// A copy killed in the middle of a clip leaves nothing under the clip's
// name; the next run writes the clip under its own name and clears what the
// killed run left behind.
TEST_P(MountedCopy, KilledCopyLeavesNoPartialFileUnderTheCameraName) {
  MediaFile clip = card_file(tmp / "card" / "CLIP" / "C0001.MP4", 4 * MiB + 7, 41);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    FakeShell child_shell;
    FakeFileIo io;
    io.write_fault = [&](const fs::path&, uint64_t offset, size_t) {
      if (offset >= 2 * MiB) {
        ::sync();
        char signal = 1;
        (void)!::write(ready[1], &signal, 1);
        for (;;) ::pause();
      }
      return std::error_code();
    };
    copy_worker({clip}, {assignment_for(dest_base(), 0, 0)}, true, false, child_shell, io);
    ::_exit(0);
  }
  ::close(ready[1]);
  char signal = 0;
  ASSERT_EQ(::read(ready[0], &signal, 1), 1) << "the copy never reached the middle of the clip";
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_FALSE(fs::exists(main_folder() / "C0001.MP4")) << "a truncated clip stands under the camera's name";
  EXPECT_EQ(leftovers(main_folder()).size(), 1u);

  FakeFileIo io;
  auto results = copy_worker({clip}, {assignment_for(dest_base(), 0, 0)}, true, false, shell, io);
  const CopyResult& r = results[0];
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.total_files, 1u);
  EXPECT_TRUE(r.renamed_files.empty());
  EXPECT_EQ(read_file(main_folder() / "C0001.MP4"), read_file(clip.path));
  EXPECT_FALSE(fs::exists(main_folder() / "C0001_2.MP4"));
  EXPECT_TRUE(leftovers(main_folder()).empty());
}

// Each file's event counts the files before it, in order, plus its own
// bytes, however many later files are copied meanwhile: here the first file
// is held until five later ones, one failing, are written and read back.
TEST_P(MountedCopy, ProgressCountsOnlyTheFilesUpToTheOneItNames) {
  std::vector<MediaFile> files;
  for (uint32_t i = 0; i < 7; ++i)
    files.push_back(card_file(tmp / "card" / "CLIP" / fmt::format("C000{}.MP4", i), 1000 * (i + 1), 50 + i));
  std::vector<uint64_t> before{0};
  for (const MediaFile& file : files) before.push_back(before.back() + file.size);

  FakeFileIo io;
  std::mutex mutex;
  std::condition_variable later_files_done;
  int read_backs = 0;
  io.open_read_fault = [&](const fs::path& path, ReadCache cache, int) {
    if (path == files[2].path) return std::make_error_code(std::errc::io_error);
    if (cache == ReadCache::FromMedium && path.parent_path() == main_folder()) {
      std::lock_guard lock(mutex);
      ++read_backs;
      later_files_done.notify_all();
    }
    return std::error_code();
  };
  io.read_hook = [&](const fs::path& path, int, uint64_t, std::span<std::byte>) {
    if (path == files[0].path) {
      std::unique_lock lock(mutex);
      // Bounded only so that a fault here fails the test instead of hanging it.
      later_files_done.wait_for(lock, std::chrono::minutes(2), [&] { return read_backs >= 5; });
    }
    return std::error_code();
  };

  auto results = copy_worker(files, {assignment_for(dest_base(), 0, files.size() - 1)}, true, false, shell, io);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].failed_files, 1u);
  EXPECT_EQ(results[0].total_bytes, before.back());

  auto events = shell.emits_named("copy-progress");
  ASSERT_FALSE(events.empty());
  std::map<uint64_t, uint64_t> last_of_file;
  for (size_t i = 0; i + 1 < events.size(); ++i) {
    const auto& e = events[i].payload;
    const uint64_t k = e["file_index"].get<uint64_t>();
    const uint64_t bytes = e["bytes_copied"].get<uint64_t>();
    ASSERT_LT(k, files.size());
    EXPECT_GE(bytes, before[k]) << "event " << i << " for file " << k;
    EXPECT_LE(bytes, before[k + 1]) << "event " << i << " for file " << k << " counts later files";
    last_of_file[k] = bytes;
  }
  // Every file, the failed one too, ends on the files before it plus its own size.
  ASSERT_EQ(last_of_file.size(), files.size());
  for (const auto& [k, bytes] : last_of_file) EXPECT_EQ(bytes, before[k + 1]) << "file " << k;
  EXPECT_EQ(events.back().payload["bytes_copied"], before.back());
  EXPECT_EQ(events.back().payload["done"], true);
}

// Rewrites `length` bytes of `path` at `offset` in place, the way a camera
// or another program may while the file is being moved: the length stays, the
// entry stays, only the bytes and the times change.
void rewrite_in_place(const fs::path& path, uint64_t offset, size_t length, uint32_t seed) {
  const std::string bytes = pattern(length, seed);
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
  ::fsync(fd);
  ::close(fd);
}

// Files written long ago, as a card's are: a rewrite now changes their times
// even where a filesystem keeps them coarsely (exFAT: 10 ms).
void age(const fs::path& path) {
  const struct timespec long_ago[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), long_ago, 0), 0) << path;
}

// A card file rewritten at the same length after the copy read its last byte
// must not be deleted: the destination holds the old bytes. It fails with the
// change named, its stale copy goes and the card keeps the new bytes; a
// rewritten sidecar keeps its own media file on the card the same way; the
// other files move as usual. With source verification and without.
TEST_P(MountedCopy, FileRewrittenAfterItWasReadStaysOnTheCard) {
  if (GetParam() == ImageKind::Fat32Fuse)
    GTEST_SKIP() << "fusefat keeps a file's times when it is written: a rewrite at the same length leaves no trace";
  for (bool verify : {false, true}) {
    SCOPED_TRACE(verify ? "verify source on" : "verify source off");
    const fs::path card = image->root() / "card" / (verify ? "verified" : "plain");
    const fs::path base = tmp / (verify ? "dest-verified" : "dest-plain");
    const fs::path folder = base / "Acme" / "250314 Spring Shoot - CARD1";
    MediaFile rewritten = card_file(card / "C0001.MP4", 6 * MiB, 61);
    MediaFile with_sidecar = card_file(card / "C0002.MP4", 512 * 1024, 62);
    MediaFile untouched = card_file(card / "C0003.MP4", 256 * 1024, 63);
    const fs::path sidecar = card / "C0002.XML";
    write_file(sidecar, pattern(8 * 1024, 64));
    for (const fs::path& path : {fs::path(rewritten.path), fs::path(with_sidecar.path), fs::path(untouched.path), sidecar})
      age(path);
    ::sync();

    FakeFileIo io;
    // The copy's read of the clip is the second one when the card is read twice.
    const int copy_read = verify ? 2 : 1;
    bool clip_changed = false, sidecar_changed = false;
    io.read_hook = [&](const fs::path& path, int open_number, uint64_t offset, std::span<std::byte> data) {
      if (!data.empty()) return std::error_code();
      if (path == rewritten.path && open_number == copy_read && offset == rewritten.size && !clip_changed) {
        rewrite_in_place(path, 2 * MiB, 3 * MiB, 65);
        clip_changed = true;
      }
      if (path == sidecar && !sidecar_changed) {
        rewrite_in_place(path, 0, 8 * 1024, 66);
        sidecar_changed = true;
      }
      return std::error_code();
    };
    const std::string clip_now = read_file(rewritten.path).replace(2 * MiB, 3 * MiB, pattern(3 * MiB, 65));
    const std::string sidecar_now = pattern(8 * 1024, 66);

    auto results = copy_worker({rewritten, with_sidecar, untouched}, {assignment_for(base, 0, 2)}, false, verify,
                               shell, io);
    ASSERT_TRUE(clip_changed && sidecar_changed) << "the reads never reached the ends of the files";
    ASSERT_EQ(results.size(), 1u);
    const CopyResult& r = results[0];
    EXPECT_TRUE(read_file(rewritten.path) == clip_now) << "the card lost the rewritten clip";
    EXPECT_FALSE(fs::exists(folder / "C0001.MP4")) << "the stale copy of the clip stayed";
    EXPECT_THAT(r.errors, Contains("Kaynak dosya aktarım sırasında değişti (C0001.MP4): okunduktan sonra kartta "
                                   "yeniden yazıldı, eski içeriği taşıyan kopya silindi — kaynak korundu"));
    EXPECT_TRUE(read_file(sidecar) == sidecar_now) << "the card lost the rewritten sidecar";
    EXPECT_FALSE(fs::exists(folder / "C0002.XML"));
    EXPECT_THAT(r.sidecar_failed, ::testing::ElementsAre("C0002.XML"));
    EXPECT_THAT(r.errors, Contains(::testing::StartsWith("Sidecar aktarım sırasında değişti (C0002.XML)")));
    EXPECT_TRUE(fs::exists(with_sidecar.path)) << "a clip left the card without its sidecar";
    EXPECT_THAT(r.source_retained_files, Contains("C0002.MP4"));
    EXPECT_TRUE(read_file(folder / "C0002.MP4") == read_file(with_sidecar.path));
    // The run went on.
    EXPECT_FALSE(fs::exists(untouched.path));
    EXPECT_TRUE(fs::exists(folder / "C0003.MP4"));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.failed_files, 1u);
    EXPECT_EQ(r.total_files, 2u);
    EXPECT_EQ(r.bytes_transferred, with_sidecar.size + untouched.size);
    EXPECT_TRUE(leftovers(folder).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Filesystems, MountedCopy, ::testing::Values(ImageKind::Ext4, ImageKind::ExfatFuse, ImageKind::Fat32Fuse),
                         [](const auto& case_info) { return std::string(kind_name(case_info.param)); });


// A card pulled in the middle of a clip, as its exFAT daemon dying does it:
// the read fails with the system's "not connected", which reaches the page
// in Turkish with the clip's name.
TEST(PulledCard, ClipWhoseCardVanishesMidReadIsToldInTurkish) {
  COPY_CANCELLED = false;
  TempDir tmp;
  MountedImage image(ImageKind::ExfatFuse, tmp.path());
  if (!image.ok()) GTEST_SKIP() << image.refused();
  const pid_t daemon = image.daemon_pid();
  if (daemon == 0) GTEST_SKIP() << "the exfat-fuse daemon of the mount was not found";
  const fs::path card = image.root() / "DCIM";
  std::vector<MediaFile> files{card_file(card / "MVI_0001.MP4", 4096, 71), card_file(card / "MVI_0002.MP4", 4 * MiB, 72)};
  // The clips' pages go, so the copy's reads reach the daemon.
  ::sync();
  { std::ofstream("/proc/sys/vm/drop_caches") << "1"; }
  FakeFileIo io;
  bool pulled = false;
  io.read_hook = [&](const fs::path& path, int, uint64_t offset, std::span<std::byte>) {
    if (path == files[1].path && offset >= MiB && !pulled) {
      pulled = true;
      ::kill(daemon, SIGKILL);
      // Bounded: the daemon is gone once its process entry is.
      for (int i = 0; i < 500 && fs::exists(fmt::format("/proc/{}", daemon)); ++i) ::usleep(10 * 1000);
    }
    return std::error_code();
  };
  FakeShell shell;
  auto results = copy_worker(files, {assignment_for(tmp / "dest", 0, 1)}, true, false, shell, io);
  ASSERT_TRUE(pulled) << "the copy never reached the middle of the clip";
  ASSERT_EQ(results.size(), 1u);
  EXPECT_THAT(results[0].errors,
              Contains("Okuma hatası (MVI_0002.MP4): disk çıkarıldı ya da bağlantısı kesildi (os error 107)"));
  EXPECT_EQ(results[0].total_files, 1u);
}

// Files the destination's filesystem cannot hold fail at once with the cause,
// before a byte of theirs is read or written; the others are copied.
struct RefusedFile {
  const char* title;
  ImageKind kind;
  std::string name;
  uint64_t size;
  const char* message_start;
};

class RefusedByTheDestination : public ::testing::TestWithParam<RefusedFile> {
 protected:
  void SetUp() override { COPY_CANCELLED = false; }
  TempDir tmp;
  FakeShell shell;
};

TEST_P(RefusedByTheDestination, FailsAtOnceWithTheCauseAndTheRunGoesOn) {
  const RefusedFile& c = GetParam();
  MountedImage image(c.kind, tmp.path());
  if (!image.ok()) GTEST_SKIP() << image.refused();
  fs::path card = tmp / "card" / "DCIM";
  fs::create_directories(card);
  MediaFile refused{c.name, (card / c.name).string(), c.size, 1700000000, "video"};
  {
    std::ofstream create(refused.path, std::ios::binary);
  }
  fs::resize_file(refused.path, c.size);  // sparse: nothing to store for a 4 GiB source
  MediaFile fine = card_file(card / "C0002.MP4", 5000, 71);
  FakeFileIo io;
  // Reading the refused source would already be the fault (a FAT32 copy of
  // a 4 GiB clip fails only after writing 4 GiB).
  io.read_hook = [&](const fs::path& path, int, uint64_t, std::span<std::byte>) {
    return path == refused.path ? std::make_error_code(std::errc::io_error) : std::error_code();
  };
  const fs::path folder = image.root() / "dest" / "Acme" / "250314 Spring Shoot - CARD1";

  auto results = copy_worker({refused, fine}, {assignment_for(image.root() / "dest", 0, 1)}, true, false, shell, io);
  ASSERT_EQ(results.size(), 1u);
  const CopyResult& r = results[0];
  EXPECT_EQ(r.failed_files, 1u);
  EXPECT_EQ(r.total_files, 1u);
  // fusefat's reads cannot be made to reach the medium: the copied file
  // carries the note that says so.
  std::vector<std::string> errors = r.errors;
  std::erase(errors, cache_note(fine.name));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], c.message_start) << c.title;
  EXPECT_EQ(io.bytes_read(refused.path), 0u);
  EXPECT_EQ(read_file(folder / "C0002.MP4"), read_file(fine.path));
  EXPECT_EQ(r.total_bytes, c.size + fine.size);
}

INSTANTIATE_TEST_SUITE_P(
    Filesystems, RefusedByTheDestination,
    ::testing::Values(
        RefusedFile{"FileOverFourGiBOntoFat32", ImageKind::Fat32Fuse, "C0001.MP4", 4ull << 30,
                    "Dosya hedef dosya sistemi için çok büyük (C0001.MP4): 4294967296 bayt, FAT en fazla 4294967295 "
                    "bayt alır"},
        RefusedFile{"ColonOntoExfat", ImageKind::ExfatFuse, "A:B.MP4", 1000,
                    "Dosya adı hedef dosya sisteminde kullanılamaz (A:B.MP4): exFAT adlarda şu karakterleri kabul "
                    "etmiyor: \":\""},
        RefusedFile{"QuestionMarkAndControlOntoFat32", ImageKind::Fat32Fuse, "Q?\x01?.JPG", 1000,
                    "Dosya adı hedef dosya sisteminde kullanılamaz (Q?\x01?.JPG): FAT adlarda şu karakterleri kabul "
                    "etmiyor: \"?\", U+0001"},
        RefusedFile{"QuestionMarkOntoExfat", ImageKind::ExfatFuse, "Q?.JPG", 1000,
                    "Dosya adı hedef dosya sisteminde kullanılamaz (Q?.JPG): exFAT adlarda şu karakterleri kabul "
                    "etmiyor: \"?\""}),
    [](const auto& case_info) { return std::string(case_info.param.title); });

}  // namespace
