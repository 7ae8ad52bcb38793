/*
 * Wraps the native file layer so tests can inject faults and inspect what happened. Opens for
 * reading, creates, removes, renames and folder syncs first ask their optional hook, and return
 * its error without touching the disk when one is given. Otherwise they delegate to
 * native_file_io() and note counts and lists under the mutex. Opened files are wrapped in local
 * classes that keep a byte offset, consult the read or write hook on each chunk, and report bytes
 * read and writeback points back to the FakeFileIo that made them.
 */
#include "platform/fake/fake_file_io.hpp"

namespace orv::platform {

namespace {

// Reads go to the real file first, so the hook sees, and may rewrite, bytes that really came from
// disk; offset_ tells the hook where each chunk starts.
class FakeInputFile : public InputFile {
 public:
  FakeInputFile(FakeFileIo& io, std::filesystem::path path, int open_number,
                std::unique_ptr<InputFile> real, bool from_medium)
      : io_(io), path_(std::move(path)), open_number_(open_number), real_(std::move(real)),
        from_medium_(from_medium) {}

  IoResult<size_t> read(std::span<std::byte> buffer) override {
    auto n = real_->read(buffer);
    if (!n) return n;
    if (io_.read_hook) {
      // Only the bytes actually read are handed to the hook, not the whole buffer; a hook error
      // fails the read and leaves offset_ and the byte count unchanged.
      if (auto error = io_.read_hook(path_, open_number_, offset_, buffer.first(*n)))
        return std::unexpected(error);
    }
    offset_ += *n;
    io_.note_read(path_, *n);
    return n;
  }
  IoResult<uint64_t> length() override { return real_->length(); }
  std::error_code seek(uint64_t offset) override {
    auto error = real_->seek(offset);
    // Only a successful seek moves offset_, which keeps later hook offsets in line with the real
    // position.
    if (!error) offset_ = offset;
    return error;
  }
  IoResult<FileIdentity> identity() override { return real_->identity(); }
  // Counts as read from the medium only when both the open decided so and the real file agrees.
  bool reads_from_medium() const override { return from_medium_ && real_->reads_from_medium(); }

 private:
  FakeFileIo& io_;
  std::filesystem::path path_;
  int open_number_;
  std::unique_ptr<InputFile> real_;
  bool from_medium_;
  uint64_t offset_ = 0;
};

class FakeOutputFile : public OutputFile {
 public:
  FakeOutputFile(FakeFileIo& io, std::filesystem::path path, std::unique_ptr<OutputFile> real)
      : io_(io), path_(std::move(path)), real_(std::move(real)) {}

  std::error_code write_all(std::span<const std::byte> data) override {
    if (io_.write_fault) {
      // The fault is asked before any byte reaches the real file, so an injected error leaves the
      // file untouched; for example, two 4096-byte writes are asked about at offsets 0 and 4096.
      if (auto error = io_.write_fault(path_, offset_, data.size())) return error;
    }
    auto error = real_->write_all(data);
    if (!error) offset_ += data.size();
    return error;
  }
  void start_writeback() override {
    // Records how many bytes had been written when writeback started, then passes the call on.
    io_.note_writeback(path_, offset_);
    real_->start_writeback();
  }
  std::error_code sync() override {
    if (io_.sync_fault) {
      if (auto error = io_.sync_fault(path_)) return error;
    }
    return real_->sync();
  }

 private:
  FakeFileIo& io_;
  std::filesystem::path path_;
  std::unique_ptr<OutputFile> real_;
  uint64_t offset_ = 0;
};

}  // namespace

IoResult<std::unique_ptr<InputFile>> FakeFileIo::open_read(const Path& path, ReadCache cache, ReadPattern pattern) {
  int number = 0;
  {
    std::lock_guard lock(mutex_);
    // The open is counted and its cache and pattern noted before the fault hook runs, so failed
    // opens count too and the first attempt on a path gets number 1. The lock is released before
    // the hook, so the hook may call the inspection methods without deadlocking.
    number = ++opens_[path];
    caches_[path].push_back(cache);
    patterns_[path].push_back(pattern);
  }
  if (open_read_fault) {
    if (auto error = open_read_fault(path, cache, number)) return std::unexpected(error);
  }
  auto real = native_file_io().open_read(path, cache, pattern);
  if (!real) return std::unexpected(real.error());
  // ReadCache::Normal always counts as from the medium; any other mode counts as not from the
  // medium only when cache_unreachable is set and says so for this path.
  bool from_medium = cache == ReadCache::Normal || !cache_unreachable || !cache_unreachable(path);
  return std::make_unique<FakeInputFile>(*this, path, number, std::move(*real), from_medium);
}

IoResult<std::unique_ptr<InputFile>> FakeFileIo::open_regular_read(const Path& path) {
  // Not wrapped, counted or hooked, so these opens show in neither opens nor bytes_read.
  return native_file_io().open_regular_read(path);
}

IoResult<FileFacts> FakeFileIo::file_facts(const Path& path) { return native_file_io().file_facts(path); }

IoResult<FileIdentity> FakeFileIo::file_identity(const Path& path) { return native_file_io().file_identity(path); }

IoResult<std::unique_ptr<OutputFile>> FakeFileIo::create(const Path& path) {
  if (create_fault) {
    if (auto error = create_fault(path)) return std::unexpected(error);
  }
  auto real = native_file_io().create(path);
  if (!real) return std::unexpected(real.error());
  {
    std::lock_guard lock(mutex_);
    // Only creates that reached the disk are listed; a faulted or failed create leaves created()
    // unchanged.
    created_.push_back(path);
  }
  return std::make_unique<FakeOutputFile>(*this, path, std::move(*real));
}

std::error_code FakeFileIo::remove_file(const Path& path) {
  if (remove_fault) {
    if (auto error = remove_fault(path)) return error;
  }
  auto error = native_file_io().remove_file(path);
  // Listed only when the real remove succeeded.
  if (!error) {
    std::lock_guard lock(mutex_);
    removed_.push_back(path);
  }
  return error;
}

std::error_code FakeFileIo::rename_no_replace(const Path& from, const Path& to) {
  if (rename_fault) {
    if (auto error = rename_fault(from, to)) return error;
  }
  auto error = native_file_io().rename_no_replace(from, to);
  // Listed only when the real rename succeeded, as a from and to pair.
  if (!error) {
    std::lock_guard lock(mutex_);
    renamed_.emplace_back(from, to);
  }
  return error;
}

std::error_code FakeFileIo::sync_folder(const Path& folder) {
  if (sync_folder_fault) {
    if (auto error = sync_folder_fault(folder)) return error;
  }
  return native_file_io().sync_folder(folder);
}

bool FakeFileIo::same_volume(const Path& a, const Path& b) {
  // When set, the hook fully replaces the native check.
  if (same_volume_answer) return same_volume_answer(a, b);
  return native_file_io().same_volume(a, b);
}

std::string FakeFileIo::filesystem_type(const Path& folder) {
  if (filesystem_type_answer) return filesystem_type_answer(folder);
  return native_file_io().filesystem_type(folder);
}

bool FakeFileIo::hidden_or_system(const std::filesystem::directory_entry& entry) {
  // Answers only from the hidden set the test filled; the entry's real attributes are not read.
  return hidden.contains(entry.path());
}

int FakeFileIo::opens(const Path& path) const {
  std::lock_guard lock(mutex_);
  auto it = opens_.find(path);
  // A path that was never opened answers 0 and adds no map entry.
  return it == opens_.end() ? 0 : it->second;
}

std::vector<ReadCache> FakeFileIo::open_caches(const Path& path) const {
  std::lock_guard lock(mutex_);
  auto it = caches_.find(path);
  return it == caches_.end() ? std::vector<ReadCache>{} : it->second;
}

std::vector<ReadPattern> FakeFileIo::open_patterns(const Path& path) const {
  std::lock_guard lock(mutex_);
  auto it = patterns_.find(path);
  return it == patterns_.end() ? std::vector<ReadPattern>{} : it->second;
}

uint64_t FakeFileIo::bytes_read(const Path& path) const {
  std::lock_guard lock(mutex_);
  auto it = bytes_read_.find(path);
  return it == bytes_read_.end() ? 0 : it->second;
}

std::vector<FakeFileIo::Path> FakeFileIo::created() const {
  std::lock_guard lock(mutex_);
  return created_;
}

std::vector<FakeFileIo::Path> FakeFileIo::removed() const {
  std::lock_guard lock(mutex_);
  return removed_;
}

std::vector<std::pair<FakeFileIo::Path, FakeFileIo::Path>> FakeFileIo::renamed() const {
  std::lock_guard lock(mutex_);
  return renamed_;
}

void FakeFileIo::note_read(const Path& path, size_t bytes) {
  std::lock_guard lock(mutex_);
  // Adds up over every open of the path; for example, two full reads of a 10-byte file give 20.
  bytes_read_[path] += bytes;
}

void FakeFileIo::note_writeback(const Path& path, uint64_t written) {
  std::lock_guard lock(mutex_);
  writebacks_[path].push_back(written);
}

std::vector<uint64_t> FakeFileIo::writebacks(const Path& path) const {
  std::lock_guard lock(mutex_);
  auto found = writebacks_.find(path);
  return found == writebacks_.end() ? std::vector<uint64_t>{} : found->second;
}

}  // namespace orv::platform
