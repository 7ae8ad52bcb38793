/*
 * Decides whether a file already sits at its destination and which free name a new copy takes.
 * Both walk the same name sequence: the plain name, then stem_2, stem_3 and so on with the
 * original extension part. already_copied compares each candidate by length and by its first and
 * last EDGE_SIZE bytes. The source is read lazily, at most once per call. unique_destination
 * returns the first name that does not exist.
 */
#include "file_ops/dest_names.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <system_error>

#include <fmt/format.h>

namespace orv::file_ops {

namespace fs = std::filesystem;

namespace {

// For example, "C0001", 2 and ".MP4" give "C0001_2.MP4".
std::string numbered_name(const std::string& stem, uint64_t n, const std::string& extension_part) {
  return fmt::format("{}_{}{}", stem, n, extension_part);
}

// Nothing is there when the file system reports no entry, links followed.
bool exists_at(const fs::path& path) {
  std::error_code error;
  // An error from exists counts as no entry, so an unreadable path is treated as free.
  return fs::exists(platform::system_path(path), error);
}

}  // namespace

std::pair<std::string, std::string> split_name(std::string_view name) {
  size_t dot = name.rfind('.');
  // The last dot splits the name; a leading dot or ".." keeps the whole name as the stem with an
  // empty extension part.
  if (dot == std::string_view::npos || dot == 0 || name == "..") return {std::string(name), ""};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

std::optional<FileEdges> read_edges(platform::FileIo& io, const fs::path& path) {
  auto file = io.open_read(path, platform::ReadCache::Normal, platform::ReadPattern::Edges);
  if (!file) return std::nullopt;
  auto length = (*file)->length();
  if (!length) return std::nullopt;
  // A file just opened stands at its start, and length() leaves it there.
  auto read_at = [&](uint64_t offset, size_t n) -> std::optional<std::vector<std::byte>> {
    if (offset != 0 && (*file)->seek(offset)) return std::nullopt;
    std::vector<std::byte> bytes(n);
    size_t have = 0;
    while (have < n) {
      auto got = (*file)->read(std::span(bytes).subspan(have));
      if (!got) {
        // An interrupted read is retried; a zero-byte read before n bytes means the file ended
        // early, and the edges are then given up.
        if (got.error() == std::errc::interrupted) continue;
        return std::nullopt;
      }
      if (*got == 0) return std::nullopt;
      have += *got;
    }
    return bytes;
  };
  FileEdges edges;
  edges.length = *length;
  // A 10 000-byte file reads 10 000 bytes as its start only; a 102 400-byte file reads bytes 0–65
  // 535, then 65 536 bytes from offset 36 864, and the two overlap.
  size_t n = static_cast<size_t>(std::min<uint64_t>(*length, EDGE_SIZE));
  auto start = read_at(0, n);
  if (!start) return std::nullopt;
  edges.start = std::move(*start);
  // A file no longer than one edge is its own end.
  if (*length > EDGE_SIZE) {
    auto end = read_at(*length - n, n);
    if (!end) return std::nullopt;
    edges.end = std::move(*end);
  }
  return edges;
}

namespace {

// Compared as memory: the element-wise comparison of std::byte vectors is a
// loop over single bytes.
bool same_bytes(std::span<const std::byte> a, std::span<const std::byte> b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// `source` is read at most once, when a candidate of the right length needs it.
bool same_file_edges(platform::FileIo& io, const fs::path& candidate, uint64_t expected_length,
                     const fs::path& source, std::optional<std::optional<FileEdges>>& source_edges) {
  auto facts = io.file_facts(candidate);
  // A missing, non-regular or wrong-length candidate is rejected before any of its bytes are read.
  if (!facts || !facts->regular || facts->length != expected_length) return false;
  // An empty outer optional means the source is not read yet; an empty inner one means its read
  // failed, so every later candidate is rejected.
  if (!source_edges) source_edges = read_edges(io, source);
  if (!*source_edges) return false;
  auto theirs = read_edges(io, candidate);
  return theirs && same_bytes(theirs->start, (**source_edges).start) && same_bytes(theirs->end, (**source_edges).end);
}

}  // namespace

bool already_copied(platform::FileIo& io, const fs::path& folder, const std::string& name,
                    uint64_t expected_length, const fs::path& source) {
  std::optional<std::optional<FileEdges>> source_edges;
  if (same_file_edges(io, folder / name, expected_length, source, source_edges)) return true;
  auto [stem, extension_part] = split_name(name);
  // The walk stops at the first missing numbered name, so with _2 absent a present _3 is not
  // checked.
  for (uint64_t n = 2;; ++n) {
    fs::path candidate = folder / numbered_name(stem, n, extension_part);
    if (!exists_at(candidate)) return false;
    if (same_file_edges(io, candidate, expected_length, source, source_edges)) return true;
  }
}

fs::path unique_destination(const fs::path& folder, const std::string& name) {
  fs::path plain = folder / name;
  if (!exists_at(plain)) return plain;
  auto [stem, extension_part] = split_name(name);
  // With C0001.MP4 and C0001_2.MP4 present, this returns C0001_3.MP4.
  for (uint64_t n = 2;; ++n) {
    fs::path candidate = folder / numbered_name(stem, n, extension_part);
    if (!exists_at(candidate)) return candidate;
  }
}

}  // namespace orv::file_ops
