/*
 * Performs a two-level perfect-hash lookup into the generated asset table, using a seeded string
 * hash.
 */
#include "assets/asset_table.hpp"

namespace orv::assets {

std::uint32_t asset_key_hash(std::uint32_t seed, std::string_view key) {
  std::uint32_t h = 0x811c9dc5u ^ (seed * 0x9e3779b9u);
  for (char c : key) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 0x01000193u;
  }
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

const AssetEntry* find_asset_entry(const AssetTable& table, std::string_view key) {
  if (table.entries.empty() || table.bucket_seeds.empty() || table.slot_entries.empty()) return nullptr;
  const std::uint32_t bucket = asset_key_hash(0, key) % table.bucket_seeds.size();
  // The first hash, with seed 0, picks a bucket; that bucket's seed then picks the slot, so each
  // key maps to a single slot.
  const std::uint32_t slot = asset_key_hash(table.bucket_seeds[bucket], key) % table.slot_entries.size();
  const std::uint16_t index = table.slot_entries[slot];
  if (index >= table.entries.size()) return nullptr;
  const AssetEntry& entry = table.entries[index];
  // Every string lands in some slot, so only this key compare rejects unknown keys.
  return entry.key == key ? &entry : nullptr;
}

}  // namespace orv::assets
