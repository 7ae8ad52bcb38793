/*
 * Empty versions of the asset functions: no asset is ever found, and the key and source lists are
 * empty.
 */
#include "assets/assets.hpp"

namespace orv::assets {

std::optional<std::vector<uint8_t>> get_asset(std::string_view) { return std::nullopt; }
std::vector<std::string_view> asset_keys() { return {}; }
std::vector<std::string> global_script_sources() { return {}; }
std::optional<std::string> page_script_source(std::string_view) { return std::nullopt; }

}  // namespace orv::assets
