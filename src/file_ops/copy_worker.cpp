#include "file_ops/copy_worker.hpp"

#include <chrono>
#include <filesystem>
#include <set>
#include <system_error>
#include <variant>

#include <fmt/format.h>

#include "file_ops/copy_flags.hpp"
#include "file_ops/copy_progress.hpp"
#include "file_ops/dest_folders.hpp"
#include "file_ops/dest_names.hpp"
#include "file_ops/sidecars.hpp"
#include "file_ops/text.hpp"
#include "file_ops/verified_copy.hpp"

namespace orv::file_ops {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

bool is_blank(const std::string& text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  return true;
}

// A listed name must stay one entry inside the destination folder.
bool is_plain_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  fs::path path(name);
  return path == path.filename() && !path.has_root_path();
}

uint64_t reported_length(const fs::path& path) {
  std::error_code error;
  uint64_t length = fs::file_size(path, error);
  return error ? 0 : length;
}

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
    index_ = build_sidecar_index(range_, io_);
    result_.dest_path = folders_.dest_path;
  }

  CopyResult run() {
    progress_timer_ = Clock::now();
    for (size_t k = 0; k < range_.size(); ++k) {
      if (copy_cancelled()) {
        cancel_from(k);
        break;
      }
      if (!handle_file(k)) break;
    }
    emit_copy_progress(shell_, final_progress(assignment_index_, range_.size(), bytes_counter_, total_bytes_));
    result_.failed_files = failed_count_;
    result_.success = failed_count_ == 0 && !result_.cancelled;
    result_.total_bytes = bytes_counter_;
    return std::move(result_);
  }

 private:
  void emit_for(size_t k) {
    emit_copy_progress(shell_, make_progress(assignment_index_, k, range_.size(), range_[k].name, bytes_counter_,
                                             total_bytes_));
  }

  void cancel_from(size_t k) {
    cancel_remaining(range_, k, failed_count_, result_.errors);
    result_.cancelled = true;
  }

  void sidecars_of(const MediaFile& file, const fs::path& folder, bool keep_sidecar_sources) {
    transfer_sidecars(io_, file.path, folder, keep_sidecar_sources, index_, handled_sidecars_,
                      {result_.errors, result_.source_retained_files, result_.sidecar_failed});
  }

  // False when the assignment was cancelled.
  bool handle_file(size_t k) {
    const MediaFile& file = range_[k];
    const fs::path folder = folders_.is_photo[k] ? folders_.photo_folder : folders_.main_folder;
    const uint64_t counter_before = bytes_counter_;

    if (!is_plain_file_name(file.name)) {
      return fail_file(k, counter_before,
                       fmt::format(fmt::runtime(MEDIA_COPY_MESSAGES.create_failed), file.name,
                                   os_error_text(std::make_error_code(std::errc::invalid_argument))));
    }

    if (already_copied(io_, folder, file.name, file.size, file.path)) {
      result_.skipped_files.push_back(file.name);
      bytes_counter_ += file.size;
      emit_for(k);
      progress_timer_ = Clock::now();
      sidecars_of(file, folder, true);
      return true;
    }

    const fs::path dest = unique_destination(folder, file.name);
    if (dest.filename().string() != file.name) result_.renamed_files.push_back(file.name);

    if (!keep_source_ && !verify_source_ && !io_.rename_no_replace(file.path, dest)) {
      bytes_counter_ += file.size;
      emit_for(k);
      progress_timer_ = Clock::now();
      result_.bytes_transferred += file.size;
      ++result_.total_files;
      sidecars_of(file, folder, false);
      return true;
    }

    std::optional<Digest> first_digest;
    if (verify_source_) {
      auto digest = file_digest(io_, file.path, file.name);
      if (!digest) return fail_file(k, counter_before, digest.error());
      first_digest = *digest;
    }

    auto copy = copy_with_digest(file, dest, k);
    if (!copy) {
      io_.remove_file(dest);
      return fail_file(k, counter_before, copy.error());
    }
    if (first_digest && *first_digest != *copy) {
      io_.remove_file(dest);
      return fail_file(k, counter_before,
                       fmt::format("Kaynak okuma tutarsız ({}): iki okuma farklı sonuç verdi ({} ≠ {}) — "
                                   "kart/okuyucu hatası olabilir, kaynak korundu",
                                   file.name, digest_hex(*first_digest), digest_hex(*copy)));
    }
    uint64_t written = reported_length(dest);
    if (written != file.size) {
      io_.remove_file(dest);
      return fail_file(k, counter_before,
                       fmt::format("Dosya doğrulama hatası ({}): beklenen {} bayt, yazılan {} bayt", file.name,
                                   file.size, written));
    }
    auto readback = file_digest(io_, dest, file.name);
    if (!readback) {
      io_.remove_file(dest);
      return fail_file(k, counter_before, readback.error());
    }
    if (*readback != *copy) {
      io_.remove_file(dest);
      return fail_file(k, counter_before,
                       fmt::format("Bütünlük doğrulama hatası ({}): yazılan {}, diskte {} — kaynak korundu",
                                   file.name, digest_hex(*copy), digest_hex(*readback)));
    }

    if (!keep_source_) {
      if (auto error = io_.remove_file(file.path)) {
        result_.source_retained_files.push_back(file.name);
        result_.errors.push_back(fmt::format(
            "Hedefe doğrulanarak yazıldı ama kaynaktan silinemedi ({}): {} — kart yazma korumalı olabilir",
            file.name, os_error_text(error)));
      }
    }
    result_.bytes_transferred += file.size;
    ++result_.total_files;
    sidecars_of(file, folder, keep_source_);
    return true;
  }

  // The copy itself, with its progress events; the stream digest.
  Result<Digest> copy_with_digest(const MediaFile& file, const fs::path& dest, size_t k) {
    const uint64_t counter_before = bytes_counter_;
    // With source verification the card has just been read once; the second
    // read must come from the card again, not from the cache.
    auto cache = verify_source_ ? platform::ReadCache::FromMedium : platform::ReadCache::Normal;
    auto copy = stream_copy(io_, file.path, dest, file.name, MEDIA_COPY_MESSAGES, cache, [&](size_t chunk) {
      bytes_counter_ += chunk;
      auto now = Clock::now();
      if (std::chrono::duration_cast<std::chrono::milliseconds>(now - progress_timer_) >= PROGRESS_THROTTLE) {
        emit_for(k);
        progress_timer_ = now;
      }
    });
    if (!copy) return fail(copy.error().message);
    if (copy->bytes_read < file.size) bytes_counter_ = counter_before + file.size;
    emit_for(k);
    progress_timer_ = Clock::now();
    return copy->digest;
  }

  // False when the cancel flag turned the failure into the cancel of the rest.
  bool fail_file(size_t k, uint64_t counter_before, std::string message) {
    if (copy_cancelled()) {
      cancel_from(k);
      return false;
    }
    ++failed_count_;
    result_.errors.push_back(std::move(message));
    bytes_counter_ = counter_before + range_[k].size;
    emit_for(k);
    return true;
  }

  platform::Shell& shell_;
  platform::FileIo& io_;
  uint64_t assignment_index_;
  std::vector<MediaFile> range_;
  AssignmentFolders folders_;
  bool keep_source_;
  bool verify_source_;
  uint64_t total_bytes_ = 0;
  uint64_t bytes_counter_ = 0;
  uint64_t failed_count_ = 0;
  Clock::time_point progress_timer_;
  SidecarIndex index_;
  std::set<std::string> handled_sidecars_;
  CopyResult result_;
};

}  // namespace

std::optional<std::string> validate_assignment(const CopyAssignment& assignment, size_t file_count,
                                               const std::string& prefix) {
  if (is_blank(assignment.base_path)) return fmt::format("{}ana klasör seçili değil", prefix);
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
