#include "file_ops/media_scan.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <type_traits>

#include "file_ops/text.hpp"
#include "base/ascii.hpp"

namespace orv::file_ops {

namespace fs = std::filesystem;

namespace {

template <size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool rejected_by_walk_filter(const fs::directory_entry& entry, const std::string& name, platform::FileIo& io) {
  if (!name.empty() && name.front() == '.' && is_valid_utf8(name)) return true;
  return io.hidden_or_system(entry);
}

}  // namespace

std::string listed_name(const fs::directory_entry& entry) {
  const fs::path& path = entry.path();
  auto from_text = [&](const auto& text) -> std::string {
    if constexpr (std::is_same_v<std::decay_t<decltype(text)>, std::string> && fs::path::preferred_separator == '/') {
      // The listing joins its folder and the name: the name follows the last separator.
      size_t separator = text.rfind('/');
      return separator == std::string::npos ? text : text.substr(separator + 1);
    } else {
      return path.filename().string();
    }
  };
  return from_text(path.native());
}

bool is_media_file(const fs::path& path) { return is_media_name(path.filename().string()); }

bool is_media_name(std::string_view name) {
  // The extension as a path gives it: from the last '.', unless that is the
  // name's first character ("." and ".." have none).
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return false;
  std::string_view extension = name.substr(dot);
  if (extension.size() < 2 || !is_valid_utf8(extension)) return false;
  std::string lower = lower_ascii(std::string_view(extension).substr(1));
  return contains(VIDEO_EXTENSIONS, lower) || contains(PHOTO_EXTENSIONS, lower) ||
         contains(AUDIO_EXTENSIONS, lower);
}

std::string media_kind(std::string_view name) {
  size_t dot = name.rfind('.');
  std::string lower = lower_ascii(dot == std::string_view::npos ? name : name.substr(dot + 1));
  if (contains(PHOTO_EXTENSIONS, lower)) return "photo";
  if (contains(AUDIO_EXTENSIONS, lower)) return "audio";
  return "video";
}

void media_walk(const fs::path& start, platform::FileIo& io,
                const std::function<void(const fs::directory_entry&, const std::string& name)>& visit) {
  // An explicit stack of open listings keeps the depth-first order without
  // recursion, however deep a card's tree goes.
  // A NUL would cut the path to another folder: such a folder lists nothing.
  if (platform::path_holds_nul(start)) return;
  std::vector<fs::directory_iterator> stack;
  std::error_code error;
  fs::directory_iterator first(start, error);
  if (error) return;
  stack.push_back(std::move(first));
  while (!stack.empty()) {
    fs::directory_iterator& it = stack.back();
    if (it == fs::directory_iterator()) {
      stack.pop_back();
      continue;
    }
    fs::directory_entry entry = *it;
    it.increment(error);
    if (error) it = fs::directory_iterator();  // an unreadable rest of a folder ends it
    const std::string name = listed_name(entry);
    if (rejected_by_walk_filter(entry, name, io)) continue;
    std::error_code type_error;
    bool is_link = entry.is_symlink(type_error);
    if (type_error) continue;
    bool is_directory = !is_link && entry.is_directory(type_error);
    if (type_error) continue;
    if (is_directory) {
      fs::directory_iterator child(entry.path(), error);
      if (!error) stack.push_back(std::move(child));
      continue;
    }
    if (!is_link && is_media_name(name)) visit(entry, name);
  }
}

MediaCount count_media_files(const fs::path& folder, platform::FileIo& io) {
  MediaCount count;
  media_walk(folder, io, [&](const fs::directory_entry& entry, const std::string&) {
    ++count.count;
    std::error_code error;
    uint64_t size = entry.file_size(error);
    if (!error) count.total_size += size;
  });
  return count;
}

std::vector<MediaRoot> detect_media_roots(const std::string& volume_path, platform::FileIo& io) {
  std::vector<MediaRoot> roots;
  if (platform::holds_nul(volume_path)) return roots;
  auto try_folder = [&](const fs::path& folder, const char* camera_type) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) return;
    MediaCount count = count_media_files(folder, io);
    if (count.count >= 1)
      roots.push_back({utf8_lossy(folder.string()), camera_type, count.count, count.total_size});
  };
  for (const CameraLayout& layout : CAMERA_LAYOUTS) {
    fs::path folder(volume_path);
    for (const char* component : layout.components) folder /= component;
    try_folder(folder, layout.camera_type);
  }
  try_folder(fs::path(volume_path) / "DCIM", "DCIM");
  if (roots.empty()) {
    MediaCount count = count_media_files(volume_path, io);
    if (count.count >= 1) roots.push_back({volume_path, "Genel", count.count, count.total_size});
  }
  return roots;
}

void sort_media_files(std::vector<MediaFile>& files) {
  std::stable_sort(files.begin(), files.end(), [](const MediaFile& a, const MediaFile& b) {
    if (a.modified_at != b.modified_at) return a.modified_at < b.modified_at;
    // std::string compares as unsigned bytes (char_traits<char>::compare).
    return a.name < b.name;
  });
}

namespace {

// The listing's status queries run on several threads: on a card the cache
// does not hold yet each one waits for the medium, and even from the cache
// they cost more than the rest of the listing. A short listing keeps to one
// thread.
constexpr size_t FACTS_THREADS = 8;
constexpr size_t FILES_PER_FACTS_THREAD = 256;
constexpr size_t FACTS_BATCH = 32;

// Length and time from one status query; only a regular file has a length
// to report.
void fill_facts(MediaFile& file, const fs::path& path, platform::FileIo& io) {
  if (auto facts = io.file_facts(path); facts && facts->regular) {
    file.size = facts->length;
    file.modified_at = facts->modified_seconds < 0 ? 0 : static_cast<uint64_t>(facts->modified_seconds);
  }
}

void fill_all_facts(std::vector<MediaFile>& files, const std::vector<fs::path>& paths, platform::FileIo& io) {
  std::atomic<size_t> next{0};
  auto serve = [&] {
    for (;;) {
      size_t from = next.fetch_add(FACTS_BATCH);
      if (from >= files.size()) return;
      for (size_t i = from; i < std::min(files.size(), from + FACTS_BATCH); ++i) fill_facts(files[i], paths[i], io);
    }
  };
  std::vector<std::jthread> helpers;
  size_t wanted = std::min(FACTS_THREADS, files.size() / FILES_PER_FACTS_THREAD);
  for (size_t t = 1; t < wanted; ++t) {
    try {
      helpers.emplace_back(serve);
    } catch (const std::system_error&) {
      break;  // this thread does what the missing helpers would have done
    }
  }
  serve();
}

}  // namespace

std::vector<MediaFile> list_media_files(const std::string& root_path, platform::FileIo& io) {
  std::vector<MediaFile> files;
  std::vector<fs::path> paths;
  media_walk(root_path, io, [&](const fs::directory_entry& entry, const std::string& name) {
    MediaFile file;
    file.name = utf8_lossy(name);
    file.path = utf8_lossy(entry.path().string());
    file.kind = media_kind(file.name);
    files.push_back(std::move(file));
    paths.push_back(entry.path());
  });
  fill_all_facts(files, paths, io);
  sort_media_files(files);
  return files;
}

}  // namespace orv::file_ops
