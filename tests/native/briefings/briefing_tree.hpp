// The briefing tests' temporary profile folder with its `mirvane-digest`
// root, shared by the portable and the Linux-only cases.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "briefings/briefings.hpp"

namespace orv::briefings {

// Failure messages show the entry, not its bytes.
inline void PrintTo(const BriefingEntry& entry, std::ostream* out) {
  *out << "{" << entry.id << ", " << entry.kind << ", " << entry.date << ", " << entry.label << ", "
       << entry.modified_ms << ", " << entry.size_bytes << "}";
}

}  // namespace orv::briefings

namespace orv::test {

namespace fs = std::filesystem;
using orv::briefings::BriefingEntry;
using orv::briefings::list_briefings;

// The platform separator as a one-character string, so expected ids built as "ops" + kSep + "x.md"
// match the listing's ids.
inline const std::string kSep(1, static_cast<char>(fs::path::preferred_separator));

inline fs::path unique_temp(const std::string& prefix) {
  std::random_device random;
  // Two random_device draws appended to the prefix give each fixture its own folder under the
  // system temp directory.
  fs::path path = fs::temp_directory_path() / (prefix + std::to_string(random()) + std::to_string(random()));
  fs::create_directories(path);
  return path;
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  // Parent folders are created first; binary mode with trunc makes the file size equal
  // bytes.size(), e.g. 1 for "x".
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sets a file's modification time to `ms` after the epoch (negative: before it).
inline void set_modified(const fs::path& path, long long ms) {
  auto sys = std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
  // last_write_time takes a file_clock time, so the system_clock point is converted with from_sys.
  fs::last_write_time(path, std::chrono::file_clock::from_sys(sys));
}

class BriefingTree : public ::testing::Test {
 protected:
  // home is initialized before root because it is declared first; each test starts with an empty
  // mirvane-digest folder.
  BriefingTree() : home(unique_temp("orv-briefings-")), root(home / "mirvane-digest") { fs::create_directories(root); }
  ~BriefingTree() override {
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing in the destructor.
    fs::remove_all(home, ignored);
  }

  // The default time 1'700'000'000'000 is what listing tests expect back as modified_ms.
  fs::path add(const std::string& relative, const std::string& text = "# Brifing\n", long long modified_ms = 1'700'000'000'000) {
    fs::path path = root / relative;
    write_file(path, text);
    set_modified(path, modified_ms);
    return path;
  }
  std::vector<std::string> listed_ids() const {
    std::vector<std::string> ids;
    for (const auto& entry : list_briefings(root)) ids.push_back(entry.id);
    return ids;
  }
  // The pointer points into entries and is valid only while that vector lives; nullptr when no id
  // matches.
  const BriefingEntry* find(const std::vector<BriefingEntry>& entries, const std::string& id) const {
    for (const auto& entry : entries)
      if (entry.id == id) return &entry;
    return nullptr;
  }

  fs::path home;
  fs::path root;
};

}  // namespace orv::test
