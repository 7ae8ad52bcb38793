// The embedded interface: one page, its script modules and one stylesheet,
// each stored brotli-compressed in a table fixed at build time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::assets {

// Exact-match lookup, then decoding. A missing key or a broken stream gives nothing.
std::optional<std::vector<uint8_t>> get_asset(std::string_view key);

// One complete brotli stream, decoded in 4096-byte pieces. An error, or input
// that ends before the stream does, gives nothing.
std::optional<std::vector<uint8_t>> decode_brotli(std::span<const uint8_t> compressed);

// Every key of the table, in table order.
std::vector<std::string_view> asset_keys();

// 'sha256-…' sources of the script assets, ascending, and of a page's inline script.
std::vector<std::string> global_script_sources();
std::optional<std::string> page_script_source(std::string_view page_key);

}  // namespace orv::assets
