// A file layer for tests: real files underneath (native_file_io), with hooks
// that inject the faults root cannot produce through permission bits (a
// write-protected card, a full or read-only destination, a failing read-back,
// a card that returns different bytes on a second read) and a record of what
// was opened, created, removed and renamed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_io.hpp"

namespace orv::platform {

class FakeFileIo : public FileIo {
 public:
  using Path = std::filesystem::path;

  // Each hook answers the error to inject, or an empty code to go ahead.
  // `open_number` counts the opens for reading of that path, from 1.
  std::function<std::error_code(const Path&, ReadCache, int open_number)> open_read_fault;
  std::function<std::error_code(const Path&)> create_fault;
  std::function<std::error_code(const Path&)> remove_fault;
  std::function<std::error_code(const Path&, const Path&)> rename_fault;
  std::function<std::error_code(const Path&)> sync_fault;
  // Before a chunk is written at `offset`.
  std::function<std::error_code(const Path&, uint64_t offset, size_t size)> write_fault;
  // After a chunk was read at `offset`: may change the bytes or fail the read.
  std::function<std::error_code(const Path&, int open_number, uint64_t offset, std::span<std::byte> data)>
      read_hook;
  // Paths whose reads from the medium cannot be made sure (a network share).
  std::function<bool(const Path&)> cache_unreachable;
  // Called before a folder is synced; answers the error to inject.
  std::function<std::error_code(const Path&)> sync_folder_fault;
  // Overrides the real answer of same_volume when set.
  std::function<bool(const Path&, const Path&)> same_volume_answer;
  // Overrides the real answer of filesystem_type when set.
  std::function<std::string(const Path&)> filesystem_type_answer;
  std::set<Path> hidden;

  IoResult<std::unique_ptr<InputFile>> open_read(const Path& path, ReadCache cache,
                                                 ReadPattern pattern = ReadPattern::Sequential) override;
  IoResult<std::unique_ptr<InputFile>> open_regular_read(const Path& path) override;
  IoResult<FileFacts> file_facts(const Path& path) override;
  IoResult<FileIdentity> file_identity(const Path& path) override;
  IoResult<std::unique_ptr<OutputFile>> create(const Path& path) override;
  std::error_code remove_file(const Path& path) override;
  std::error_code rename_no_replace(const Path& from, const Path& to) override;
  std::error_code sync_folder(const Path& folder) override;
  bool same_volume(const Path& a, const Path& b) override;
  bool hidden_or_system(const std::filesystem::directory_entry& entry) override;
  std::string filesystem_type(const Path& folder) override;

  // ---- what happened ----
  int opens(const Path& path) const;
  std::vector<ReadCache> open_caches(const Path& path) const;
  std::vector<ReadPattern> open_patterns(const Path& path) const;
  uint64_t bytes_read(const Path& path) const;
  std::vector<Path> created() const;
  std::vector<Path> removed() const;
  std::vector<std::pair<Path, Path>> renamed() const;
  // The lengths written when each writeback of the file was started.
  std::vector<uint64_t> writebacks(const Path& path) const;
  // Reads, writes and syncs are reported by the files themselves.
  void note_read(const Path& path, size_t bytes);
  void note_writeback(const Path& path, uint64_t written);

 private:
  mutable std::mutex mutex_;
  std::map<Path, int> opens_;
  std::map<Path, std::vector<ReadCache>> caches_;
  std::map<Path, std::vector<ReadPattern>> patterns_;
  std::map<Path, uint64_t> bytes_read_;
  std::map<Path, std::vector<uint64_t>> writebacks_;
  std::vector<Path> created_;
  std::vector<Path> removed_;
  std::vector<std::pair<Path, Path>> renamed_;
};

}  // namespace orv::platform
