#include "file_ops/sidecars.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "file_ops/copy_flags.hpp"
#include "file_ops/dest_names.hpp"
#include "file_ops/text.hpp"
#include "file_ops/verified_copy.hpp"

namespace orv::file_ops {

namespace fs = std::filesystem;

namespace {

std::string lower_stem(const std::string& name) { return ascii_lower(split_name(name).first); }

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

uint64_t reported_length(const fs::path& path) {
  std::error_code error;
  uint64_t length = fs::file_size(path, error);
  return error ? 0 : length;
}

}  // namespace

SidecarIndex build_sidecar_index(const std::vector<MediaFile>& range, platform::FileIo& io) {
  SidecarIndex index;
  for (const MediaFile& file : range) {
    fs::path folder = fs::path(file.path).parent_path();
    if (folder.empty()) continue;
    auto [slot, inserted] = index.try_emplace(folder.string());
    if (!inserted) continue;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      const fs::directory_entry& entry = *it;
      std::error_code type_error;
      if (!entry.is_regular_file(type_error) || type_error) continue;
      std::string name = entry.path().filename().string();
      if (name.empty() || name.front() == '.') continue;
      if (io.hidden_or_system(entry)) continue;
      std::string extension = entry.path().extension().string();
      if (extension.size() < 2 || !is_valid_utf8(extension)) continue;
      std::string lower = ascii_lower(std::string_view(extension).substr(1));
      if (std::find(SIDECAR_EXTENSIONS.begin(), SIDECAR_EXTENSIONS.end(), lower) == SIDECAR_EXTENSIONS.end())
        continue;
      slot->second[lower_stem(name)].push_back(entry.path());
    }
  }
  return index;
}

bool sidecar_stem_matches(std::string_view m, std::string_view s) {
  if (m.empty() || s.empty()) return false;
  if (s == m) return true;
  if (s.size() > m.size() && s.starts_with(m) && !is_ascii_digit(s[m.size()])) return true;
  size_t mu = m.find('_');
  size_t su = s.find('_');
  if (mu != std::string_view::npos && su != std::string_view::npos) {
    std::string_view m_rest = m.substr(mu + 1);
    if (!m_rest.empty() && m_rest == s.substr(su + 1)) return true;
  }
  return false;
}

void transfer_sidecars(platform::FileIo& io, const fs::path& media_source, const fs::path& dest_folder,
                       bool keep_sidecar_sources, const SidecarIndex& index, std::set<std::string>& handled_sidecars,
                       SidecarOutcomes outcomes) {
  auto folder = index.find(media_source.parent_path().string());
  if (folder == index.end() || folder->second.empty()) return;
  std::string media_stem = lower_stem(media_source.filename().string());

  for (const auto& [stem, paths] : folder->second) {
    if (!sidecar_stem_matches(media_stem, stem)) continue;
    for (const fs::path& path : paths) {
      std::string key = path.string();
      if (handled_sidecars.contains(key)) continue;
      std::string name = path.filename().string();
      std::string label = utf8_lossy(name);  // for messages, which travel as JSON text
      bool copy_begun = false;
      fs::path dest;
      auto failed = [&](std::string message) {
        if (copy_begun) io.remove_file(dest);
        if (!name.empty() && is_valid_utf8(name)) outcomes.sidecar_failed.push_back(name);
        outcomes.errors.push_back(std::move(message));
      };
      if (copy_cancelled()) {
        failed(CANCELLED_MESSAGE);
        continue;
      }
      if (name.empty()) {
        failed("Sidecar dosya adı okunamadı");
        continue;
      }
      uint64_t length = reported_length(path);
      if (already_copied(io, dest_folder, name, length, path)) {
        // Already there: left on the card, even when moving.
        handled_sidecars.insert(key);
        continue;
      }
      dest = unique_destination(dest_folder, name);
      if (!keep_sidecar_sources && !io.rename_no_replace(path, dest)) {
        handled_sidecars.insert(key);
        continue;
      }
      copy_begun = true;
      auto copy = stream_copy(io, path, dest, label, SIDECAR_COPY_MESSAGES, platform::ReadCache::Normal, nullptr);
      if (!copy) {
        copy_begun = copy.error().dest_created;
        failed(copy.error().message);
        continue;
      }
      uint64_t written = reported_length(dest);
      auto readback = file_digest(io, dest, label);
      if (!readback) {
        failed(readback.error());
        continue;
      }
      if (written != copy->bytes_read || *readback != copy->digest) {
        failed(fmt::format("Sidecar doğrulama hatası ({})", label));
        continue;
      }
      if (!keep_sidecar_sources) {
        if (auto error = io.remove_file(path)) {
          outcomes.source_retained_files.push_back(label);
          outcomes.errors.push_back(fmt::format("Sidecar hedefe yazıldı ama kaynaktan silinemedi ({}): {}", label,
                                                os_error_text(error)));
        }
      }
      handled_sidecars.insert(key);
    }
  }
}

}  // namespace orv::file_ops
