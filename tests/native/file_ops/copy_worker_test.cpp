#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <set>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "file_ops/copy_flags.hpp"
#include "file_ops/copy_worker.hpp"
#include "file_ops/dest_names.hpp"
#include "file_ops/partial_files.hpp"
#include "file_ops/verified_copy.hpp"
#include "file_ops_support.hpp"
#include "platform/fake/fake_file_io.hpp"
#include "platform/fake/fake_shell.hpp"

namespace {

using namespace orv::file_ops;
using namespace orv::test;
using orv::Json;
using orv::platform::FakeFileIo;
using orv::platform::FakeShell;
using orv::platform::ReadCache;
using ::testing::ElementsAre;

constexpr size_t MiB = 1024 * 1024;

class CopyWorker : public ::testing::Test {
 protected:
  void SetUp() override { COPY_CANCELLED = false; }
  void TearDown() override { COPY_CANCELLED = false; }

  fs::path main_folder() const { return tmp / "dest" / "Acme" / "250314 Spring Shoot - CARD1"; }
  fs::path photo_folder() const { return tmp / "dest" / "Acme" / "250314 Spring Shoot - CARD1 - Photo"; }
  MediaFile add(const std::string& name, size_t size, uint32_t seed) {
    files.push_back(card_file(tmp / "card" / "CLIP" / name, size, seed));
    return files.back();
  }
  std::vector<CopyResult> run(bool keep_source, bool verify_source,
                              std::vector<CopyAssignment> assignments = {}) {
    if (assignments.empty()) assignments.push_back(assignment_for(tmp / "dest", 0, files.size() - 1));
    return copy_worker(files, assignments, keep_source, verify_source, shell, io);
  }
  // Renames out of the card fail as between two volumes.
  void card_on_another_volume(std::errc why = std::errc::cross_device_link) {
    fs::path card = tmp / "card";
    io.rename_fault = [card, why](const fs::path& from, const fs::path&) {
      return from.string().starts_with(card.string()) ? std::make_error_code(why) : std::error_code();
    };
    io.same_volume_answer = [](const fs::path&, const fs::path&) { return false; };
  }
  std::vector<Json> progress() const {
    std::vector<Json> out;
    for (const auto& emit : shell.emits_named("copy-progress")) out.push_back(emit.payload);
    return out;
  }

  TempDir tmp;
  FakeShell shell;
  FakeFileIo io;
  std::vector<MediaFile> files;
};

// Every source that is gone must have an identical file in the destination.
void expect_no_source_lost(const std::vector<std::string>& contents, const std::vector<MediaFile>& files,
                           const fs::path& folder) {
  for (size_t i = 0; i < files.size(); ++i) {
    if (fs::exists(files[i].path)) continue;
    EXPECT_EQ(read_file(folder / files[i].name), contents[i]) << files[i].name << " vanished without its copy";
  }
}

TEST_F(CopyWorker, CopiesAndMovesVerifiedIntoTheAssignmentFolders) {
  for (bool keep : {true, false}) {
    for (bool verify : {true, false}) {
      SCOPED_TRACE(testing::Message() << "keep " << keep << " verify " << verify);
      fs::remove_all(tmp / "dest");
      fs::remove_all(tmp / "card");
      files.clear();
      card_on_another_volume();
      add("C0001.MP4", 3 * MiB + 17, 1);
      add("IMG_0002.JPG", 1000, 2);
      add("A001.WAV", 0, 3);
      std::vector<std::string> contents;
      for (auto& f : files) contents.push_back(read_file(f.path));

      auto results = run(keep, verify);
      ASSERT_EQ(results.size(), 1u);
      const CopyResult& r = results[0];
      EXPECT_TRUE(r.success);
      EXPECT_EQ(r.total_files, 3u);
      EXPECT_EQ(r.failed_files, 0u);
      EXPECT_TRUE(r.errors.empty()) << r.errors.front();
      EXPECT_EQ(r.total_bytes, 3 * MiB + 17 + 1000);
      EXPECT_EQ(r.bytes_transferred, r.total_bytes);
      EXPECT_EQ(r.dest_path, main_folder().string());
      EXPECT_EQ(read_file(main_folder() / "C0001.MP4"), contents[0]);
      EXPECT_EQ(read_file(photo_folder() / "IMG_0002.JPG"), contents[1]);
      EXPECT_TRUE(fs::exists(main_folder() / "A001.WAV"));
      for (auto& f : files) EXPECT_EQ(fs::exists(f.path), keep) << f.name;
    }
  }
}

TEST_F(CopyWorker, ReadBackAndSecondSourceReadComeFromTheMedium) {
  add("C0001.MP4", 2 * MiB, 1);
  run(true, true);
  EXPECT_THAT(io.open_caches(files[0].path), ElementsAre(ReadCache::FromMedium, ReadCache::FromMedium));
  // The copy is written under a temporary name and read back under it.
  ASSERT_EQ(io.created().size(), 1u);
  EXPECT_THAT(io.open_caches(io.created()[0]), ElementsAre(ReadCache::FromMedium));
  EXPECT_TRUE(fs::exists(main_folder() / "C0001.MP4"));
}

// A long copy has the disk write its data while the card is still being read;
// its flush and its read-back from the medium still come at its end.
TEST_F(CopyWorker, LongCopyStartsTheDisksWritebackAsItGoes) {
  add("C0001.MP4", WRITEBACK_STRIDE + 5, 1);
  add("IMG_0002.JPG", 300 * 1024, 2);
  const std::string clip = read_file(files[0].path);
  ASSERT_TRUE(run(true, false)[0].success);
  ASSERT_EQ(io.created().size(), 2u);
  // The two are copied side by side; each copy is told by its read-back's length.
  for (const fs::path& copy : io.created()) {
    const bool is_clip = io.bytes_read(copy) == files[0].size;
    SCOPED_TRACE(is_clip ? "clip" : "photo");
    EXPECT_EQ(io.bytes_read(copy), is_clip ? files[0].size : files[1].size);
    if (is_clip) {
      EXPECT_THAT(io.writebacks(copy), ElementsAre(WRITEBACK_STRIDE));
    } else {
      EXPECT_THAT(io.writebacks(copy), ElementsAre());
    }
    EXPECT_THAT(io.open_caches(copy), ElementsAre(ReadCache::FromMedium));
  }
  EXPECT_EQ(read_file(main_folder() / "C0001.MP4"), clip);
}

TEST_F(CopyWorker, IdenticalRerunSkipsEverythingAndWritesNothingEvenWhenMoving) {
  add("C0001.MP4", 2 * MiB + 5, 1);
  write_file(tmp / "card" / "CLIP" / "C0001M01.XML", "<xml/>");
  add("IMG_1.JPG", 300 * 1024, 2);
  ASSERT_TRUE(run(true, false)[0].success);
  shell.clear_emits();
  FakeFileIo fresh;
  auto results = copy_worker(files, {assignment_for(tmp / "dest", 0, 1)}, false, true, shell, fresh);
  const CopyResult& r = results[0];
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.total_files, 0u);
  EXPECT_THAT(r.skipped_files, ElementsAre("C0001.MP4", "IMG_1.JPG"));
  EXPECT_EQ(r.bytes_transferred, 0u);
  EXPECT_TRUE(fresh.created().empty());
  EXPECT_TRUE(fresh.removed().empty());
  EXPECT_TRUE(fresh.renamed().empty());
  for (auto& f : files) EXPECT_TRUE(fs::exists(f.path));
  EXPECT_TRUE(fs::exists(tmp / "card" / "CLIP" / "C0001M01.XML"));
  // The skip test reads only the edges, not the whole file.
  EXPECT_LE(fresh.bytes_read(files[0].path), 2 * EDGE_SIZE);
  // One event per skipped file, then the final one.
  EXPECT_EQ(progress().size(), 3u);
}

TEST_F(CopyWorker, TakenNameGetsTheNextFreeNumber) {
  add("C0001.MP4", 5000, 1);
  write_file(main_folder() / "C0001.MP4", pattern(5000, 9));
  write_file(main_folder() / "C0001_2.MP4", pattern(5000, 8));
  auto r = run(true, false)[0];
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.total_files, 1u);
  EXPECT_THAT(r.renamed_files, ElementsAre("C0001.MP4"));
  EXPECT_EQ(read_file(main_folder() / "C0001_3.MP4"), read_file(files[0].path));
  EXPECT_EQ(read_file(main_folder() / "C0001.MP4"), pattern(5000, 9));
}

TEST_F(CopyWorker, SameVolumeMoveIsOneRenameAndReadsNothing) {
  add("C0001.MP4", 4 * MiB, 1);
  std::string content = read_file(files[0].path);
  auto r = run(false, false)[0];
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.total_files, 1u);
  EXPECT_EQ(r.bytes_transferred, 4 * MiB);
  ASSERT_EQ(io.renamed().size(), 1u);
  EXPECT_EQ(io.bytes_read(files[0].path), 0u);
  EXPECT_TRUE(io.created().empty());
  EXPECT_FALSE(fs::exists(files[0].path));
  EXPECT_EQ(read_file(main_folder() / "C0001.MP4"), content);
  // The moved file's event, then the final one.
  auto events = progress();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["bytes_copied"], 4 * MiB);
}

// Each fault makes the file fail with its message, leaves no destination file
// and keeps the card's file, also when moving; the next file still copies.
using IsDest = std::function<bool(const fs::path&)>;

struct FileFault {
  const char* title;
  bool verify;
  // `is_dest` tells the file being written for the first file's copy.
  std::function<void(FakeFileIo&, const fs::path& source, const IsDest& is_dest)> inject;
  const char* message_start;
};

class CopyWorkerFault : public CopyWorker, public ::testing::WithParamInterface<FileFault> {};

TEST_P(CopyWorkerFault, FailsTheFileKeepsTheSourceAndGoesOn) {
  const FileFault& fault = GetParam();
  add("C0001.MP4", 3 * MiB + 1, 1);
  // A numbered form of the first name, so it waits for the first file's
  // commit: the first temporary file of the folder is the first file's copy.
  add("C0001_2.MP4", 1000, 2);
  std::string content = read_file(files[0].path);
  fs::path dest = main_folder() / "C0001.MP4";
  card_on_another_volume();
  auto first_temporary = std::make_shared<fs::path>();
  fs::path folder = main_folder();
  IsDest is_dest = [first_temporary, folder](const fs::path& p) {
    if (p.parent_path() != folder || !is_temporary_name(p.filename().string())) return false;
    if (first_temporary->empty()) *first_temporary = p;
    return p == *first_temporary;
  };
  fault.inject(io, files[0].path, is_dest);

  auto r = run(false, fault.verify)[0];
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.failed_files, 1u);
  EXPECT_EQ(r.total_files, 1u);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_TRUE(r.errors[0].starts_with(fault.message_start)) << r.errors[0];
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_FALSE(fs::exists(*first_temporary)) << "the failed copy's temporary file was left";
  EXPECT_EQ(read_file(files[0].path), content);
  EXPECT_FALSE(fs::exists(files[1].path));
  EXPECT_TRUE(fs::exists(main_folder() / "C0001_2.MP4"));
  EXPECT_EQ(r.total_bytes, files[0].size + files[1].size);
  EXPECT_EQ(r.bytes_transferred, files[1].size);
  // A failed file has its own event with the counter past it.
  auto events = progress();
  bool seen = false;
  for (auto& e : events)
    if (e["file_index"] == 0 && e["bytes_copied"] == files[0].size) seen = true;
  EXPECT_TRUE(seen);
}

std::error_code code(std::errc e) { return std::make_error_code(e); }

INSTANTIATE_TEST_SUITE_P(
    Faults, CopyWorkerFault,
    ::testing::Values(
        FileFault{"CardChangesBetweenReads", true,
                  [](FakeFileIo& io, const fs::path& source, const IsDest&) {
                    io.read_hook = [source](const fs::path& p, int open, uint64_t offset, std::span<std::byte> d) {
                      if (p == source && open == 2 && offset == 0 && !d.empty()) d[0] ^= std::byte{1};
                      return std::error_code();
                    };
                  },
                  "Kaynak okuma tutarsız (C0001.MP4): iki okuma farklı sonuç verdi ("},
        FileFault{"FirstSourceReadFails", true,
                  [](FakeFileIo& io, const fs::path& source, const IsDest&) {
                    io.read_hook = [source](const fs::path& p, int open, uint64_t, std::span<std::byte>) {
                      return p == source && open == 1 ? code(std::errc::io_error) : std::error_code();
                    };
                  },
                  "Doğrulama okuma hatası (C0001.MP4): "},
        FileFault{"ReadBackCannotOpen", false,
                  [](FakeFileIo& io, const fs::path&, const IsDest& is_dest) {
                    io.open_read_fault = [is_dest](const fs::path& p, ReadCache cache, int) {
                      return is_dest(p) && cache == ReadCache::FromMedium ? code(std::errc::io_error)
                                                                         : std::error_code();
                    };
                  },
                  "Doğrulama okuma hatası (C0001.MP4): "},
        FileFault{"ReadBackDiffers", false,
                  [](FakeFileIo& io, const fs::path&, const IsDest& is_dest) {
                    io.read_hook = [is_dest](const fs::path& p, int, uint64_t offset, std::span<std::byte> d) {
                      if (is_dest(p) && offset >= MiB && !d.empty()) d[d.size() - 1] ^= std::byte{0x80};
                      return std::error_code();
                    };
                  },
                  "Bütünlük doğrulama hatası (C0001.MP4): yazılan "},
        FileFault{"SourceCannotOpen", false,
                  [](FakeFileIo& io, const fs::path& source, const IsDest&) {
                    io.open_read_fault = [source](const fs::path& p, ReadCache, int) {
                      return p == source ? code(std::errc::permission_denied) : std::error_code();
                    };
                  },
                  "Kaynak dosya açılamadı (C0001.MP4): Permission denied (os error 13)"},
        FileFault{"SourceReadFailsMidway", false,
                  [](FakeFileIo& io, const fs::path& source, const IsDest&) {
                    io.read_hook = [source](const fs::path& p, int, uint64_t offset, std::span<std::byte>) {
                      return p == source && offset >= 2 * MiB ? code(std::errc::io_error) : std::error_code();
                    };
                  },
                  "Okuma hatası (C0001.MP4): "},
        FileFault{"ReadOnlyDestination", false,
                  [](FakeFileIo& io, const fs::path&, const IsDest& is_dest) {
                    io.create_fault = [is_dest](const fs::path& p) {
                      return is_dest(p) ? code(std::errc::read_only_file_system) : std::error_code();
                    };
                  },
                  "Hedef dosya oluşturulamadı (C0001.MP4): Read-only file system (os error 30)"},
        FileFault{"DestinationFull", false,
                  [](FakeFileIo& io, const fs::path&, const IsDest& is_dest) {
                    io.write_fault = [is_dest](const fs::path& p, uint64_t offset, size_t) {
                      return is_dest(p) && offset >= 2 * MiB ? code(std::errc::no_space_on_device) : std::error_code();
                    };
                  },
                  "Yazma hatası (C0001.MP4): No space left on device (os error 28)"},
        FileFault{"FlushFails", false,
                  [](FakeFileIo& io, const fs::path&, const IsDest& is_dest) {
                    io.sync_fault = [is_dest](const fs::path& p) {
                      return is_dest(p) ? code(std::errc::io_error) : std::error_code();
                    };
                  },
                  "Disk senkronizasyon hatası (C0001.MP4): "}),
    [](const auto& case_info) { return std::string(case_info.param.title); });

TEST_F(CopyWorker, LengthCheckFailsShortAndLongSources) {
  for (uint64_t listed : {1500u, 500u}) {
    SCOPED_TRACE(listed);
    fs::remove_all(tmp / "dest");
    files.clear();
    shell.clear_emits();
    add("C0001.MP4", 1000, 1);
    files[0].size = listed;
    card_on_another_volume();
    auto r = run(false, false)[0];
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], fmt::format("Dosya doğrulama hatası (C0001.MP4): beklenen {} bayt, yazılan 1000 bayt",
                                       listed));
    EXPECT_FALSE(fs::exists(main_folder() / "C0001.MP4"));
    EXPECT_TRUE(fs::exists(files[0].path));
    EXPECT_EQ(r.total_bytes, listed);
    auto events = progress();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2]["bytes_copied"], listed);  // the failure's event
    if (listed == 500u) {
      // The longer source runs the counter past the total before the check
      // (the pacer may have sent events of the counter before that).
      auto past = std::find_if(events.begin(), events.end(), [](const auto& e) { return e["bytes_copied"] == 1000u; });
      ASSERT_NE(past, events.end());
      EXPECT_GT((*past)["percent"].get<double>(), 100.0);
    }
  }
}

TEST_F(CopyWorker, WriteProtectedCardDuringMoveKeepsEverySourceAndSucceeds) {
  add("C0001.MP4", MiB + 3, 1);
  add("C0002.MP4", 2000, 2);
  write_file(tmp / "card" / "CLIP" / "C0002.XML", "<meta/>");
  fs::path card = tmp / "card";
  card_on_another_volume(std::errc::read_only_file_system);
  io.remove_fault = [card](const fs::path& p) {
    return p.string().starts_with(card.string()) ? std::make_error_code(std::errc::read_only_file_system)
                                                 : std::error_code();
  };
  auto r = run(false, false)[0];
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.total_files, 2u);
  EXPECT_THAT(r.source_retained_files, ElementsAre("C0001.MP4", "C0002.MP4", "C0002.XML"));
  ASSERT_EQ(r.errors.size(), 3u);
  EXPECT_EQ(r.errors[0],
            "Hedefe doğrulanarak yazıldı ama kaynaktan silinemedi (C0001.MP4): Read-only file system (os error 30) — "
            "kart yazma korumalı olabilir");
  EXPECT_EQ(r.errors[2],
            "Sidecar hedefe yazıldı ama kaynaktan silinemedi (C0002.XML): Read-only file system (os error 30)");
  for (auto& f : files) EXPECT_EQ(read_file(main_folder() / f.name), read_file(f.path));
  EXPECT_EQ(read_file(main_folder() / "C0002.XML"), "<meta/>");
}

// A move of many small files between two volumes syncs each destination
// folder once per group of files, and a card's file goes only after a sync of
// its folder that came after its copy got its name. When that sync fails,
// every file of the group stays on the card.
TEST_F(CopyWorker, MovedSourcesGoOnlyAfterTheirFolderWasSynced) {
  for (bool sync_fails : {false, true}) {
    SCOPED_TRACE(sync_fails ? "sync fails" : "sync works");
    fs::remove_all(tmp / "dest");
    fs::remove_all(tmp / "card");
    files.clear();
    const int count = 150;
    for (int i = 0; i < count; ++i) {
      add(fmt::format("C{:04}.MP4", i), 200 + i, static_cast<uint32_t>(i));
      if (i % 3 == 0) write_file(tmp / "card" / "CLIP" / fmt::format("C{:04}.XML", i), fmt::format("<m{}/>", i));
    }
    std::vector<std::string> contents;
    for (auto& f : files) contents.push_back(read_file(f.path));
    card_on_another_volume();
    const fs::path card = tmp / "card";
    std::mutex mutex;
    std::set<std::string> named, durable;  // final names given, and those synced since
    int syncs = 0, early = 0;
    io.rename_fault = [&, card](const fs::path& from, const fs::path& to) {
      if (from.string().starts_with(card.string())) return std::make_error_code(std::errc::cross_device_link);
      std::lock_guard lock(mutex);
      named.insert(to.filename().string());
      return std::error_code();
    };
    io.sync_folder_fault = [&](const fs::path&) {
      std::lock_guard lock(mutex);
      ++syncs;
      if (sync_fails) return std::make_error_code(std::errc::io_error);
      durable.insert(named.begin(), named.end());
      return std::error_code();
    };
    io.remove_fault = [&, card](const fs::path& p) {
      std::lock_guard lock(mutex);
      if (p.string().starts_with(card.string()) && !durable.contains(p.filename().string())) ++early;
      return std::error_code();
    };
    const CopyResult r = run(false, false)[0];
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.total_files, static_cast<uint64_t>(count));
    EXPECT_EQ(early, 0) << "a source was deleted before its folder entry was synced";
    EXPECT_GE(syncs, 1);
    EXPECT_LE(syncs, count / 10);
    expect_no_source_lost(contents, files, main_folder());
    for (auto& f : files) EXPECT_EQ(fs::exists(f.path), sync_fails) << f.name;
    if (sync_fails) {
      EXPECT_EQ(r.source_retained_files.size(), static_cast<size_t>(count + count / 3));
      EXPECT_THAT(r.errors, ::testing::Each(::testing::HasSubstr("hedef klasör diske yazılamadığı için")));
      EXPECT_TRUE(fs::exists(card / "CLIP" / "C0000.XML"));
    } else {
      EXPECT_TRUE(r.errors.empty()) << r.errors.front();
      EXPECT_FALSE(fs::exists(card / "CLIP" / "C0000.XML"));
    }
  }
}

TEST_F(CopyWorker, CancelDuringTheFourthOfTenFiles) {
  for (int i = 1; i <= 10; ++i) add(fmt::format("C{:04}.MP4", i), 2 * MiB + 100, static_cast<uint32_t>(i));
  // A second card's worth, as a second assignment that must never start.
  // Files are copied two at a time, so the cancel comes once the third file
  // stands under its name (bounded: a run that never places it fails).
  fs::path fourth = files[3].path;
  std::atomic<bool> third_placed{false};
  io.rename_fault = [&](const fs::path&, const fs::path& to) {
    if (to.filename() == "C0003.MP4") third_placed = true;
    return std::error_code();
  };
  io.read_hook = [&, fourth](const fs::path& p, int, uint64_t offset, std::span<std::byte>) {
    if (p != fourth || offset != 0) return std::error_code();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!third_placed && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    COPY_CANCELLED = true;
    return std::error_code();
  };
  std::vector<std::string> contents;
  for (auto& f : files) contents.push_back(read_file(f.path));
  auto second = assignment_for(tmp / "dest", 0, 9, "CARD2");
  auto results = run(false, true, {assignment_for(tmp / "dest", 0, 9), second});
  ASSERT_EQ(results.size(), 1u);
  const CopyResult& r = results[0];
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.total_files, 3u);
  EXPECT_EQ(r.failed_files, 7u);
  ASSERT_EQ(r.errors.size(), 7u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(r.errors[i], fmt::format("İptal edildi: C{:04}.MP4", i + 4));
  EXPECT_FALSE(fs::exists(main_folder() / "C0004.MP4"));
  for (int i = 3; i < 10; ++i) EXPECT_TRUE(fs::exists(files[i].path));
  EXPECT_FALSE(fs::exists(tmp / "dest" / "Acme" / "250314 Spring Shoot - CARD2"));
  expect_no_source_lost(contents, files, main_folder());
  EXPECT_EQ(r.total_bytes, 3 * (2 * MiB + 100));
  auto events = progress();
  EXPECT_EQ(events.back()["file_name"], "Tamamlandı");
  EXPECT_EQ(events.back()["done"], true);
  EXPECT_EQ(events.back()["file_index"], 9);
}

TEST_F(CopyWorker, CancelSeenOnlyBySidecarsEndsTheRunAtTheNextAssignment) {
  add("C0001.MP4", 1000, 1);
  add("C0002.MP4", 1000, 2);
  write_file(tmp / "card" / "CLIP" / "C0002M01.XML", "<a/>");
  fs::path sidecar = tmp / "card" / "CLIP" / "C0002M01.XML";
  // Set once both media files are done, as the sidecar is looked at. The two
  // files are in flight together, so the sidecar can be opened while
  // C0001.MP4 is still being copied, and a cancel then ends C0001 instead:
  // the sidecar waits until C0001 is given its final name (its commit).
  std::mutex mutex;
  std::condition_variable first_committed;
  bool first_placed = false;
  bool waited = false;
  io.rename_fault = [&](const fs::path&, const fs::path& to) {
    if (to.filename() == "C0001.MP4") {
      std::lock_guard lock(mutex);
      first_placed = true;
      first_committed.notify_all();
    }
    return std::error_code();
  };
  io.open_read_fault = [&, sidecar](const fs::path& p, ReadCache, int) {
    if (p == sidecar) {
      std::unique_lock lock(mutex);
      // A long while only so that a run that never commits C0001 fails instead of hanging.
      waited = first_committed.wait_for(lock, std::chrono::seconds(60), [&] { return first_placed; });
      COPY_CANCELLED = true;
    }
    return std::error_code();
  };
  auto results = run(true, false, {assignment_for(tmp / "dest", 0, 1), assignment_for(tmp / "dest", 0, 1, "CARD2")});
  EXPECT_TRUE(waited) << "C0001.MP4 was not placed while its neighbour's sidecar waited";
  ASSERT_EQ(results.size(), 2u);
  EXPECT_FALSE(results[0].cancelled);
  EXPECT_TRUE(results[0].success);
  EXPECT_EQ(results[0].total_files, 2u);
  EXPECT_THAT(results[0].errors, ElementsAre("İptal edildi: C0002M01.XML"));
  EXPECT_TRUE(results[0].sidecar_failed.empty());
  EXPECT_EQ(results[0].cancelled_files, 0u);
  EXPECT_TRUE(results[1].cancelled);
  EXPECT_THAT(results[1].errors, ElementsAre("İptal edildi: C0001.MP4", "İptal edildi: C0002.MP4"));
  EXPECT_TRUE(fs::is_directory(tmp / "dest" / "Acme" / "250314 Spring Shoot - CARD2"));
}

// Files the cancel kept from being reached are counted apart from those that
// failed, and a sidecar the cancel stopped is one of them, not a failed
// sidecar. The cancel, set as the second clip's sidecar is opened, stops
// exactly that sidecar and the clips after it, the third clip too while it
// is being copied beside the second.
TEST_F(CopyWorker, CancelledFilesCountApartAndTheirSidecarsDoNotFail) {
  for (int i = 1; i <= 4; ++i) add(fmt::format("C{:04}.MP4", i), 2 * MiB + 10, static_cast<uint32_t>(i));
  const fs::path sidecar = tmp / "card" / "CLIP" / "C0002M01.XML";
  write_file(sidecar, "<meta/>");
  // The first clip fails on its own, before the cancel.
  io.open_read_fault = [&](const fs::path& p, ReadCache, int) {
    if (p == files[0].path) return std::make_error_code(std::errc::io_error);
    if (p == sidecar) COPY_CANCELLED = true;
    return std::error_code();
  };
  // A third clip that has begun its copy holds its first chunk until the
  // cancel came (bounded, so a run that never gets there fails instead).
  io.read_hook = [&](const fs::path& p, int, uint64_t offset, std::span<std::byte>) {
    if (p != files[2].path || offset != 0) return std::error_code();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!COPY_CANCELLED && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::error_code();
  };
  const CopyResult r = run(true, false)[0];
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.total_files, 1u);
  EXPECT_EQ(r.failed_files, 3u) << "the failed clip and the two never reached";
  EXPECT_EQ(r.cancelled_files, 2u);
  EXPECT_TRUE(r.sidecar_failed.empty()) << r.sidecar_failed.front();
  ASSERT_EQ(r.errors.size(), 4u);
  EXPECT_THAT(r.errors[0], ::testing::StartsWith("Kaynak dosya açılamadı (C0001.MP4)"));
  EXPECT_THAT(std::vector<std::string>(r.errors.begin() + 1, r.errors.end()),
              ElementsAre("İptal edildi: C0002M01.XML", "İptal edildi: C0003.MP4", "İptal edildi: C0004.MP4"));
  EXPECT_EQ(read_file(main_folder() / "C0002.MP4"), read_file(files[1].path));

  // The count travels last, after the keys the page has always read.
  Json json = r;
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("success", "total_files", "failed_files", "errors", "total_bytes", "dest_path",
                                "cancelled", "renamed_files", "skipped_files", "source_retained_files",
                                "sidecar_failed", "bytes_transferred", "cancelled_files"));
  EXPECT_EQ(json["cancelled_files"], 2);
}

// Photos of one camera share a prefix ("IMG_1234.JPG", "IMG_1235.JPG") but
// can never take each other's names, so they are copied side by side: the
// first photo's read waits here until a later photo has been written and is
// read back.
TEST_F(CopyWorker, PhotosWhoseNamesCannotMeetAreCopiedTogether) {
  // As a camera numbers them past 999: each could only be a numbered form of "IMG.JPG".
  for (int i = 1234; i <= 1239; ++i) add(fmt::format("IMG_{:04}.JPG", i), 20 * 1024, static_cast<uint32_t>(i));
  std::mutex mutex;
  std::condition_variable later_read_back;
  int read_backs = 0;
  bool overlapped = false;
  const fs::path folder = photo_folder();
  io.open_read_fault = [&](const fs::path& p, ReadCache cache, int) {
    if (cache == ReadCache::FromMedium && p.parent_path() == folder) {
      std::lock_guard lock(mutex);
      ++read_backs;
      later_read_back.notify_all();
    }
    return std::error_code();
  };
  io.read_hook = [&](const fs::path& p, int, uint64_t offset, std::span<std::byte> data) {
    if (p == files[0].path && offset == 0 && !data.empty()) {
      std::unique_lock lock(mutex);
      // Bounded: one photo at a time never gets here, and fails instead of hanging.
      overlapped = later_read_back.wait_for(lock, std::chrono::seconds(10), [&] { return read_backs > 0; });
    }
    return std::error_code();
  };
  const CopyResult r = run(true, false)[0];
  EXPECT_TRUE(overlapped) << "the photos were copied one at a time";
  EXPECT_EQ(r.total_files, 6u);
  for (const MediaFile& file : files) EXPECT_EQ(read_file(folder / file.name), read_file(file.path)) << file.name;
}

// Waits, polling, until `done` holds or `limit` has passed; whether it held.
bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Files larger than one chunk overlap: the first file's read-back from the
// destination waits here until the card's next file has begun to be read,
// for clips with sidecars of their own as for a RAW and its JPEG, which
// share their XMP.
TEST_F(CopyWorker, NextLargeFileIsReadFromTheCardWhileTheOneBeforeIsReadBack) {
  struct Card {
    const char* title;
    std::vector<std::pair<std::string, size_t>> media;
    std::vector<std::string> sidecars;
    bool photo;
  };
  const Card cards[] = {
      {"clips", {{"C0001.MP4", 3 * MiB + 1}, {"C0002.MP4", 2 * MiB + 7}}, {"C0001M01.XML", "C0002M01.XML"}, false},
      {"RAW+JPEG", {{"DSC_0001.NEF", 3 * MiB + 1}, {"DSC_0001.JPG", 2 * MiB + 7}}, {"DSC_0001.XMP"}, true},
  };
  for (const Card& card : cards) {
    SCOPED_TRACE(card.title);
    fs::remove_all(tmp / "dest");
    fs::remove_all(tmp / "card");
    files.clear();
    uint32_t seed = 1;
    for (const auto& [name, size] : card.media) add(name, size, seed++);
    for (const std::string& name : card.sidecars) write_file(tmp / "card" / "CLIP" / name, "<meta " + name + "/>");
    const fs::path folder = card.photo ? photo_folder() : main_folder();
    std::atomic<bool> next_read{false};
    std::atomic<int> held{0}, overlapped{0};
    const fs::path first = files[0].path, second = files[1].path;
    const uint64_t first_size = files[0].size;
    io.read_hook = [&, second](const fs::path& p, int, uint64_t offset, std::span<std::byte>) {
      if (p == second && offset == 0) next_read = true;
      return std::error_code();
    };
    io.open_read_fault = [&, folder, first_size](const fs::path& p, ReadCache cache, int) {
      if (cache == ReadCache::FromMedium && p.parent_path() == folder && is_temporary_name(p.filename().string()) &&
          fs::file_size(p) == first_size) {
        ++held;
        // Bounded: one file at a time never gets the next read here.
        if (wait_until([&] { return next_read.load(); })) ++overlapped;
      }
      return std::error_code();
    };
    const CopyResult r = run(true, false)[0];
    io.read_hook = nullptr;
    io.open_read_fault = nullptr;
    EXPECT_EQ(held.load(), 1);
    EXPECT_EQ(overlapped.load(), 1) << "the next file waited for the read-back of the one before";
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.total_files, 2u);
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    for (const MediaFile& file : files) EXPECT_EQ(read_file(folder / file.name), read_file(file.path)) << file.name;
    for (const std::string& name : card.sidecars)
      EXPECT_EQ(read_file(folder / name), "<meta " + name + "/>") << name;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names.size(), card.media.size() + card.sidecars.size()) << "a sidecar was written twice";
  }
}

// Photo-sized files over one chunk copy eight at a time: the first file's
// read-back waits here until seven more of the card's files have begun to
// be read. The file the run stands at may always copy, so at most eight more
// than it are read before it is committed, never all nine.
TEST_F(CopyWorker, PhotoSizedFilesCopyEightAtATime) {
  for (int pair = 1; pair <= 5; ++pair) {
    add(fmt::format("DSC_{:04}.NEF", pair), 2 * MiB + static_cast<size_t>(pair), static_cast<uint32_t>(2 * pair));
    add(fmt::format("DSC_{:04}.JPG", pair), MiB + 7 * static_cast<size_t>(pair), static_cast<uint32_t>(2 * pair + 1));
  }
  const fs::path folder = photo_folder();
  std::mutex mutex;
  std::set<fs::path> later_sources, started;
  for (size_t i = 1; i < files.size(); ++i) later_sources.insert(files[i].path);
  const uint64_t first_size = files[0].size;
  std::atomic<int> held{0}, overlapped{0};
  size_t started_while_held = 0;
  auto started_count = [&] {
    std::lock_guard lock(mutex);
    return started.size();
  };
  io.read_hook = [&](const fs::path& p, int, uint64_t offset, std::span<std::byte>) {
    if (offset == 0 && later_sources.contains(p)) {
      std::lock_guard lock(mutex);
      started.insert(p);
    }
    return std::error_code();
  };
  io.open_read_fault = [&, folder, first_size](const fs::path& p, ReadCache cache, int) {
    if (cache == ReadCache::FromMedium && p.parent_path() == folder && is_temporary_name(p.filename().string()) &&
        fs::file_size(p) == first_size) {
      ++held;
      // Bounded: with fewer copies at once the seventh never starts here.
      if (wait_until([&] { return started_count() >= 7; })) ++overlapped;
      started_while_held = started_count();
    }
    return std::error_code();
  };
  const CopyResult r = run(true, false)[0];
  EXPECT_EQ(held.load(), 1);
  EXPECT_EQ(overlapped.load(), 1) << "fewer than eight files were copying at once";
  EXPECT_LE(started_while_held, 8u) << "every file of the card was copying at once";
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.total_files, 10u);
  EXPECT_TRUE(r.errors.empty()) << r.errors.front();
  for (const MediaFile& file : files) EXPECT_EQ(read_file(folder / file.name), read_file(file.path)) << file.name;
}

// A re-run over large files that are all there: their skip tests run side by
// side, the first one's read of its copy waiting until the next file's skip
// test has read.
TEST_F(CopyWorker, RerunOverLargeFilesRunsTheirSkipTestsSideBySide) {
  for (int i = 1; i <= 3; ++i) add(fmt::format("C{:04}.MP4", i), 2 * MiB + static_cast<size_t>(i), static_cast<uint32_t>(i));
  ASSERT_TRUE(run(true, false)[0].success);
  const fs::path first_copy = main_folder() / "C0001.MP4";
  const fs::path second = files[1].path;
  std::atomic<bool> next_read{false};
  std::atomic<int> held{0}, overlapped{0};
  io.read_hook = [&, first_copy, second](const fs::path& p, int, uint64_t, std::span<std::byte>) {
    if (p == second) next_read = true;
    if (p == first_copy && held++ == 0 && wait_until([&] { return next_read.load(); })) ++overlapped;
    return std::error_code();
  };
  const CopyResult r = run(true, false)[0];
  EXPECT_EQ(overlapped.load(), 1) << "the skip tests ran one at a time";
  EXPECT_THAT(r.skipped_files, ElementsAre("C0001.MP4", "C0002.MP4", "C0003.MP4"));
  EXPECT_EQ(r.total_files, 0u);
}

// A cancel while a large file is copied beside the current one stops that
// copy too instead of waiting for its end: the current file is kept, the one
// ahead is counted as cancelled and leaves nothing behind.
TEST_F(CopyWorker, CancelStopsALargeFileCopyingAheadOfTheCurrentOne) {
  add("C0001.MP4", 2 * MiB + 1, 1);
  add("C0002.MP4", 16 * MiB, 2);
  const fs::path folder = main_folder();
  const fs::path second = files[1].path;
  const uint64_t first_size = files[0].size;
  std::atomic<bool> second_reading{false}, second_dropped{false};
  std::atomic<int> stopped_ahead{0};
  io.read_hook = [&, second](const fs::path& p, int, uint64_t offset, std::span<std::byte>) {
    if (p == second && offset == 0) {
      second_reading = true;
      wait_until([] { return COPY_CANCELLED.load(); });
    }
    return std::error_code();
  };
  io.remove_fault = [&, folder](const fs::path& p) {
    if (p.parent_path() == folder && is_temporary_name(p.filename().string())) second_dropped = true;
    return std::error_code();
  };
  io.open_read_fault = [&, folder, first_size](const fs::path& p, ReadCache cache, int) {
    if (cache == ReadCache::FromMedium && p.parent_path() == folder && fs::file_size(p) == first_size) {
      // The first file's read-back holds on until the second has begun (it
      // then stands at its first chunk), sets the cancel, and waits for the
      // second to give up; both bounded.
      wait_until([&] { return second_reading.load(); });
      COPY_CANCELLED = true;
      if (wait_until([&] { return second_dropped.load(); })) ++stopped_ahead;
    }
    return std::error_code();
  };
  const CopyResult r = run(true, false)[0];
  EXPECT_EQ(stopped_ahead.load(), 1) << "the copy ahead ran on after the cancel";
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.total_files, 1u);
  EXPECT_EQ(r.cancelled_files, 1u);
  EXPECT_THAT(r.errors, ElementsAre("İptal edildi: C0002.MP4"));
  EXPECT_EQ(read_file(folder / "C0001.MP4"), read_file(files[0].path));
  EXPECT_FALSE(fs::exists(folder / "C0002.MP4"));
  EXPECT_LT(io.bytes_read(second), files[1].size);
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_FALSE(is_temporary_name(entry.path().filename().string())) << entry.path();
}

TEST_F(CopyWorker, SecondOfThreeAssignmentsCancelledGivesTwoResults) {
  add("C0001.MP4", 1000, 1);
  add("C0002.MP4", 1000, 2);
  add("C0003.MP4", 1000, 3);
  fs::path second = files[1].path;
  io.open_read_fault = [second](const fs::path& p, ReadCache, int) {
    if (p == second) COPY_CANCELLED = true;
    return std::error_code();
  };
  auto results = run(true, false,
                     {assignment_for(tmp / "dest", 0, 0), assignment_for(tmp / "dest", 1, 1),
                      assignment_for(tmp / "dest", 2, 2)});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_FALSE(results[0].cancelled);
  EXPECT_TRUE(results[1].cancelled);
  EXPECT_THAT(results[1].errors, ElementsAre("İptal edildi: C0002.MP4"));
}

TEST_F(CopyWorker, FolderFailureFailsOnlyThatAssignmentWithoutEvents) {
  add("IMG_1.JPG", 100, 1);
  add("C0001.MP4", 100, 2);
  fs::create_directories(main_folder());
  write_file(photo_folder(), "a plain file where the folder should be");
  auto results = run(true, false, {assignment_for(tmp / "dest", 0, 1), assignment_for(tmp / "dest", 1, 1, "CARD2")});
  ASSERT_EQ(results.size(), 2u);
  const CopyResult& r = results[0];
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.failed_files, 2u);
  EXPECT_EQ(r.total_bytes, 0u);
  EXPECT_EQ(r.dest_path, main_folder().string());
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_TRUE(r.errors[0].starts_with("Fotoğraf klasörü oluşturulamadı: ")) << r.errors[0];
  EXPECT_TRUE(results[1].success);
  for (auto& e : progress()) EXPECT_EQ(e["assignment_index"], 1);
}

TEST_F(CopyWorker, PhotoOnlyRangeCreatesOnlyThePhotoFolder) {
  add("IMG_1.JPG", 100, 1);
  files[0].kind = "video";  // the name decides, not the listed kind
  auto r = run(true, false)[0];
  EXPECT_EQ(r.dest_path, photo_folder().string());
  EXPECT_TRUE(fs::exists(photo_folder() / "IMG_1.JPG"));
  EXPECT_FALSE(fs::exists(main_folder()));
}

TEST_F(CopyWorker, NameThatLeavesTheFolderIsRefused) {
  add("C0001.MP4", 100, 1);
  files[0].name = "../../escaped.MP4";
  auto r = run(true, false)[0];
  EXPECT_EQ(r.failed_files, 1u);
  EXPECT_FALSE(fs::exists(tmp / "dest" / "escaped.MP4"));
  EXPECT_FALSE(fs::exists(tmp / "escaped.MP4"));
}

TEST_F(CopyWorker, ProgressEventsFollowTheRules) {
  add("A.MP4", 0, 1);
  add("B.MP4", 0, 2);
  auto r = run(true, false)[0];
  auto events = progress();
  ASSERT_FALSE(events.empty());
  for (auto& e : events) EXPECT_EQ(e["percent"].get<double>(), 100.0);  // zero total bytes
  const Json& last = events.back();
  EXPECT_EQ(last.dump(), R"({"assignment_index":0,"file_index":1,"total_files":2,"file_name":"Tamamlandı",)"
                         R"("bytes_copied":0,"total_bytes":0,"percent":100.0,"done":true})");
  EXPECT_TRUE(r.success);
}

TEST_F(CopyWorker, ProgressDuringACopyIsThrottled) {
  add("BIG.MP4", 12 * MiB, 1);
  fs::path source = files[0].path;
  io.read_hook = [source](const fs::path& p, int, uint64_t, std::span<std::byte> d) {
    if (p == source && !d.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(40));
    return std::error_code();
  };
  std::vector<std::chrono::steady_clock::time_point> times;
  std::vector<Json> payloads;
  shell.listen("copy-progress", [&](orv::platform::Shell&, const std::string& text) {
    times.push_back(std::chrono::steady_clock::now());
    payloads.push_back(Json::parse(text));
  });
  run(true, false);
  // Events during the copy come before the counter reaches the file's end;
  // the end-of-copy event (and on a slow machine events during the
  // read-back) carry the whole file, then the final event.
  ASSERT_GE(payloads.size(), 4u);
  size_t during = 0;
  while (during < payloads.size() && payloads[during]["bytes_copied"] < 12 * MiB) ++during;
  EXPECT_GE(during, 2u);
  for (size_t i = 1; i < during; ++i)
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]).count(), 100);
  ASSERT_LT(during + 1, payloads.size());
  EXPECT_EQ(payloads[during]["bytes_copied"], 12 * MiB);
  EXPECT_EQ(payloads[payloads.size() - 2]["bytes_copied"], 12 * MiB);
  EXPECT_EQ(payloads.back()["done"], true);
}

// A long first read of the card, flush or read-back passes no chunk of
// copying, yet progress keeps arriving while it lasts: each hook holds its
// step until an event has come (or gives up after a long while).
TEST_F(CopyWorker, ProgressKeepsComingWhileAFileIsReadFirstFlushedOrReadBack) {
  enum class Step { FirstSourceRead, Flush, ReadBack };
  const std::pair<const char*, Step> steps[] = {
      {"first source read", Step::FirstSourceRead}, {"flush", Step::Flush}, {"read-back", Step::ReadBack}};
  for (auto [title, step] : steps) {
    SCOPED_TRACE(title);
    fs::remove_all(tmp / "dest");
    files.clear();
    io.read_hook = nullptr;
    io.sync_fault = nullptr;
    add("C0001.MP4", 3 * MiB, 1);
    std::mutex mutex;
    std::condition_variable arrived;
    int events = 0;
    auto id = shell.listen("copy-progress", [&](orv::platform::Shell&, const std::string&) {
      std::lock_guard lock(mutex);
      ++events;
      arrived.notify_all();
    });
    int held = 0, answered = 0;
    auto hold_until_an_event = [&] {
      std::unique_lock lock(mutex);
      int before = events;
      ++held;
      if (arrived.wait_for(lock, std::chrono::seconds(30), [&] { return events > before; })) ++answered;
    };
    const fs::path source = files[0].path;
    const fs::path folder = main_folder();
    auto is_copy = [folder](const fs::path& p) {
      return p.parent_path() == folder && is_temporary_name(p.filename().string());
    };
    switch (step) {
      case Step::FirstSourceRead:
        io.read_hook = [&, source](const fs::path& p, int open, uint64_t offset, std::span<std::byte>) {
          if (p == source && open == 1 && offset == MiB) hold_until_an_event();
          return std::error_code();
        };
        break;
      case Step::Flush:
        io.sync_fault = [&, is_copy](const fs::path& p) {
          if (is_copy(p)) hold_until_an_event();
          return std::error_code();
        };
        break;
      case Step::ReadBack:
        io.read_hook = [&, is_copy](const fs::path& p, int, uint64_t offset, std::span<std::byte>) {
          if (is_copy(p) && offset == MiB) hold_until_an_event();
          return std::error_code();
        };
        break;
    }
    const CopyResult r = run(true, step == Step::FirstSourceRead)[0];
    shell.unlisten(id);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(held, 1);
    EXPECT_EQ(answered, 1) << "no progress while the " << title << " lasted";
  }
}

TEST_F(CopyWorker, OneEventPerFailedFileThenTheFinal) {
  for (int i = 1; i <= 10; ++i) add(fmt::format("F{:02}.MP4", i), 100, static_cast<uint32_t>(i));
  fs::path third = files[2].path;
  io.open_read_fault = [third](const fs::path& p, ReadCache, int) {
    return p == third ? std::make_error_code(std::errc::io_error) : std::error_code();
  };
  auto r = run(true, false)[0];
  EXPECT_EQ(r.failed_files, 1u);
  auto events = progress();
  std::set<uint64_t> seen;
  for (size_t i = 0; i + 1 < events.size(); ++i) seen.insert(events[i]["file_index"].get<uint64_t>());
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(events.back()["file_name"], "Tamamlandı");
}

TEST(CopyWorkerHelpers, ValidationMessagesInOrder) {
  CopyAssignment a{"c", "t", "250314", "s", " ", 0, 0};
  EXPECT_EQ(validate_assignment(a, 5, "Atama 1: "), "Atama 1: ana klasör seçili değil");
  a.base_path = " /media";
  EXPECT_EQ(validate_assignment(a, 5, "Atama 1: "), std::nullopt);
  a.start_index = 3;
  a.end_index = 2;
  EXPECT_EQ(validate_assignment(a, 5, "Atama 2: "), "Atama 2: başlangıç indeksi bitiş indeksinden büyük olamaz");
  a.start_index = 0;
  a.end_index = 5;
  EXPECT_EQ(validate_assignment(a, 5, "Atama 2: "), "Atama 2: bitiş indeksi dosya sayısını aşıyor (5 >= 5)");
}

}  // namespace

namespace {

// A move whose sidecar cannot be carried keeps the clip and its sidecars on
// the card and says why; nothing is left only on the card.
struct SidecarTrouble {
  const char* title;
  bool same_volume;
  std::function<void(FakeFileIo&, const fs::path& sidecar)> inject;
  const char* sidecar_message;
};

class MoveWithFailingSidecar : public CopyWorker, public ::testing::WithParamInterface<SidecarTrouble> {};

TEST_P(MoveWithFailingSidecar, KeepsTheClipAndItsSidecarsOnTheCard) {
  const SidecarTrouble& trouble = GetParam();
  add("C0001.MP4", 2 * MiB + 3, 1);
  const fs::path xml = tmp / "card" / "CLIP" / "C0001M01.XML";
  const fs::path thm = tmp / "card" / "CLIP" / "C0001.THM";
  write_file(xml, "<meta>clip one</meta>");
  write_file(thm, pattern(5000, 7));
  if (!trouble.same_volume) card_on_another_volume();
  trouble.inject(io, xml);

  const CopyResult r = run(false, false)[0];
  EXPECT_EQ(r.total_files, 1u);
  // A sidecar the cancel stopped was not reached; the others failed.
  if (std::string_view(trouble.sidecar_message).starts_with("İptal edildi"))
    EXPECT_TRUE(r.sidecar_failed.empty());
  else
    EXPECT_THAT(r.sidecar_failed, ElementsAre("C0001M01.XML"));
  EXPECT_THAT(r.errors, ::testing::Contains(trouble.sidecar_message));
  EXPECT_THAT(r.errors, ::testing::Contains(::testing::HasSubstr("sidecar dosyaları aktarılamadığı için")));
  EXPECT_THAT(r.source_retained_files, ::testing::Contains("C0001.MP4"));
  EXPECT_TRUE(fs::exists(files[0].path)) << "the clip left the card before its sidecars";
  EXPECT_TRUE(fs::exists(xml));
  EXPECT_EQ(read_file(main_folder() / "C0001.MP4"), read_file(files[0].path));
  // The sidecar that could be carried stands at the destination.
  EXPECT_EQ(read_file(main_folder() / "C0001.THM"), pattern(5000, 7));
}

INSTANTIATE_TEST_SUITE_P(
    Sidecars, MoveWithFailingSidecar,
    ::testing::Values(
        SidecarTrouble{"DestinationFull", false,
                       [](FakeFileIo& io, const fs::path&) {
                         io.write_fault = [](const fs::path&, uint64_t, size_t size) {
                           return size == 21 ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
                         };
                       },
                       "Sidecar yazılamadı (C0001M01.XML): No space left on device (os error 28)"},
        SidecarTrouble{"CancelAtTheSidecar", false,
                       [](FakeFileIo& io, const fs::path& xml) {
                         io.open_read_fault = [xml](const fs::path& p, ReadCache, int) {
                           if (p == xml) COPY_CANCELLED = true;
                           return std::error_code();
                         };
                       },
                       "İptal edildi: C0001M01.XML"},
        SidecarTrouble{"SameVolumeSidecarThatCannotMove", true,
                       [](FakeFileIo& io, const fs::path& xml) {
                         io.rename_fault = [xml](const fs::path& from, const fs::path&) {
                           return from == xml ? std::make_error_code(std::errc::permission_denied) : std::error_code();
                         };
                         io.write_fault = [](const fs::path&, uint64_t, size_t size) {
                           return size == 21 ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
                         };
                       },
                       "Sidecar yazılamadı (C0001M01.XML): No space left on device (os error 28)"}),
    [](const auto& case_info) { return std::string(case_info.param.title); });

TEST_F(CopyWorker, ReadBackThatMayComeFromACacheIsNotedAndKeepsTheSource) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "copy" : "move");
    fs::remove_all(tmp / "dest");
    files.clear();
    add("C0001.MP4", 3 * MiB, 1);
    write_file(tmp / "card" / "CLIP" / "C0001.XML", "<x/>");
    card_on_another_volume();
    fs::path dest_root = tmp / "dest";
    // A destination whose caches cannot be dropped, such as a network share.
    io.cache_unreachable = [dest_root](const fs::path& p) { return p.string().starts_with(dest_root.string()); };
    const CopyResult r = run(keep, false)[0];
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.total_files, 1u);
    EXPECT_THAT(r.errors, ::testing::Contains(cache_note("C0001.MP4")));
    EXPECT_THAT(r.errors, ::testing::Contains(cache_note("C0001.XML")));
    EXPECT_TRUE(fs::exists(files[0].path));
    EXPECT_TRUE(fs::exists(tmp / "card" / "CLIP" / "C0001.XML"));
    if (keep) {
      EXPECT_TRUE(r.source_retained_files.empty());
    } else {
      EXPECT_THAT(r.source_retained_files, ElementsAre("C0001.XML", "C0001.MP4"));
    }
    EXPECT_EQ(read_file(main_folder() / "C0001.MP4"), read_file(files[0].path));
  }
}

TEST_F(CopyWorker, FilesGetTheirNameOnlyAfterTheirChecksAndStaleTemporariesGo) {
  add("C0001.MP4", 2 * MiB, 1);
  add("C0002.MP4", 4000, 2);
  const std::string stale = temporary_name();
  write_file(main_folder() / stale, "left by a killed run");
  write_file(main_folder() / "notes.partial", "not ours");
  std::vector<std::string> visible_during_readback;
  fs::path folder = main_folder();
  // The two files are read back side by side; each copy is told by its length.
  std::mutex mutex;
  int read_backs = 0;
  io.open_read_fault = [&, folder](const fs::path& p, ReadCache cache, int) {
    if (cache == ReadCache::FromMedium && p.parent_path() == folder) {
      EXPECT_TRUE(is_temporary_name(p.filename().string())) << p;
      const std::string own = fs::file_size(p) == 2 * MiB ? "C0001.MP4" : "C0002.MP4";
      std::lock_guard lock(mutex);
      ++read_backs;
      if (fs::exists(folder / own)) visible_during_readback.push_back(own);
    }
    return std::error_code();
  };
  const CopyResult r = run(true, true)[0];
  EXPECT_TRUE(r.success);
  EXPECT_EQ(read_backs, 2);
  // Each file appears under its name after its own read-back, not before.
  EXPECT_THAT(visible_during_readback, ::testing::IsEmpty());
  EXPECT_FALSE(fs::exists(main_folder() / stale));
  EXPECT_TRUE(fs::exists(main_folder() / "notes.partial"));
  for (const auto& entry : fs::directory_iterator(main_folder()))
    EXPECT_FALSE(is_temporary_name(entry.path().filename().string())) << entry.path();
}

// Many small files are handled several at a time; results, names and events
// still come in file order, as one file at a time would give them.
TEST_F(CopyWorker, ManySmallFilesKeepFileOrderInResultsAndEvents) {
  const int per_folder = 120;
  for (int folder = 0; folder < 2; ++folder) {
    for (int i = 0; i < per_folder; ++i) {
      fs::path path = tmp / "card" / fmt::format("CLIP{}", folder) / fmt::format("C{:04}.MP4", i);
      // The second folder repeats the first one's names; every tenth file
      // there is the same file as its namesake.
      uint32_t seed = folder == 1 && i % 10 == 0 ? static_cast<uint32_t>(i) : static_cast<uint32_t>(folder * 1000 + i);
      files.push_back(card_file(path, 500 + (i * 97) % 9000, seed));
    }
  }
  const CopyResult r = run(true, true)[0];
  EXPECT_TRUE(r.success) << (r.errors.empty() ? "" : r.errors.front());
  std::vector<std::string> skipped, renamed;
  for (int i = 0; i < per_folder; ++i) (i % 10 == 0 ? skipped : renamed).push_back(fmt::format("C{:04}.MP4", i));
  EXPECT_EQ(r.skipped_files, skipped);
  EXPECT_EQ(r.renamed_files, renamed);
  EXPECT_EQ(r.total_files, static_cast<uint64_t>(2 * per_folder - skipped.size()));
  for (int i = 0; i < per_folder; ++i) {
    EXPECT_EQ(read_file(main_folder() / files[i].name), read_file(files[i].path));
    if (i % 10 != 0) {
      EXPECT_EQ(read_file(main_folder() / fmt::format("C{:04}_2.MP4", i)), read_file(files[per_folder + i].path));
    }
  }
  auto events = progress();
  ASSERT_FALSE(events.empty());
  uint64_t last_index = 0, last_bytes = 0;
  std::set<uint64_t> seen;
  for (size_t e = 0; e + 1 < events.size(); ++e) {
    uint64_t index = events[e]["file_index"].get<uint64_t>();
    EXPECT_GE(index, last_index) << "event " << e << " out of file order";
    EXPECT_GE(events[e]["bytes_copied"].get<uint64_t>(), last_bytes);
    last_index = index;
    last_bytes = events[e]["bytes_copied"].get<uint64_t>();
    seen.insert(index);
  }
  EXPECT_EQ(seen.size(), files.size());
  EXPECT_EQ(events.back()["bytes_copied"], r.total_bytes);
}

// Skip tests run far ahead of the copies, so a card that is half there mixes
// the two all along the window.
TEST_F(CopyWorker, RerunOverAHalfCompleteDestinationSkipsAndCopiesInFileOrder) {
  const int count = 600;
  for (int i = 0; i < count; ++i)
    add(fmt::format("C{:04}.MP4", i), 300 + (i * 131) % 5000, static_cast<uint32_t>(i + 1));
  std::vector<std::string> present;
  for (int i = 0; i < count; i += 2) {
    write_file(main_folder() / files[i].name, read_file(files[i].path));
    present.push_back(files[i].name);
  }
  const CopyResult r = run(true, false)[0];
  EXPECT_TRUE(r.success) << (r.errors.empty() ? "" : r.errors.front());
  EXPECT_EQ(r.skipped_files, present);
  EXPECT_TRUE(r.renamed_files.empty());
  EXPECT_EQ(r.total_files, static_cast<uint64_t>(count / 2));
  for (const MediaFile& f : files) EXPECT_EQ(read_file(main_folder() / f.name), read_file(f.path)) << f.name;
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(main_folder())) {
    EXPECT_FALSE(is_temporary_name(entry.path().filename().string())) << entry.path();
    ++entries;
  }
  EXPECT_EQ(entries, files.size());
  // At least one event per file (skipped, or at the end of its copy), in
  // file order, then the final one.
  auto events = progress();
  ASSERT_GT(events.size(), files.size());
  uint64_t last_index = 0;
  std::set<uint64_t> seen;
  for (size_t e = 0; e + 1 < events.size(); ++e) {
    uint64_t index = events[e]["file_index"].get<uint64_t>();
    EXPECT_GE(index, last_index) << "event " << e << " out of file order";
    last_index = index;
    seen.insert(index);
  }
  EXPECT_EQ(seen.size(), files.size());
  EXPECT_EQ(events.back()["done"], true);
}

// A cancel drops the files in flight: those that were still waiting to copy
// are not written first.
TEST_F(CopyWorker, CancelWhileManyFilesWaitToCopyWritesNoMoreOfThem) {
  const int count = 800;
  for (int i = 0; i < count; ++i) add(fmt::format("C{:04}.MP4", i), 1000 + i, static_cast<uint32_t>(i + 1));
  // The first file's copy stands still until many files behind it have
  // started theirs; then the cancel comes.
  fs::path first = files[0].path;
  io.read_hook = [&, first](const fs::path& p, int, uint64_t offset, std::span<std::byte>) {
    if (p != first || offset != 0) return std::error_code();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (io.created().size() < 100 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    COPY_CANCELLED = true;
    return std::error_code();
  };
  const CopyResult r = run(true, false)[0];
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.failed_files, static_cast<uint64_t>(count));
  EXPECT_EQ(r.total_files, 0u);
  EXPECT_GE(io.created().size(), 100u);
  EXPECT_LT(io.created().size(), files.size() / 4) << "files behind the cancelled one went on being copied";
  EXPECT_TRUE(fs::is_empty(main_folder()));
  for (const MediaFile& f : files) EXPECT_TRUE(fs::exists(f.path));
}

}  // namespace
