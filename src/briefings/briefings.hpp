// The briefing reader: Markdown reports that another tool writes into
// `mirvane-digest` under the user's profile folder, listed by a file-name rule
// and read without ever leaving that folder. Stateless; nothing is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/core_types.hpp"

namespace orv::briefings {

// A briefing is a report of a few pages; a larger file is refused unread, so
// one click never holds more than this in memory.
inline constexpr uint64_t kMaxBriefingBytes = 4u << 20;
// One listing answers this many entries at most, the first of its order
// (newest first); older files stay readable by their id.
inline constexpr size_t kMaxListedBriefings = 5000;

struct BriefingEntry {
  std::string id;  // path relative to the root, with the platform's separator
  std::string kind;
  std::string date;   // YYYY-MM-DD or empty
  std::string label;  // free label or empty
  uint64_t modified_ms = 0;
  uint64_t size_bytes = 0;

  bool operator==(const BriefingEntry&) const = default;
};

void to_json(Json& json, const BriefingEntry& entry);

// `mirvane-digest` inside the user's profile folder; none without a profile folder.
std::optional<std::filesystem::path> briefing_root();

// Ten bytes: four digits, '-', two digits, '-', two digits (no calendar check).
bool is_iso_date(std::string_view text);
// Seven bytes: four digits, '-', two digits (no range check).
bool is_month_name(std::string_view text);
// The extension is exactly "md" (case-sensitive).
bool is_markdown_file(const std::filesystem::path& path);

// Appends the entry of `file` (a regular file directly inside `root`, `ops`
// or a month folder named `month`), or nothing when the name rules leave it out.
void collect_briefings(std::vector<BriefingEntry>& out, const std::filesystem::path& root,
                       const std::filesystem::path& file, const std::optional<std::string>& month);

// The briefings under `root`, newest date first, the first `max_entries` of
// that order; empty when there is no root or it cannot be listed.
std::vector<BriefingEntry> list_briefings(const std::optional<std::filesystem::path>& root,
                                          size_t max_entries = kMaxListedBriefings);

// The whole text of the briefing `id` under `root`, or the user-facing message.
// Only a regular file is opened, never waiting (a pipe or a device named like
// a briefing is refused), and only up to kMaxBriefingBytes.
Result<std::string> read_briefing(const std::optional<std::filesystem::path>& root, std::string_view id);

}  // namespace orv::briefings
