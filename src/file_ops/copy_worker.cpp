#include "file_ops/copy_worker.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <system_error>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "file_ops/copy_flags.hpp"
#include "file_ops/copy_progress.hpp"
#include "file_ops/dest_folders.hpp"
#include "file_ops/dest_names.hpp"
#include "file_ops/destination_limits.hpp"
#include "file_ops/partial_files.hpp"
#include "file_ops/sidecars.hpp"
#include "file_ops/text.hpp"
#include "file_ops/verified_copy.hpp"
#include "base/ascii.hpp"

namespace orv::file_ops {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A listed name must stay one entry inside the destination folder.
bool is_plain_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Without a separator or a drive's colon a name is one entry; only the
  // others need the path's own reading.
  if (name.find_first_of(fs::path::preferred_separator == '\\' ? "/\\:" : "/") == std::string::npos) return true;
  fs::path path(name);
  return path == path.filename() && !path.has_root_path();
}

// The bytes free for the process on the volume of `folder`; 0 when unknown.
uint64_t available_bytes(const fs::path& folder) {
  std::error_code error;
  fs::space_info space = fs::space(platform::system_path(folder), error);
  return error ? 0 : space.available;
}

uint64_t reported_length(const fs::path& path) {
  std::error_code error;
  uint64_t length = fs::file_size(platform::system_path(path), error);
  return error ? 0 : length;
}

// Files are copied several at a time, each on its own thread from its skip
// test to its read-back, while this thread commits them in file order: the
// final name, the progress event, the sidecars, the source's deletion, the
// result lists. Overlapping their flushes and reads keeps the disks busy
// where one file at a time would leave each waiting for the other.
//
// The threads spend most of their time waiting for their flush: a journaling
// filesystem writes the flushes that are waiting together in one commit, so
// the more of them wait at once, the fewer commits a card of small files
// costs (on two ext4 loop disks, 5,000 files took 10.6 s with 8 threads,
// 6.4 s with 32 and 4.2 s with 64; more gained nothing).
//
// A skip test holds nothing but its slot, so skip tests run up to
// MAX_FILES_IN_FLIGHT files ahead of the commits: a slow read at the head
// would otherwise stop the window while the threads stand idle. Copies, whose
// temporary files wait for their commit, stay at MAX_COPIES_IN_FLIGHT (on two
// ext4 loop disks, a re-run over a complete card of 20,000 files took
// 0.86-1.0 s with 128 files in flight and 0.68-0.91 s with 1,024).
//
// A file larger than one chunk streams its bytes through the page cache, so
// few of them copy at once: while one is flushed, has its cached pages
// dropped and is read back from the destination, the next is read from the
// card and written (on two ext4 loop disks the card otherwise stood idle for
// about a third of a clip card's copy). The file the run stands at may
// always copy, so at most one more than this are copying.
//
// Files of a photo's size (up to MID_FILE_SIZE) copy more at a time: each
// one's flush is short beside the commit of the journal that carries it, so
// the more flushes wait together, the fewer commits a card of RAWs and JPEGs
// costs (on two ext4 loop disks, half a photo card of 20-40 MiB RAWs and
// 5-12 MiB JPEGs took 3.05-3.08 s two at a time, 2.72-3.32 s four and
// 2.43-2.45 s eight). Their count bounds the page cache they hold at
// MAX_MID_COPIES_IN_FLIGHT times MID_FILE_SIZE, less than two clips'.
//
// Copies that share a nearly full destination would take its last space from
// each other, and a file that fits alone might then fail beside another: a
// large file copies ahead of the run only while the destination has room for
// it and for every large copy in flight, with ROOM_MARGIN to spare, and
// otherwise waits for its turn.
constexpr size_t MAX_FILES_IN_FLIGHT = 1024;
constexpr size_t MAX_COPIES_IN_FLIGHT = 128;
constexpr size_t MAX_LARGE_COPIES_IN_FLIGHT = 2;
constexpr uint64_t MID_FILE_SIZE = 64 * COPY_CHUNK;
constexpr size_t MAX_MID_COPIES_IN_FLIGHT = 8;
constexpr uint64_t ROOM_MARGIN = 16 * COPY_CHUNK;
constexpr unsigned COPY_THREADS = 64;
// Moved files whose sources wait for one sync of their destination folder.
constexpr size_t MOVES_PER_FOLDER_SYNC = 64;

// How many large copies may be in flight for a file of `size` to join them.
size_t large_copies_allowed(uint64_t size) {
  return size <= MID_FILE_SIZE ? MAX_MID_COPIES_IN_FLIGHT : MAX_LARGE_COPIES_IN_FLIGHT;
}

// The per-file work of one assignment's small files.
class CopyThreads {
 public:
  explicit CopyThreads(unsigned count) {
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { serve(); });
  }
  ~CopyThreads() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    threads_.clear();
  }
  CopyThreads(const CopyThreads&) = delete;
  CopyThreads& operator=(const CopyThreads&) = delete;

  void post(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    }
    wake_.notify_one();
  }

 private:
  void serve() {
    for (;;) {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      auto work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

// What the work of one file found, for its commit.
struct FileWork {
  enum class Outcome { Skipped, Renameable, Written, Failed };
  Outcome outcome = Outcome::Failed;
  // One of the assignment's two folders, which outlive every file's work.
  const fs::path* folder = nullptr;
  fs::path dest;       // the name chosen; empty until chosen
  fs::path temporary;  // Written: the verified copy under its temporary name
  platform::FileIdentity source_identity;  // Written: the source as it was read
  std::string message;
  // A verification read may have come from a cache instead of the medium.
  bool cache_note = false;
  // The file holds one of the copies in flight (its own or a sidecar's)
  // until its commit, and for a large copy one of the large ones as well.
  bool copy_slot = false;
  bool large_copy_slot = false;
  // The copy ran to its end; its end-of-copy event is still due.
  bool copied = false;
  // Every sidecar that belongs to the file, found once in the index.
  std::vector<fs::path> sidecar_paths;
  // The sidecars claimed for this file, made ready with `sidecars_keep` as
  // their keep-sources switch.
  std::vector<fs::path> claimed;
  std::vector<PreparedSidecar> sidecars;
  bool sidecars_keep = true;
};

// The names a file may take in its folder are its own and the numbered
// forms "{stem}_{n}{ext}" with n = 2, 3, ... in plain decimal. Two files can
// meet on a name only when one's name is the other's, or is a numbered form
// of it: "C0001_2.MP4" and "C0001.MP4" may, "IMG_1234.JPG" and
// "IMG_1235.JPG" never do (each could only be a numbered form of
// "IMG.JPG"). A file's `name` key is its name; its `base` key, when its
// stem ends in such a number, the name it would be numbered from. Letter
// case is ignored, as on the cards' filesystems. `folder` tells apart the
// assignment's two destination folders, whose paths always differ.
//
// A sidecar that several files match (a RAW and its JPEG share their XMP) is
// written in flight only by the file that claimed it; the others look at it
// in their commit alone, when every file before them was committed. So a
// file that holds the sidecar without claiming it meets no earlier holder of
// that very sidecar, while a claim meets every holder, an earlier one
// included, since that one may still write it at its commit.
struct SidecarHold {
  std::string path;  // on the card; empty for a media file's own name
  bool claims = false;
  bool operator==(const SidecarHold&) const = default;
  auto operator<=>(const SidecarHold&) const = default;
};

struct NameKeys {
  std::string name;
  std::string base;  // empty when the stem ends in no such number
  SidecarHold hold;
};

NameKeys name_keys(char folder, const std::string& file_name, SidecarHold hold = {}) {
  auto [stem, extension_part] = split_name(file_name);
  const std::string extension = '\0' + lower_ascii(extension_part);
  const std::string lower = lower_ascii(stem);
  NameKeys keys{folder + lower + extension, {}, std::move(hold)};
  size_t underscore = lower.rfind('_');
  if (underscore != std::string::npos && underscore + 1 < lower.size() &&
      lower.find_first_not_of("0123456789", underscore + 1) == std::string::npos && lower[underscore + 1] != '0' &&
      lower.substr(underscore + 1) != "1")
    keys.base = folder + lower.substr(0, underscore) + extension;
  return keys;
}

// The names of the files in flight, as name and base keys.
class NamesInFlight {
 public:
  // Whether a file of these keys could meet one in flight on a name: the
  // same name, or one's name the other's base.
  bool could_meet(const std::vector<NameKeys>& keys) const {
    return std::ranges::any_of(keys, [&](const NameKeys& k) {
      return same_name_elsewhere(k) || bases_.contains(k.name) || (!k.base.empty() && names_.contains(k.base));
    });
  }
  void add(const std::vector<NameKeys>& keys) {
    for (const NameKeys& k : keys) {
      names_[k.name].insert(k.hold);
      if (!k.base.empty()) bases_.insert(k.base);
    }
  }
  void remove(const std::vector<NameKeys>& keys) {
    for (const NameKeys& k : keys) {
      auto holders = names_.find(k.name);
      holders->second.erase(holders->second.find(k.hold));
      if (holders->second.empty()) names_.erase(holders);
      if (!k.base.empty()) bases_.erase(bases_.find(k.base));
    }
  }

 private:
  // The name is held in flight by another than an earlier holder of the same
  // sidecar that `k` does not claim.
  bool same_name_elsewhere(const NameKeys& k) const {
    auto holders = names_.find(k.name);
    if (holders == names_.end()) return false;
    if (k.hold.path.empty() || k.hold.claims) return true;
    return std::ranges::any_of(holders->second, [&](const SidecarHold& held) { return held.path != k.hold.path; });
  }

  // Per name: who holds it.
  std::map<std::string, std::multiset<SidecarHold>> names_;
  std::multiset<std::string> bases_;
};

// One assignment's working state.
class AssignmentRun {
 public:
  AssignmentRun(platform::Shell& shell, platform::FileIo& io, uint64_t assignment_index,
                std::vector<MediaFile> range, AssignmentFolders folders, bool keep_source, bool verify_source)
      : shell_(shell),
        io_(io),
        assignment_index_(assignment_index),
        range_(std::move(range)),
        folders_(std::move(folders)),
        keep_source_(keep_source),
        verify_source_(verify_source) {
    for (const MediaFile& file : range_) total_bytes_ += file.size;
    result_.dest_path = folders_.dest_path;
    // The card's sidecars and the destination's leftovers lie in two trees:
    // both listings run at once, each waiting on its own medium.
    std::jthread destination_side;
    try {
      destination_side = std::jthread([this] { prepare_destination(); });
    } catch (const std::system_error&) {
      prepare_destination();
    }
    index_ = build_sidecar_index(range_, io_);
  }

  CopyResult run() {
    progress_timer_ = Clock::now();
    {
      std::jthread pacer([this](std::stop_token stop) { pace(stop); });
      file_loop();
    }
    delete_moved_sources();
    emit_copy_progress(shell_, final_progress(assignment_index_, range_.size(), committed_bytes_, total_bytes_));
    result_.failed_files = failed_count_;
    result_.success = failed_count_ == 0 && !result_.cancelled;
    result_.total_bytes = committed_bytes_;
    return std::move(result_);
  }

 private:
  // Before any file is written: the leftovers of an interrupted run go, and
  // the limits of each destination's file system are known.
  void prepare_destination() {
    bool any_photo = false, any_other = false;
    for (bool photo : folders_.is_photo) (photo ? any_photo : any_other) = true;
    if (any_other) {
      remove_stale_temporaries(io_, folders_.main_folder);
      main_limits_ = destination_limits(io_.filesystem_type(main_path_));
    }
    if (any_photo) {
      remove_stale_temporaries(io_, folders_.photo_folder);
      photo_limits_ = destination_limits(io_.filesystem_type(photo_path_));
    }
  }

  struct Slot {
    size_t k = 0;
    std::shared_ptr<FileWork> work;
    bool finished = false;  // guarded by slots_mutex_
    // The name keys of the file and of its sidecars in the destination.
    std::vector<NameKeys> names;
  };

  void file_loop() {
    std::deque<std::shared_ptr<Slot>> in_flight;
    NamesInFlight names_in_flight;
    size_t next = 0;
    bool cancel_seen = false;
    for (;;) {
      while (!cancel_seen && next < range_.size() && in_flight.size() < MAX_FILES_IN_FLIGHT) {
        if (copy_cancelled()) {
          cancel_seen = true;
          break;
        }
        const MediaFile& file = range_[next];
        // Two files that compete for one destination name are never in
        // flight together: a skip test or a free name seen by one must not
        // change under it through the other.
        auto [source_folder, source_name] = source_paths_.split(file.path);
        std::vector<fs::path> sidecar_paths = sidecars_of_media(index_, source_folder, source_name);
        // A sidecar that several files match is made ready by the first of
        // them; a later one handles it in its own turn if it is still due.
        std::vector<fs::path> to_claim;
        for (const fs::path& sidecar : sidecar_paths) {
          const std::string key = sidecar.string();
          if (!handled_sidecars_.contains(key) && !claimed_.contains(key)) to_claim.push_back(sidecar);
        }
        const char folder_tag = folders_.is_photo[next] ? 'P' : 'M';
        std::vector<NameKeys> file_names{name_keys(folder_tag, file.name)};
        for (const fs::path& sidecar : sidecar_paths) {
          const bool claims = std::ranges::find(to_claim, sidecar) != to_claim.end();
          file_names.push_back(name_keys(folder_tag, sidecar.filename().string(),
                                         SidecarHold{sidecar.string(), claims}));
        }
        if (names_in_flight.could_meet(file_names)) break;
        auto slot = std::make_shared<Slot>();
        slot->k = next;
        slot->work = std::make_shared<FileWork>();
        for (fs::path& sidecar : to_claim) claimed_.insert(sidecar.string());
        slot->work->claimed = std::move(to_claim);
        slot->work->sidecar_paths = std::move(sidecar_paths);
        names_in_flight.add(file_names);
        slot->names = std::move(file_names);
        in_flight.push_back(slot);
        ++next;
        if (!is_plain_file_name(file.name)) {
          slot->work->folder = &folder_of(slot->k);
          slot->work->message = fmt::format(fmt::runtime(MEDIA_COPY_MESSAGES.create_failed), file.name,
                                            os_error_text(std::make_error_code(std::errc::invalid_argument)));
          slot->finished = true;
        } else {
          if (!threads_) threads_ = std::make_unique<CopyThreads>(COPY_THREADS);
          threads_->post([this, slot] {
            work_file(slot->k, *slot->work);
            finish(*slot);
          });
        }
      }
      if (in_flight.empty()) {
        if (next < range_.size()) cancel_from(next);
        return;
      }
      std::shared_ptr<Slot> slot = in_flight.front();
      wait_for(*slot);
      in_flight.pop_front();
      names_in_flight.remove(slot->names);
      bool go_on = commit(slot->k, *slot->work);
      for (const fs::path& sidecar : slot->work->claimed) claimed_.erase(sidecar.string());
      {
        std::lock_guard lock(emit_mutex_);
        committed_bytes_ += counted_[slot->k].load();
        head_.store(slot->k + 1);
      }
      // The next file, now the run's head, may be waiting for a copy slot.
      return_copy_slot(slot->k, *slot->work);
      if (!go_on) {
        discard(in_flight);
        return;
      }
      // A large file's source goes soon after its copy, not with the batch.
      if (range_[slot->k].size > COPY_CHUNK) delete_moved_sources();
    }
  }

  // Wakes the run only when it waits for this very file: files finish out of
  // order by the dozen while it waits for the one at its head.
  void finish(Slot& slot) {
    bool awaited = false;
    {
      std::lock_guard lock(slots_mutex_);
      slot.finished = true;
      awaited = awaited_ == slot.k;
    }
    if (awaited) slot_done_.notify_one();
  }

  void wait_for(Slot& slot) {
    std::unique_lock lock(slots_mutex_);
    if (slot.finished) return;
    awaited_ = slot.k;
    slot_done_.wait(lock, [&] { return slot.finished; });
    awaited_ = SIZE_MAX;
  }

  // Files after a cancelled one: their work is dropped with its temporary files.
  void discard(std::deque<std::shared_ptr<Slot>>& in_flight) {
    {
      // Files still waiting to copy give up instead.
      std::lock_guard lock(copy_slots_mutex_);
      discarding_ = true;
      for (auto& [k, waiter] : copy_slot_waiters_) waiter.turn->notify_one();
    }
    for (auto& slot : in_flight) {
      wait_for(*slot);
      return_copy_slot(slot->k, *slot->work);
      if (slot->work->outcome == FileWork::Outcome::Written) io_.remove_file(slot->work->temporary);
      discard_prepared(io_, slot->work->sidecars);
    }
    in_flight.clear();
  }

  const fs::path& folder_of(size_t k) const {
    return folders_.is_photo[k] ? photo_path_ : main_path_;
  }

  // ---- the work of one file, on any thread ----

  void work_file(size_t k, FileWork& work) {
    const MediaFile& file = range_[k];
    work.folder = &folder_of(k);
    // What the destination cannot hold fails before a byte is read.
    if (const auto& limits = folders_.is_photo[k] ? photo_limits_ : main_limits_) {
      if (auto refusal = destination_refusal(*limits, file.name, file.size)) {
        work.outcome = FileWork::Outcome::Failed;
        work.message = std::move(*refusal);
        return;
      }
    }
    if (already_copied(io_, *work.folder, file.name, file.size, file.path)) {
      work.outcome = FileWork::Outcome::Skipped;
      prepare_sidecars(k, work, true);
      return;
    }
    work.dest = unique_destination(*work.folder, file.name);
    if (!keep_source_ && !verify_source_ && io_.same_volume(file.path, *work.folder)) {
      work.outcome = FileWork::Outcome::Renameable;
      prepare_sidecars(k, work, false);
      return;
    }
    const bool large = file.size > COPY_CHUNK;
    if (!take_copy_slot(k, work, large ? std::optional(available_bytes(*work.folder)) : std::nullopt)) {
      work.outcome = FileWork::Outcome::Failed;
      work.message = CANCELLED_MESSAGE;
      return;
    }
    write_copy(k, work);
    if (work.outcome == FileWork::Outcome::Written) prepare_sidecars(k, work, keep_source_);
  }

  // Skip tests run far ahead of the run; copies, whose temporary files wait
  // for their commit, only up to MAX_COPIES_IN_FLIGHT, the earliest waiting
  // file first. The file the run stands at never waits: files are taken up
  // in order, so its work is running whenever a later file's is, and the run
  // cannot stall on its own slots. False when the run is dropping the files
  // in flight after a cancel.
  // A large file's copy needs one of the fewer large slots too, and room
  // beside the large copies in flight: `large_room` is its destination's
  // free bytes, read before it asks.
  bool take_copy_slot(size_t k, FileWork& work, std::optional<uint64_t> large_room = std::nullopt) {
    if (work.copy_slot) return true;
    const bool large = large_room.has_value();
    const uint64_t size = range_[k].size;
    std::unique_lock lock(copy_slots_mutex_);
    auto has_room = [&] { return *large_room >= large_bytes_in_flight_ + size + ROOM_MARGIN; };
    auto may_go = [&] {
      return discarding_ || head_.load() == k ||
             (copies_in_flight_ < MAX_COPIES_IN_FLIGHT &&
              (!large || (large_copies_in_flight_ < large_copies_allowed(size) && has_room())));
    };
    if (!may_go()) {
      std::condition_variable turn;
      copy_slot_waiters_.emplace(k, SlotWaiter{&turn, large ? large_copies_allowed(size) : 0});
      turn.wait(lock, may_go);
      copy_slot_waiters_.erase(k);
    }
    if (discarding_) return false;
    ++copies_in_flight_;
    work.copy_slot = true;
    if (large) {
      ++large_copies_in_flight_;
      large_bytes_in_flight_ += size;
    }
    work.large_copy_slot = large;
    return true;
  }

  // Called at each commit: a slot may have come free, and the next file is
  // now the head, which may go in any case. The commits of files that
  // finished together come in a burst, so as many of the earliest waiting
  // files are woken as there are free slots (a large copy only while a large
  // slot is left), and the earliest in any case.
  void return_copy_slot(size_t k, FileWork& work) {
    std::lock_guard lock(copy_slots_mutex_);
    if (work.copy_slot) --copies_in_flight_;
    if (work.large_copy_slot) {
      --large_copies_in_flight_;
      large_bytes_in_flight_ -= range_[k].size;
    }
    work.copy_slot = false;
    work.large_copy_slot = false;
    auto free_of = [](size_t used, size_t most) { return most - std::min(used, most); };
    size_t free_slots = free_of(copies_in_flight_, MAX_COPIES_IN_FLIGHT);
    // Large copies counted with those woken here, each against its own size's limit.
    size_t large_taken = large_copies_in_flight_;
    bool earliest = true;
    for (auto& [waiting_k, waiter] : copy_slot_waiters_) {
      const bool large = waiter.large_allowed > 0;
      const bool may_go = free_slots > 0 && (!large || large_taken < waiter.large_allowed);
      if (may_go || earliest) {
        waiter.turn->notify_one();
        if (free_slots > 0) --free_slots;
        if (large && may_go) ++large_taken;
      }
      earliest = false;
      if (free_slots == 0) break;
    }
  }

  // The claimed sidecars' skip tests, copies and read-backs, beside the other
  // files in flight; their names and the card's side wait for the file's turn.
  void prepare_sidecars(size_t k, FileWork& work, bool keep_sidecar_sources) {
    auto cancelled = [&] { return head_.load() == k && copy_cancelled(); };
    work.sidecars_keep = keep_sidecar_sources;
    auto before_copy = [&] { return take_copy_slot(k, work); };
    for (const fs::path& path : work.claimed)
      work.sidecars.push_back(prepare_sidecar(io_, path, *work.folder, keep_sidecar_sources, cancelled, before_copy));
  }

  // Copies, flushes and checks the file under a temporary name.
  void write_copy(size_t k, FileWork& work) {
    const MediaFile& file = range_[k];
    auto failed = [&](std::string message) {
      if (!work.temporary.empty()) io_.remove_file(work.temporary);
      work.outcome = FileWork::Outcome::Failed;
      work.message = std::move(message);
    };
    // The file the run has reached answers a cancel; small files ahead of it
    // finish, as they would have before the cancel came. A large one ahead
    // stops as well, so the cancel does not wait for the rest of its copy:
    // it comes to its commit failed with the cancel flag set, and so is
    // counted as cancelled with the files after it.
    const bool large = file.size > COPY_CHUNK;
    auto cancelled = [&] { return (large || head_.load() == k) && copy_cancelled(); };
    copying_[k] = true;
    struct Done {
      std::atomic<bool>& flag;
      ~Done() { flag = false; }
    } done{copying_[k]};

    std::optional<MediumDigest> first_digest;
    if (verify_source_) {
      auto digest = file_digest(io_, file.path, file.name);
      if (!digest) return failed(digest.error());
      first_digest = *digest;
    }
    work.temporary = *work.folder / temporary_name();
    // With source verification the card has just been read once; the second
    // read must come from the card again, not from the cache.
    auto cache = verify_source_ ? platform::ReadCache::FromMedium : platform::ReadCache::Normal;
    auto copy = stream_copy(io_, file.path, work.temporary, file.name, MEDIA_COPY_MESSAGES, cache, cancelled,
                            [&](size_t chunk) {
                              counted_[k] += chunk;
                              emit_during_copy(k);
                            });
    if (!copy) {
      if (!copy.error().dest_created) work.temporary.clear();
      return failed(copy.error().message);
    }
    if (copy->bytes_read < file.size) counted_[k] += file.size - copy->bytes_read;
    work.copied = true;
    {
      // The end of the copy, after the flush and before the checks; a file
      // ahead of the run has it sent when its turn comes.
      std::lock_guard lock(emit_mutex_);
      if (head_.load() == k) {
        emit_locked(k);
        progress_timer_ = Clock::now();
        work.copied = false;
      }
    }
    if (first_digest && first_digest->digest != copy->digest) {
      return failed(fmt::format("Kaynak okuma tutarsız ({}): iki okuma farklı sonuç verdi ({} ≠ {}) — "
                                "kart/okuyucu hatası olabilir, kaynak korundu",
                                file.name, digest_hex(first_digest->digest), digest_hex(copy->digest)));
    }
    uint64_t written = reported_length(work.temporary);
    if (written != file.size) {
      return failed(fmt::format("Dosya doğrulama hatası ({}): beklenen {} bayt, yazılan {} bayt", file.name,
                                file.size, written));
    }
    auto readback = file_digest(io_, work.temporary, file.name);
    if (!readback) return failed(readback.error());
    if (readback->digest != copy->digest) {
      return failed(fmt::format("Bütünlük doğrulama hatası ({}): yazılan {}, diskte {} — kaynak korundu", file.name,
                                digest_hex(copy->digest), digest_hex(readback->digest)));
    }
    work.source_identity = copy->source_identity;
    work.cache_note = !readback->from_medium ||
                      (verify_source_ && (!first_digest->from_medium || !copy->source_from_medium));
    work.outcome = FileWork::Outcome::Written;
  }

  // While the file the run stands at is read a first time, flushed or read
  // back, no chunk of copying passes to carry an event: progress keeps coming
  // at the throttle's pace from here, with the counter as it stands.
  void pace(std::stop_token stop) {
    constexpr auto IDLE_LOOK = std::chrono::milliseconds(20);
    std::unique_lock lock(emit_mutex_);
    while (!stop.stop_requested()) {
      auto now = Clock::now();
      bool due = std::chrono::duration_cast<std::chrono::milliseconds>(now - progress_timer_) >= PROGRESS_THROTTLE;
      size_t head = head_.load();
      if (due && head < range_.size() && copying_[head]) {
        emit_locked(head);
        progress_timer_ = now;
        continue;
      }
      auto next = due ? now + IDLE_LOOK : progress_timer_ + PROGRESS_THROTTLE;
      pacer_wake_.wait_until(lock, stop, next, [] { return false; });
    }
  }

  void emit_during_copy(size_t k) {
    std::lock_guard lock(emit_mutex_);
    if (head_.load() != k) return;
    auto now = Clock::now();
    if (std::chrono::duration_cast<std::chrono::milliseconds>(now - progress_timer_) < PROGRESS_THROTTLE) return;
    emit_locked(k);
    progress_timer_ = now;
  }

  // ---- commits, in file order, on the run's thread ----

  void emit_locked(size_t k) {
    emit_copy_progress(shell_, make_progress(assignment_index_, k, range_.size(), range_[k].name,
                                             committed_bytes_ + counted_[k].load(), total_bytes_));
  }

  void emit_for(size_t k, bool restart_timer) {
    std::lock_guard lock(emit_mutex_);
    emit_locked(k);
    if (restart_timer) progress_timer_ = Clock::now();
  }

  void cancel_from(size_t k) {
    delete_moved_sources();  // their messages come before the cancelled files'
    cancel_remaining(range_, k, failed_count_, result_.errors);
    if (k < range_.size()) result_.cancelled_files += range_.size() - k;
    result_.cancelled = true;
  }

  SidecarOutcomes sidecar_outcomes() {
    return {result_.errors, result_.source_retained_files, result_.sidecar_failed};
  }

  SidecarCarry sidecars_of(FileWork& work, bool keep_sidecar_sources) {
    std::vector<PreparedSidecar> prepared = std::move(work.sidecars);
    work.sidecars.clear();
    if (work.sidecars_keep != keep_sidecar_sources) {
      discard_prepared(io_, prepared);
      prepared.clear();
    }
    return transfer_sidecars(io_, work.sidecar_paths, *work.folder, keep_sidecar_sources, handled_sidecars_,
                             sidecar_outcomes(), std::move(prepared));
  }

  void note_name(size_t k, const fs::path& dest) {
    if (renamed_noted_ == k) return;
    if (!dest.empty() && dest.filename().string() != range_[k].name) {
      result_.renamed_files.push_back(range_[k].name);
      renamed_noted_ = k;
    }
  }

  // False when the assignment was cancelled.
  bool commit(size_t k, FileWork& work) {
    const MediaFile& file = range_[k];
    note_name(k, work.dest);
    switch (work.outcome) {
      case FileWork::Outcome::Skipped:
        result_.skipped_files.push_back(file.name);
        counted_[k] = file.size;
        emit_for(k, true);
        sidecars_of(work, true);
        return true;
      case FileWork::Outcome::Failed:
        return fail_file(k, work);
      case FileWork::Outcome::Renameable:
        return commit_rename(k, work);
      case FileWork::Outcome::Written:
        return commit_written(k, work, std::nullopt);
    }
    return true;
  }

  // Moving within one volume: the sidecars go first, then the file is
  // renamed; when that cannot be done it is copied instead.
  bool commit_rename(size_t k, FileWork& work) {
    const MediaFile& file = range_[k];
    SidecarCarry carry = sidecars_of(work, false);
    if (carry.all_verified && !io_.rename_no_replace(file.path, work.dest)) {
      counted_[k] = file.size;
      emit_for(k, true);
      result_.bytes_transferred += file.size;
      ++result_.total_files;
      delete_sidecar_sources(io_, carry.sources_to_delete, sidecar_outcomes());
      return true;
    }
    write_copy(k, work);
    if (work.outcome == FileWork::Outcome::Failed) return fail_file(k, work);
    return commit_written(k, work, std::move(carry));
  }

  bool commit_written(size_t k, FileWork& work, std::optional<SidecarCarry> carried) {
    const MediaFile& file = range_[k];
    if (work.copied) emit_for(k, true);  // the end of the copy
    work.copied = false;
    FinalName placed = give_final_name(io_, work.temporary, *work.folder, file.name, work.dest);
    if (placed.error) {
      io_.remove_file(work.temporary);
      work.message =
          fmt::format(fmt::runtime(MEDIA_COPY_MESSAGES.create_failed), file.name, os_error_text(placed.error));
      return fail_file(k, work);
    }
    note_name(k, placed.path);
    if (work.cache_note) result_.errors.push_back(cache_note(file.name));
    result_.bytes_transferred += file.size;
    ++result_.total_files;
    if (keep_source_) {
      sidecars_of(work, true);
      return true;
    }
    SidecarCarry carry = carried ? std::move(*carried) : sidecars_of(work, false);
    finish_move(file, *work.folder, placed.path, work.source_identity, !work.cache_note, std::move(carry));
    return true;
  }

  // The card's file goes only when the file and every one of its sidecars
  // stand verified at the destination and the destination's entries reached
  // the disk; otherwise it stays with its sidecars. The folder syncs are
  // grouped: the sources wait in `pending_moves_` for one sync of each folder
  // they were written to.
  void finish_move(const MediaFile& file, const fs::path& folder, const fs::path& copy,
                   const platform::FileIdentity& read_identity, bool verified, SidecarCarry carry) {
    if (!verified) return retain_source(file.name, carry, std::nullopt);  // its note says why
    if (!carry.all_verified) {
      return retain_source(
          file.name, carry,
          fmt::format("Hedefe doğrulanarak yazıldı ama sidecar dosyaları aktarılamadığı için kaynaktan silinmedi ({})",
                      file.name));
    }
    pending_moves_.push_back({file.name, file.path, file.size, folder, copy, read_identity, std::move(carry)});
    if (pending_moves_.size() >= MOVES_PER_FOLDER_SYNC) delete_moved_sources();
  }

  void retain_source(const std::string& name, const SidecarCarry& carry, std::optional<std::string> message) {
    result_.source_retained_files.push_back(name);
    if (message) result_.errors.push_back(std::move(*message));
    for (const PendingSidecarSource& sidecar : carry.sources_to_delete)
      result_.source_retained_files.push_back(sidecar.name);
  }

  // Syncs each folder the waiting sources were written to once, then deletes
  // those sources in file order.
  void delete_moved_sources() {
    if (pending_moves_.empty()) return;
    std::map<fs::path, std::error_code> synced;
    for (const PendingMove& move : pending_moves_)
      if (!synced.contains(move.folder)) synced[move.folder] = io_.sync_folder(move.folder);
    for (const PendingMove& move : pending_moves_) {
      if (std::error_code error = synced[move.folder]) {
        retain_source(move.name, move.carry,
                      fmt::format("Hedefe doğrulanarak yazıldı ama hedef klasör diske yazılamadığı için kaynaktan "
                                  "silinmedi ({}): {}",
                                  move.name, os_error_text(error)));
        continue;
      }
      if (!source_still_as_read(move)) continue;
      if (auto error = io_.remove_file(move.source)) {
        result_.source_retained_files.push_back(move.name);
        result_.errors.push_back(fmt::format(
            "Hedefe doğrulanarak yazıldı ama kaynaktan silinemedi ({}): {} — kart yazma korumalı olabilir",
            move.name, os_error_text(error)));
      }
      delete_sidecar_sources(io_, move.carry.sources_to_delete, sidecar_outcomes());
    }
    pending_moves_.clear();
  }

  struct PendingMove;

  // Just before a moved file's source is deleted: the card's file and its
  // copied sidecars must still be the versions that were read. A file
  // rewritten since then fails, its stale copy goes and the card keeps it; a
  // rewritten sidecar fails alone and keeps its media file on the card. False
  // when the source stays.
  bool source_still_as_read(const PendingMove& move) {
    auto changed = source_changed(io_, move.source, move.read_identity);
    if (!changed) {
      retain_source(move.name, move.carry,
                    fmt::format("Hedefe doğrulanarak yazıldı ama kaynaktan silinemedi ({}): {} — kart yazma korumalı "
                                "olabilir",
                                move.name, os_error_text(changed.error())));
      return false;
    }
    if (*changed) {
      io_.remove_file(move.copy);
      --result_.total_files;
      result_.bytes_transferred -= move.size;
      ++failed_count_;
      result_.errors.push_back(fmt::format("Kaynak dosya aktarım sırasında değişti ({}): okunduktan sonra kartta "
                                           "yeniden yazıldı, eski içeriği taşıyan kopya silindi — kaynak korundu",
                                           move.name));
      return false;
    }
    std::vector<PendingSidecarSource> changed_sidecars;
    SidecarCarry unchanged;
    for (const PendingSidecarSource& sidecar : move.carry.sources_to_delete) {
      auto sidecar_changed = source_changed(io_, sidecar.path, sidecar.read_identity);
      (sidecar_changed && *sidecar_changed ? changed_sidecars : unchanged.sources_to_delete)
          .push_back(sidecar);
    }
    if (changed_sidecars.empty()) return true;
    // Their own messages and stale copies; the media file stays with the rest.
    delete_sidecar_sources(io_, changed_sidecars, sidecar_outcomes());
    retain_source(
        move.name, unchanged,
        fmt::format("Hedefe doğrulanarak yazıldı ama sidecar dosyaları aktarılamadığı için kaynaktan silinmedi ({})",
                    move.name));
    return false;
  }

  // False when the cancel flag turned the failure into the cancel of the rest.
  bool fail_file(size_t k, FileWork& work) {
    discard_prepared(io_, work.sidecars);
    work.sidecars.clear();
    if (work.copied) emit_for(k, true);  // the end of the copy, before its checks failed
    if (copy_cancelled()) {
      counted_[k] = 0;
      cancel_from(k);
      return false;
    }
    ++failed_count_;
    result_.errors.push_back(std::move(work.message));
    counted_[k] = range_[k].size;
    emit_for(k, false);
    return true;
  }

  platform::Shell& shell_;
  platform::FileIo& io_;
  uint64_t assignment_index_;
  std::vector<MediaFile> range_;
  AssignmentFolders folders_;
  const fs::path main_path_{folders_.main_folder};
  const fs::path photo_path_{folders_.photo_folder};
  std::optional<DestinationLimits> main_limits_;
  std::optional<DestinationLimits> photo_limits_;
  bool keep_source_;
  bool verify_source_;
  uint64_t total_bytes_ = 0;
  // The byte counter of the events: the files before the one the run stands
  // at count with what they added (their listed size, nothing when
  // cancelled), that file with its bytes so far. Files further ahead keep
  // their bytes to themselves until their turn, so no event counts a file
  // after the one it names. Guarded by emit_mutex_.
  uint64_t committed_bytes_ = 0;
  // Per file of the range: what it has added to the counter so far.
  std::unique_ptr<std::atomic<uint64_t>[]> counted_{std::make_unique<std::atomic<uint64_t>[]>(range_.size())};
  // The first file not yet committed: the file the run stands at.
  std::atomic<size_t> head_{0};
  uint64_t failed_count_ = 0;
  size_t renamed_noted_ = SIZE_MAX;
  std::mutex emit_mutex_;
  Clock::time_point progress_timer_;
  std::condition_variable_any pacer_wake_;
  // Per file of the range: its copy and checks are running.
  std::unique_ptr<std::atomic<bool>[]> copying_{std::make_unique<std::atomic<bool>[]>(range_.size())};
  std::mutex slots_mutex_;
  std::condition_variable slot_done_;
  // The file the run waits for, SIZE_MAX when it waits for none; guarded by
  // slots_mutex_.
  size_t awaited_ = SIZE_MAX;
  std::mutex copy_slots_mutex_;
  // Guarded by copy_slots_mutex_: the copies holding a slot, the files
  // waiting for one by file index, and whether the files in flight are
  // being dropped.
  size_t copies_in_flight_ = 0;
  size_t large_copies_in_flight_ = 0;
  uint64_t large_bytes_in_flight_ = 0;
  struct SlotWaiter {
    std::condition_variable* turn;
    // For a large copy, the large copies it may join; 0 for a small one.
    size_t large_allowed;
  };
  std::map<size_t, SlotWaiter> copy_slot_waiters_;
  bool discarding_ = false;
  SidecarIndex index_;
  MediaPathSplitter source_paths_;  // run's thread only
  std::set<std::string> handled_sidecars_;
  // Sidecars a file in flight has taken on (run's thread only).
  std::set<std::string> claimed_;
  struct PendingMove {
    std::string name;
    fs::path source;
    uint64_t size = 0;
    fs::path folder;
    fs::path copy;  // the verified copy under its final name
    platform::FileIdentity read_identity;
    SidecarCarry carry;
  };
  std::vector<PendingMove> pending_moves_;
  CopyResult result_;
  std::unique_ptr<CopyThreads> threads_;
};

}  // namespace

std::optional<std::string> validate_assignment(const CopyAssignment& assignment, size_t file_count,
                                               const std::string& prefix) {
  if (trim_white_space(assignment.base_path).empty()) return fmt::format("{}ana klasör seçili değil", prefix);
  if (assignment.start_index > assignment.end_index)
    return fmt::format("{}başlangıç indeksi bitiş indeksinden büyük olamaz", prefix);
  if (assignment.end_index >= file_count)
    return fmt::format("{}bitiş indeksi dosya sayısını aşıyor ({} >= {})", prefix, assignment.end_index, file_count);
  return std::nullopt;
}

void cancel_remaining(const std::vector<MediaFile>& range, size_t first, uint64_t& failed_count,
                      std::vector<std::string>& errors) {
  if (first >= range.size()) return;
  failed_count += range.size() - first;
  for (size_t k = first; k < range.size(); ++k) errors.push_back(fmt::format("İptal edildi: {}", range[k].name));
}

std::vector<CopyResult> copy_worker(const std::vector<MediaFile>& all_files,
                                    const std::vector<CopyAssignment>& assignments, bool keep_source,
                                    bool verify_source, platform::Shell& shell, platform::FileIo& io) {
  std::vector<CopyResult> results;
  for (size_t a = 0; a < assignments.size(); ++a) {
    const CopyAssignment& assignment = assignments[a];
    // The command validated the indices; a direct caller gets an empty range
    // rather than a read past the list.
    std::vector<MediaFile> range;
    if (assignment.start_index <= assignment.end_index && assignment.end_index < all_files.size())
      range.assign(all_files.begin() + static_cast<std::ptrdiff_t>(assignment.start_index),
                   all_files.begin() + static_cast<std::ptrdiff_t>(assignment.end_index) + 1);
    auto folders = prepare_assignment_folders(assignment, range);
    if (auto* failed = std::get_if<CopyResult>(&folders)) {
      results.push_back(std::move(*failed));
      continue;
    }
    AssignmentRun run(shell, io, a, std::move(range), std::move(std::get<AssignmentFolders>(folders)), keep_source,
                      verify_source);
    results.push_back(run.run());
    if (results.back().cancelled) break;
  }
  return results;
}

}  // namespace orv::file_ops
