/*
 * Makes the temporary names that files still being written carry, recognises them, clears them
 * away and gives the final name. The names come from one process-wide token sequence.
 * is_temporary_name accepts just the form temporary_name writes, and the cleanup relies on that
 * test.
 */
#include "file_ops/partial_files.hpp"

#include <atomic>
#include <random>

#include <fmt/format.h>

#include "file_ops/dest_names.hpp"
#include "file_ops/media_scan.hpp"

namespace orv::file_ops {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view PREFIX = ".orvesta-";
constexpr std::string_view SUFFIX = ".partial";

uint64_t next_token() {
  // The seed is drawn once per process, at the first call; the shift puts one draw of the random
  // device in the upper half.
  static const uint64_t seed = [] {
    std::random_device random;
    return (static_cast<uint64_t>(random()) << 32) ^ random();
  }();
  static std::atomic<uint64_t> counter{0};
  // A bijective mix of the counter: distinct per call, unpredictable across runs.
  uint64_t x = seed + 0x9E3779B97F4A7C15ULL * ++counter;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string temporary_name() { return fmt::format("{}{:016x}{}", PREFIX, next_token(), SUFFIX); }

bool is_temporary_name(std::string_view name) {
  // The prefix's 9 characters, 16 digits and the suffix's 8 make 33. Only lowercase digits pass,
  // as {:016x} writes them: token 0xab gives ".orvesta-00000000000000ab.partial".
  if (name.size() != PREFIX.size() + 16 + SUFFIX.size()) return false;
  if (!name.starts_with(PREFIX) || !name.ends_with(SUFFIX)) return false;
  for (char c : name.substr(PREFIX.size(), 16))
    if (!is_hex_digit(c)) return false;
  return true;
}

void remove_stale_temporaries(platform::FileIo& io, const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(platform::system_path(folder), error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    // Only names of exactly that form that are regular files are removed; a listing error stops
    // the loop and leaves the rest.
    if (!is_temporary_name(listed_name(*it))) continue;
    std::error_code type_error;
    if (it->is_regular_file(type_error)) io.remove_file(it->path());
  }
}

FinalName give_final_name(platform::FileIo& io, const fs::path& temporary, const fs::path& folder,
                          const std::string& name, const fs::path& wanted) {
  fs::path target = wanted;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::error_code error = io.rename_no_replace(temporary, target);
    // Success or any error other than file_exists ends the loop; only a taken name leads to
    // another numbered candidate, at most 100 times.
    if (error != std::errc::file_exists) return {target, error};
    target = unique_destination(folder, name);
  }
  return {target, std::make_error_code(std::errc::file_exists)};
}

}  // namespace orv::file_ops
