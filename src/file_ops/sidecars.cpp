/*
 * Finds the sidecar files that belong to media files and carries them into a destination folder.
 * build_sidecar_index lists each media folder once and keys its sidecars by lowercase stem, with
 * stems also reachable by their text after the first underscore; matching_stems and
 * sidecars_of_media answer which of them go with one media name. prepare_sidecar settles each
 * sidecar as already present, renameable, or copied and verified under a temporary name.
 * transfer_sidecars places them, watching the copy cancel flag and a set of handled paths shared
 * between calls, and returns the sources that delete_sidecar_sources removes later.
 */
#include "file_ops/sidecars.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "file_ops/copy_flags.hpp"
#include "file_ops/dest_names.hpp"
#include "file_ops/media_scan.hpp"
#include "file_ops/partial_files.hpp"
#include "file_ops/text.hpp"
#include "file_ops/verified_copy.hpp"
#include "base/ascii.hpp"

namespace orv::file_ops {

namespace fs = std::filesystem;

namespace {

std::string lower_stem(std::string_view name) { return lower_ascii(split_name(name).first); }

// '\\' separates too where it is the system's separator.
bool is_separator(char c) { return c == '/' || (fs::path::preferred_separator == '\\' && c == '\\'); }

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The part after the first '_', empty when there is none or nothing follows.
std::string_view underscore_suffix(std::string_view stem) {
  size_t at = stem.find('_');
  return at == std::string_view::npos ? std::string_view() : stem.substr(at + 1);
}

uint64_t reported_length(const fs::path& path) {
  std::error_code error;
  uint64_t length = fs::file_size(platform::system_path(path), error);
  // A length that cannot be read counts as 0 rather than failing; callers compare it with another
  // length.
  return error ? 0 : length;
}

}  // namespace

MediaPathSplitter::Parts MediaPathSplitter::split(const std::string& path) {
  size_t last = path.size();
  while (last > 0 && !is_separator(path[last - 1])) --last;
  // The same text before the last separator: the same folder, whatever the name.
  if (last > 0 && std::string_view(path).substr(0, last) == prefix_)
    return {folder_, std::string_view(path).substr(last)};
  fs::path full(path);
  folder_ = full.parent_path().string();
  name_ = full.filename().string();
  // The cache is refreshed only here, so the fast path above compares against the last folder
  // fully split; a path with no separator always comes this way.
  prefix_ = path.substr(0, last);
  return {folder_, name_};
}

SidecarIndex build_sidecar_index(const std::vector<MediaFile>& range, platform::FileIo& io) {
  SidecarIndex index;
  MediaPathSplitter splitter;
  for (const MediaFile& file : range) {
    const std::string& folder_text = splitter.split(file.path).folder;
    if (folder_text.empty()) continue;
    auto [slot, inserted] = index.try_emplace(folder_text);
    // try_emplace makes each folder listed once, however many media files lie in it; a listing
    // error ends that folder with what was gathered so far.
    if (!inserted) continue;
    const fs::path folder(folder_text);
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      const fs::directory_entry& entry = *it;
      std::string name = listed_name(entry);
      if (name.empty() || name.front() == '.') continue;
      // The extension, as the path would give it for a name without a
      // leading dot, without building a second path.
      size_t dot = name.rfind('.');
      std::string_view extension = dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot);
      if (extension.size() < 2 || !is_valid_utf8(extension)) continue;
      std::string lower = lower_ascii(extension.substr(1));
      if (std::find(SIDECAR_EXTENSIONS.begin(), SIDECAR_EXTENSIONS.end(), lower) == SIDECAR_EXTENSIONS.end())
        continue;
      std::error_code type_error;
      if (!entry.is_regular_file(type_error) || type_error) continue;
      if (io.hidden_or_system(entry)) continue;
      std::string stem = lower_stem(name);
      // Example: "A001_C002.XML" gives the stem "a001_c002", filed under the suffix "c002". A stem
      // enters its suffix list only with its first path, so each list holds a stem once even when
      // several extensions share it.
      auto& paths = slot->second.by_stem[stem];
      if (paths.empty() && !underscore_suffix(stem).empty())
        slot->second.by_suffix[std::string(underscore_suffix(stem))].push_back(stem);
      paths.push_back(entry.path());
    }
  }
  return index;
}

bool sidecar_stem_matches(std::string_view m, std::string_view s) {
  // Stem S belongs to media stem M when they are equal; when S extends M and the next character is
  // not a digit ("c0001" takes "c0001m01" but not "c00012"); or when both carry the same text
  // after their first '_' ("a001_c002" takes "b005_c002").
  if (m.empty() || s.empty()) return false;
  if (s == m) return true;
  if (s.size() > m.size() && s.starts_with(m) && !is_ascii_digit(s[m.size()])) return true;
  std::string_view m_rest = underscore_suffix(m);
  return !m_rest.empty() && s.find('_') != std::string_view::npos && m_rest == underscore_suffix(s);
}

std::vector<std::string> matching_stems(const FolderSidecars& folder, const std::string& m) {
  std::vector<std::string> stems;
  if (m.empty()) return stems;
  const auto& by_stem = folder.by_stem;
  // Stems that begin with M sort together; those where a digit follows M
  // lie between M+"0" and M+":" and are passed over in one step.
  auto prefix_end = [&](auto it) { return it == by_stem.end() || !std::string_view(it->first).starts_with(m); };
  auto digits_begin = by_stem.lower_bound(m + "0");
  // With M "c0001" this loop takes "c0001" and stems such as "c0001-x" whose next character sorts
  // below '0'; the next loop starts at "c0001:" and takes "c0001m01", stopping where the prefix
  // ends.
  for (auto it = by_stem.lower_bound(m); it != digits_begin && !prefix_end(it); ++it) stems.push_back(it->first);
  for (auto it = by_stem.lower_bound(m + ":"); !prefix_end(it); ++it) stems.push_back(it->first);
  std::string_view suffix = underscore_suffix(m);
  if (!suffix.empty()) {
    auto found = folder.by_suffix.find(std::string(suffix));
    if (found != folder.by_suffix.end())
      for (const std::string& stem : found->second)
        if (!std::string_view(stem).starts_with(m)) stems.push_back(stem);
  }
  return stems;
}

std::vector<fs::path> sidecars_of_media(const SidecarIndex& index, const std::string& folder_text,
                                        std::string_view media_name) {
  std::vector<fs::path> paths;
  auto folder = index.find(folder_text);
  // `folder_text` is the key, so it must be exactly the text the splitter gave while the index was
  // built; an unknown folder, or one without sidecars, gives none.
  if (folder == index.end() || folder->second.by_stem.empty()) return paths;
  for (const std::string& stem : matching_stems(folder->second, lower_stem(media_name)))
    for (const fs::path& path : folder->second.by_stem.at(stem)) paths.push_back(path);
  return paths;
}

namespace {

// The verified copy under a temporary name beside the destination.
PreparedSidecar copy_sidecar(platform::FileIo& io, PreparedSidecar prepared, const fs::path& dest_folder,
                             const std::string& label, const std::function<bool()>& cancelled) {
  // The temporary lies in the destination folder, so that placing it later is a rename within one
  // folder.
  fs::path temporary = dest_folder / temporary_name();
  auto failed = [&](std::string message, bool created) {
    if (created) io.remove_file(temporary);
    prepared.state = PreparedSidecar::State::Failed;
    prepared.message = std::move(message);
    return std::move(prepared);
  };
  auto copy = stream_copy(io, prepared.path, temporary, label, SIDECAR_COPY_MESSAGES, platform::ReadCache::Normal,
                          cancelled, nullptr);
  // dest_created tells whether the copy got as far as creating the temporary; only then is there a
  // file to remove.
  if (!copy) return failed(copy.error().message, copy.error().dest_created);
  uint64_t written = reported_length(temporary);
  auto readback = file_digest(io, temporary, label);
  if (!readback) return failed(readback.error(), true);
  // The length the file system reports must equal the bytes read from the source, and the digest
  // read back from the written file must equal the one taken while copying; any difference removes
  // the temporary.
  if (written != copy->bytes_read || readback->digest != copy->digest)
    return failed(fmt::format("Sidecar doğrulama hatası ({})", label), true);
  prepared.state = PreparedSidecar::State::Written;
  prepared.temporary = temporary;
  // from_medium is kept for transfer_sidecars, which keeps the source on the card when the
  // read-back did not come from the medium.
  prepared.from_medium = readback->from_medium;
  prepared.source_identity = copy->source_identity;
  return prepared;
}

}  // namespace

namespace {

PreparedSidecar prepare_unmarked(platform::FileIo& io, const fs::path& path, const fs::path& dest_folder,
                                 bool keep_sidecar_sources, const std::function<bool()>& cancelled,
                                 const std::function<bool()>& before_copy) {
  PreparedSidecar prepared;
  prepared.path = path;
  std::string name = path.filename().string();
  // With no name the sidecar comes back carrying just a message, and no copy is tried.
  if (name.empty()) {
    prepared.message = "Sidecar dosya adı okunamadı";
    return prepared;
  }
  uint64_t length = reported_length(path);
  if (already_copied(io, dest_folder, name, length, path)) {
    // Already there: left on the card, even when moving.
    prepared.state = PreparedSidecar::State::Present;
    return prepared;
  }
  // The destination is chosen now, as a free numbered form of the name; give_final_name checks it
  // again when placing.
  prepared.dest = unique_destination(dest_folder, name);
  // A rename between two volumes cannot succeed; within one it is tried when
  // the sidecar's turn comes.
  if (!keep_sidecar_sources && io.same_volume(path, dest_folder)) {
    prepared.state = PreparedSidecar::State::Renameable;
    return prepared;
  }
  if (before_copy && !before_copy()) {
    prepared.message = CANCELLED_MESSAGE;
    return prepared;
  }
  return copy_sidecar(io, std::move(prepared), dest_folder, utf8_lossy(name), cancelled);
}

}  // namespace

PreparedSidecar prepare_sidecar(platform::FileIo& io, const fs::path& path, const fs::path& dest_folder,
                                bool keep_sidecar_sources, const std::function<bool()>& cancelled,
                                const std::function<bool()>& before_copy) {
  PreparedSidecar prepared = prepare_unmarked(io, path, dest_folder, keep_sidecar_sources, cancelled, before_copy);
  // cancel_seen records whether the cancel flag was up once preparation ended, so
  // transfer_sidecars can tell a sidecar finished before a cancel from one the cancel may have
  // reached.
  prepared.cancel_seen = copy_cancelled();
  return prepared;
}

void discard_prepared(platform::FileIo& io, const std::vector<PreparedSidecar>& prepared) {
  // Only Written entries own a temporary file; the other states left nothing in the destination.
  for (const PreparedSidecar& sidecar : prepared)
    if (sidecar.state == PreparedSidecar::State::Written) io.remove_file(sidecar.temporary);
}

SidecarCarry transfer_sidecars(platform::FileIo& io, const std::vector<fs::path>& sidecars,
                               const fs::path& dest_folder, bool keep_sidecar_sources,
                               std::set<std::string>& handled_sidecars, SidecarOutcomes outcomes,
                               std::vector<PreparedSidecar> prepared) {
  SidecarCarry carry;
  for (const fs::path& path : sidecars) {
    std::string key = path.string();
    // handled_sidecars lives across calls, so a sidecar that several media files match is carried
    // once; its key is the source path's text.
    if (handled_sidecars.contains(key)) continue;
    std::optional<PreparedSidecar> ready;
    auto found = std::find_if(prepared.begin(), prepared.end(), [&](const auto& p) { return p.path == path; });
    if (found != prepared.end()) {
      ready = std::move(*found);
      prepared.erase(found);
    }
    std::string name = path.filename().string();
    std::string label = utf8_lossy(name);  // for messages, which travel as JSON text
    auto failed = [&](std::string message) {
      carry.all_verified = false;
      // A sidecar the cancel stopped was not reached, like the files after
      // it; it is no failure of its own.
      if (message == CANCELLED_MESSAGE) {
        outcomes.errors.push_back(fmt::format("İptal edildi: {}", label));
        return;
      }
      // Only names that are non-empty, valid UTF-8 go into sidecar_failed; the error message is
      // recorded either way.
      if (!name.empty() && is_valid_utf8(name)) outcomes.sidecar_failed.push_back(name);
      outcomes.errors.push_back(std::move(message));
    };
    // A sidecar made ready before the cancel came is placed; one that the
    // cancel reached, or that still needs work, fails.
    if (copy_cancelled() &&
        (!ready || ready->cancel_seen || ready->state == PreparedSidecar::State::Renameable)) {
      if (ready) discard_prepared(io, {*ready});
      failed(CANCELLED_MESSAGE);
      continue;
    }
    PreparedSidecar sidecar =
        ready ? std::move(*ready) : prepare_sidecar(io, path, dest_folder, keep_sidecar_sources, copy_cancelled);
    if (sidecar.state == PreparedSidecar::State::Present) {
      handled_sidecars.insert(key);
      continue;
    }
    if (sidecar.state == PreparedSidecar::State::Renameable) {
      // rename_no_replace returns an error code, so the negation is true on success: the sidecar
      // itself now stands in the destination and leaves no source to delete.
      if (!io.rename_no_replace(path, unique_destination(dest_folder, name))) {
        handled_sidecars.insert(key);
        continue;
      }
      // A failed rename is not reported; the sidecar is copied instead.
      sidecar = copy_sidecar(io, std::move(sidecar), dest_folder, label, copy_cancelled);
    }
    if (sidecar.state == PreparedSidecar::State::Failed) {
      failed(sidecar.message);
      continue;
    }
    // The final name may differ from sidecar.dest when that name was taken after preparation.
    FinalName placed = give_final_name(io, sidecar.temporary, dest_folder, name, sidecar.dest);
    if (placed.error) {
      io.remove_file(sidecar.temporary);
      failed(fmt::format(fmt::runtime(SIDECAR_COPY_MESSAGES.create_failed), label, os_error_text(placed.error)));
      continue;
    }
    handled_sidecars.insert(key);
    // A read-back not from the medium proves nothing about the stored bytes, so the sidecar counts
    // as unverified and, when moving, its source stays.
    if (!sidecar.from_medium) {
      outcomes.errors.push_back(cache_note(label));
      carry.all_verified = false;
      if (!keep_sidecar_sources) outcomes.source_retained_files.push_back(label);
      continue;
    }
    // Sources are only queued here, with the identity read during the copy and the path of the
    // placed copy, for delete_sidecar_sources to remove later.
    if (!keep_sidecar_sources) carry.sources_to_delete.push_back({path, label, sidecar.source_identity, placed.path});
  }
  // Prepared entries whose paths were not among `sidecars`, or were already handled, are dropped
  // here along with their temporaries.
  discard_prepared(io, prepared);
  return carry;
}

void delete_sidecar_sources(platform::FileIo& io, const std::vector<PendingSidecarSource>& sources,
                            SidecarOutcomes outcomes) {
  for (const PendingSidecarSource& source : sources) {
    // source_changed gives true, false or an error. True removes the placed copy, which holds the
    // older content, and keeps the source; an error keeps the source and reports it; false lets
    // the source be removed.
    auto changed = source_changed(io, source.path, source.read_identity);
    if (changed && *changed) {
      io.remove_file(source.copy);
      outcomes.sidecar_failed.push_back(source.name);
      outcomes.errors.push_back(fmt::format("Sidecar aktarım sırasında değişti ({}): okunduktan sonra kartta yeniden "
                                            "yazıldı, eski içeriği taşıyan kopya silindi — kaynak korundu",
                                            source.name));
      continue;
    }
    std::error_code error = changed ? io.remove_file(source.path) : changed.error();
    if (error) {
      outcomes.source_retained_files.push_back(source.name);
      outcomes.errors.push_back(fmt::format("Sidecar hedefe yazıldı ama kaynaktan silinemedi ({}): {}", source.name,
                                            os_error_text(error)));
    }
  }
}

}  // namespace orv::file_ops
