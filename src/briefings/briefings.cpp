/*
 * Lists and reads the Markdown briefings under a root folder. list_briefings walks the root once
 * and descends one level, only into the `ops` folder and into folders named like a month. Every
 * regular file it finds goes through collect_briefings, which keeps `.md` files with UTF-8 names
 * and takes kind, date and label from the stem. The list is then sorted newest date first and cut
 * to the bound. read_briefing refuses an id that leaves the root by its text, checks again after
 * links are resolved, and reads the file whole through read_whole_text, bounded in size and
 * checked as UTF-8.
 */
#include "briefings/briefings.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <span>
#include <system_error>
#include <type_traits>

#include <fmt/format.h>

#include "file_ops/text.hpp"
#include "platform/file_io.hpp"
#include "platform/known_folders.hpp"

namespace orv::briefings {

namespace fs = std::filesystem;

namespace {

// The root folder's name under the home folder, turned into a path through path_from_utf8.
constexpr std::string_view kRootName = "mirvane-digest";
// Files directly inside this folder are listed like root files, with no month.
constexpr std::string_view kOpsFolder = "ops";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The name as UTF-8 text, or none when it is not valid UTF-8 (POSIX names are
// bytes; Windows names are UTF-16 and may hold unpaired surrogates). One
// overload per native form: only the platform's own is called.
[[maybe_unused]] std::optional<std::string> utf8_of_native(const std::string& bytes) {
  // POSIX names are kept byte for byte, but only when they already form valid UTF-8.
  if (!file_ops::is_valid_utf8(bytes)) return std::nullopt;
  return bytes;
}

[[maybe_unused]] std::optional<std::string> utf8_of_native(const std::wstring& wide) {
  // Any exception from converting the wide name gives none, so that file is skipped instead of
  // failing the listing.
  try {
    std::u8string text = fs::path(wide).u8string();
    return std::string(text.begin(), text.end());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> utf8_of(const fs::path& path) { return utf8_of_native(path.native()); }

fs::path path_from_utf8(std::string_view text) {
  // Built from char8_t, so the text is read as UTF-8 whatever the narrow locale encoding is.
  return fs::path(std::u8string(text.begin(), text.end()));
}

// Milliseconds since the epoch, 0 before it.
uint64_t unix_ms(fs::file_time_type time) {
  auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::file_clock::to_sys(time).time_since_epoch());
  // Times before the epoch have a negative count and are clamped to 0.
  return since.count() > 0 ? static_cast<uint64_t>(since.count()) : 0;
}

struct NameParts {
  std::string kind, date, label;
};

NameParts parts_of_stem(const std::string& stem, const std::optional<std::string>& month) {
  // Inside a month folder: a stem in folder "YYYY-MM" gets date "YYYY-MM-01", its whole stem as
  // label, and the fixed kind.
  if (month) return {"customer-reports", *month + "-01", stem};
  if (is_iso_date(stem)) return {"weekly", stem, ""};
  // Bytes, not characters: a multi-byte letter at the hyphen's place is no hyphen.
  if (stem.size() >= 12 && stem[stem.size() - 11] == '-' && is_iso_date(std::string_view(stem).substr(stem.size() - 10)))
    return {stem.substr(0, stem.size() - 11), stem.substr(stem.size() - 10), ""};
  // No date pattern, so the whole stem is the kind.
  return {stem, "", ""};
}

bool is_regular_file_followed(const fs::path& path) {
  std::error_code error;
  // A link to a regular file counts as one; an error counts as not a file.
  return fs::is_regular_file(path, error);  // follows links
}

void collect_folder(std::vector<BriefingEntry>& out, const fs::path& root, const fs::path& folder,
                    const std::optional<std::string>& month) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return;
  // An iteration error ends this folder quietly, and the entries already gathered stay.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const fs::path& path = it->path();
    // Subfolders of `ops` and month folders are not descended into.
    if (is_regular_file_followed(path)) collect_briefings(out, root, path, month);
  }
}

// True when every component of `root` starts `path` and `path` has more.
bool lies_under(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator's empty component
    if (p == path.end() || *p != *r) return false;
  }
  for (; p != path.end(); ++p)
    if (!p->empty()) return true;
  return false;
}

// An id that could name a place outside the root before any link is looked at.
bool escapes_lexically(const fs::path& id) {
  // Absolute ids and ids with a drive or root name are refused, and so is a ".." component
  // anywhere, even one that would come back inside.
  if (id.has_root_name() || id.has_root_directory()) return true;
  for (const fs::path& part : id)
    if (part == "..") return true;
  return false;
}

Result<std::string> read_whole_text(const fs::path& path) {
  auto failed = [](const std::error_code& error) {
    return fail(fmt::format("Brifing okunamadı: {}", file_ops::os_error_text(error)));
  };
  const auto too_large = [&] { return failed(std::make_error_code(std::errc::file_too_large)); };
  auto file = platform::native_file_io().open_regular_read(path);
  if (!file) return failed(file.error());
  auto length = (*file)->length();
  if (!length) return failed(length.error());
  // Measured on the open handle: a file beyond the bound is not read at all.
  if (*length > kMaxBriefingBytes) return too_large();

  // One byte more than measured shows a file that grew since; it may grow up
  // to the bound, never past it.
  std::string text(static_cast<size_t>(*length) + 1, '\0');
  size_t filled = 0;
  for (;;) {
    if (filled == text.size()) {
      if (text.size() > kMaxBriefingBytes) return too_large();
      text.resize(static_cast<size_t>(std::min<uint64_t>(uint64_t{text.size()} * 2, kMaxBriefingBytes + 1)));
    }
    auto got = (*file)->read(std::as_writable_bytes(std::span(text.data() + filled, text.size() - filled)));
    if (!got) return failed(got.error());
    // A read of zero bytes is taken as the end of the file.
    if (*got == 0) break;
    filled += *got;
  }
  text.resize(filled);
  // Checked only after the whole text is read, so an invalid byte anywhere refuses the file.
  if (!file_ops::is_valid_utf8(text)) return fail("Brifing okunamadı: stream did not contain valid UTF-8");
  return text;
}

}  // namespace

// modified_ms and size_bytes stay 0 when collect_briefings could not get both from the file
// system.
void to_json(Json& json, const BriefingEntry& entry) {
  json = Json::object();
  json["id"] = entry.id;
  json["kind"] = entry.kind;
  json["date"] = entry.date;
  json["label"] = entry.label;
  json["modified_ms"] = entry.modified_ms;
  json["size_bytes"] = entry.size_bytes;
}

std::optional<fs::path> briefing_root() {
  auto home = platform::user_home();
  if (!home) return std::nullopt;
  return *home / path_from_utf8(kRootName);
}

bool is_iso_date(std::string_view text) {
  if (text.size() != 10) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // Positions 4 and 7 must be hyphens; every other position must be an ASCII digit.
    bool ok = (i == 4 || i == 7) ? text[i] == '-' : is_digit(text[i]);
    if (!ok) return false;
  }
  return true;
}

bool is_month_name(std::string_view text) {
  if (text.size() != 7) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool ok = i == 4 ? text[i] == '-' : is_digit(text[i]);
    if (!ok) return false;
  }
  return true;
}

bool is_markdown_file(const fs::path& path) { return path.extension().native() == fs::path(".md").native(); }

void collect_briefings(std::vector<BriefingEntry>& out, const fs::path& root, const fs::path& file,
                       const std::optional<std::string>& month) {
  if (!is_markdown_file(file)) return;
  auto stem = utf8_of(file.stem());
  if (!stem) return;
  // The id is the file's path relative to the root with the platform's separator, which
  // read_briefing later joins back onto the root.
  auto id = utf8_of(file.lexically_relative(root).make_preferred());
  if (!id) return;

  BriefingEntry entry;
  entry.id = *id;
  std::error_code time_error, size_error;
  auto written = fs::last_write_time(file, time_error);
  auto size = fs::file_size(file, size_error);
  // Both queries must succeed, or the entry keeps 0 for time and size rather than mixing one known
  // value with one unknown.
  if (!time_error && !size_error) {
    entry.modified_ms = unix_ms(written);
    entry.size_bytes = size;
  }
  NameParts parts = parts_of_stem(*stem, month);
  entry.kind = std::move(parts.kind);
  entry.date = std::move(parts.date);
  entry.label = std::move(parts.label);
  out.push_back(std::move(entry));
}

std::vector<BriefingEntry> list_briefings(const std::optional<fs::path>& root, size_t max_entries) {
  std::vector<BriefingEntry> entries;
  if (!root) return entries;
  std::error_code error;
  fs::directory_iterator it(*root, error);
  if (error) return entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const fs::path& path = it->path();
    if (is_regular_file_followed(path)) {
      collect_briefings(entries, *root, path, std::nullopt);
      continue;
    }
    std::error_code kind_error;
    // Anything neither a regular file nor a folder, and any query error, is skipped.
    if (!fs::is_directory(path, kind_error)) continue;
    auto name = utf8_of(path.filename());
    if (!name) continue;
    // Only `ops` and folders with month names are walked. Other folders are ignored.
    if (*name == kOpsFolder)
      collect_folder(entries, *root, path, std::nullopt);
    else if (is_month_name(*name))
      collect_folder(entries, *root, path, *name);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const BriefingEntry& a, const BriefingEntry& b) {
    // Dates of the form YYYY-MM-DD compare as text in calendar order, and an empty date sorts
    // after every dated entry. Entries with equal dates go newest modification first, and
    // stable_sort keeps directory order for full ties.
    if (a.date != b.date) return a.date > b.date;
    return a.modified_ms > b.modified_ms;
  });
  // Cut after sorting, so the newest entries are the ones kept.
  if (entries.size() > max_entries) entries.resize(max_entries);
  return entries;
}

Result<std::string> read_briefing(const std::optional<fs::path>& root, std::string_view id) {
  if (!root) return fail("Ana dizin bulunamadı");
  fs::path relative = path_from_utf8(id);
  // Refused before the file system is asked, so nothing tells whether a file
  // outside the root exists.
  if (escapes_lexically(relative)) return fail("Geçersiz brifing yolu");
  // Cut at a NUL, the id would resolve to another file.
  if (platform::holds_nul(id)) return fail("Brifing dosyası bulunamadı");

  std::error_code error;
  // canonical resolves every link and fails when the file does not exist.
  fs::path file = fs::canonical(*root / relative, error);
  if (error) return fail("Brifing dosyası bulunamadı");
  // The root is resolved too, so that both sides of the containment check have their links
  // resolved.
  fs::path canonical_root = fs::canonical(*root, error);
  if (error) return fail("Brifing klasörü bulunamadı");
  // A link inside the root that points outside it is refused here.
  if (!lies_under(file, canonical_root)) return fail("Geçersiz brifing yolu");
  // The extension is checked on the resolved target, not on the id the caller gave.
  if (!is_markdown_file(file)) return fail("Yalnız Markdown brifingler okunabilir");
  return read_whole_text(file);
}

}  // namespace orv::briefings
