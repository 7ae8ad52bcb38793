// The shape of the generated asset table (tools/embed-assets writes the data).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace orv::assets {

struct AssetEntry {
  std::string_view key;               // URL path: "/index.html", "/assets/…"
  std::span<const std::uint8_t> brotli;  // one complete brotli stream of the file
};

struct PageScriptSource {
  std::string_view page_key;
  std::string_view source;  // 'sha256-…' of the page's inline script
};

struct AssetTable {
  std::span<const AssetEntry> entries;         // ascending by key
  std::span<const std::uint32_t> bucket_seeds;  // second-level seed per first-level bucket
  std::span<const std::uint16_t> slot_entries;  // slot -> index into entries, one slot per entry
  std::span<const std::string_view> global_script_sources;  // ascending
  std::span<const PageScriptSource> page_script_sources;
};

// Generated at build time from the built interface.
extern const AssetTable kAssetTable;

// Must match keyHash in tools/embed-assets/embed-lib.mjs bit for bit.
std::uint32_t asset_key_hash(std::uint32_t seed, std::string_view key);

// Perfect-hash lookup: two hashes, one slot, one key compare; no allocation.
const AssetEntry* find_asset_entry(const AssetTable& table, std::string_view key);

}  // namespace orv::assets
