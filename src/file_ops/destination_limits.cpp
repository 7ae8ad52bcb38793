/*
 * Maps a filesystem type to its known limits and checks one file's size and name against them. It
 * gives back a message or nothing. The size is checked before the name, so a file that is both too
 * large and badly named reports only its size.
 */
#include "file_ops/destination_limits.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace orv::file_ops {

namespace {

constexpr uint64_t FAT_MAX_FILE_SIZE = 0xFFFFFFFFull;  // 4 GiB - 1
constexpr std::string_view REFUSED_CHARACTERS = "\"*/:<>?\\|";

// Control bytes are shown as a code point, so a tab gives "U+0009"; other bytes are shown in
// quotes.
std::string shown_character(unsigned char c) {
  if (c < 0x20) return fmt::format("U+{:04X}", c);
  return fmt::format("\"{}\"", static_cast<char>(c));
}

}  // namespace

std::optional<DestinationLimits> destination_limits(std::string_view type) {
  // Linux names every FAT "vfat" (or "msdos"); Windows "FAT" or "FAT32".
  if (type == "vfat" || type == "msdos" || type == "fat" || type == "fat12" || type == "fat16" || type == "fat32")
    return DestinationLimits{"FAT", FAT_MAX_FILE_SIZE, true};
  if (type == "exfat") return DestinationLimits{"exFAT", std::nullopt, true};
  return std::nullopt;
}

std::optional<std::string> destination_refusal(const DestinationLimits& limits, const std::string& name,
                                               uint64_t size) {
  // The limit itself is allowed: a file of exactly 0xFFFFFFFF bytes passes.
  if (limits.max_file_size && size > *limits.max_file_size)
    return fmt::format("Dosya hedef dosya sistemi için çok büyük ({}): {} bayt, {} en fazla {} bayt alır", name, size,
                       limits.filesystem, *limits.max_file_size);
  if (!limits.refuses_windows_characters) return std::nullopt;
  std::vector<std::string> refused;
  // Bytes of 0x80 and above pass. Each refused character is listed once, in first-seen order, so
  // "a:b:c?" lists the colon and then the question mark.
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && REFUSED_CHARACTERS.find(c) == std::string_view::npos) continue;
    std::string shown = shown_character(byte);
    if (std::ranges::find(refused, shown) == refused.end()) refused.push_back(std::move(shown));
  }
  if (refused.empty()) return std::nullopt;
  return fmt::format("Dosya adı hedef dosya sisteminde kullanılamaz ({}): {} adlarda şu karakterleri kabul etmiyor: {}",
                     name, limits.filesystem, fmt::join(refused, ", "));
}

}  // namespace orv::file_ops
