/*
 * Reads a release manifest from a file or from text and accepts only a JSON object within 64 KiB.
 * read_release_manifest caps its file read at that same limit and hands the text to
 * parse_release_manifest, and manifest_text picks string members out of the resulting object.
 */
#include "base/json_text.hpp"
#include "base/small_file.hpp"
#include "platform/update_install.hpp"

namespace orv::platform {

namespace {

// Five short members; a file far beyond that is not one the packaging wrote.
constexpr uint64_t kMaxManifestBytes = 64 * 1024;

}  // namespace

std::optional<Json> read_release_manifest(const std::filesystem::path& file) {
  auto text = read_small_file(file, kMaxManifestBytes);
  if (!text) return std::nullopt;
  return parse_release_manifest(*text);
}

std::optional<Json> parse_release_manifest(std::string_view text) {
  JsonReadOptions options;
  options.max_bytes = kMaxManifestBytes;
  JsonRead read = read_json(text, options);
  if (!read.ok() || !read.value.is_object()) return std::nullopt;
  return std::move(read.value);
}

// A missing key, or a member that is not a string (a number, say), gives the empty text.
std::string manifest_text(const Json& manifest, const char* key) {
  auto it = manifest.find(key);
  return it != manifest.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace orv::platform
