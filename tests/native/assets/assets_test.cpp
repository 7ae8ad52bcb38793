#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "assets/asset_table.hpp"
#include "assets/assets.hpp"
#include "test_paths.hpp"

namespace {

namespace fs = std::filesystem;
using orv::assets::asset_keys;
using orv::assets::decode_brotli;
using orv::assets::get_asset;
using orv::assets::kAssetTable;

std::string as_text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::vector<uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 'sha256-<base64>' computed here independently of the build script.
std::string csp_source_of(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  EXPECT_EQ(crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), 0);
  std::string base64(sodium_base64_ENCODED_LEN(sizeof(digest), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(base64.data(), base64.size(), digest, sizeof(digest), sodium_base64_VARIANT_ORIGINAL);
  base64.resize(base64.find('\0'));
  return "'sha256-" + base64 + "'";
}

nlohmann::json manifest() {
  std::ifstream in(fs::path(orv::test::binary_dir()) / "generated" / "asset_manifest.json");
  return nlohmann::json::parse(in);
}

bool is_script_key(std::string_view key) { return key.ends_with(".js") || key.ends_with(".mjs"); }

std::span<const uint8_t> compressed_page() {
  const orv::assets::AssetEntry* entry = orv::assets::find_asset_entry(kAssetTable, "/index.html");
  EXPECT_NE(entry, nullptr);
  return entry ? entry->brotli : std::span<const uint8_t>{};
}

TEST(Assets, PageDecodesWithTheThemeScriptAndMountPoint) {
  const auto page = get_asset("/index.html");
  ASSERT_TRUE(page.has_value());
  const std::string html = as_text(*page);
  EXPECT_NE(html.find("<html lang=\"tr\">"), std::string::npos);
  EXPECT_NE(html.find("localStorage.getItem(\"theme\")"), std::string::npos);
  EXPECT_NE(html.find("(prefers-color-scheme: dark)"), std::string::npos);
  EXPECT_NE(html.find("<title>Orvesta</title>"), std::string::npos);
  EXPECT_NE(html.find("<div id=\"root\"></div>"), std::string::npos);
  // The theme script must come before the entry module so the first paint is themed.
  EXPECT_LT(html.find("<script>"), html.find("<script type=\"module\""));
}

TEST(Assets, KeysOutsideTheTableGiveNothing) {
  const std::vector<std::string> misses{
      "", "/", "index.html", "/index.htm", "/index.html/", "/INDEX.HTML", "/index.html ", "/assets/",
      "/assets/missing.js", "/../index.html", std::string("/index.html\0", 12),
  };
  for (const std::string& key : misses) EXPECT_FALSE(get_asset(key).has_value()) << '"' << key << '"';
  // A key one character longer than a real key lands on a real slot and must still miss.
  for (std::string_view key : asset_keys()) EXPECT_FALSE(get_asset(std::string(key) + "x").has_value()) << key;
}

TEST(Assets, EveryKeyIsFoundInItsOwnSlot) {
  ASSERT_FALSE(kAssetTable.entries.empty());
  EXPECT_EQ(kAssetTable.slot_entries.size(), kAssetTable.entries.size());
  for (const orv::assets::AssetEntry& entry : kAssetTable.entries) {
    const orv::assets::AssetEntry* found = orv::assets::find_asset_entry(kAssetTable, entry.key);
    ASSERT_NE(found, nullptr) << entry.key;
    EXPECT_EQ(found, &entry);
  }
}

TEST(Assets, KeyHashMatchesTheBuildScript) {
  // The generator (tools/embed-assets) checks the same values for its own hash.
  struct Case {
    uint32_t seed;
    std::string key;
    uint32_t expected;
  };
  const std::vector<Case> cases{
      {0, "", 0xab3e7c0bu},
      {0, "/index.html", 0x1f835cc5u},
      {7, "/assets/index-BR8bj3Y0.js", 0xa4f04c4au},
      {0xffffffffu, "/assets/\xc4\x9f.css", 0x16d6f3ddu},
  };
  for (const Case& c : cases) EXPECT_EQ(orv::assets::asset_key_hash(c.seed, c.key), c.expected) << c.key;
}

TEST(Assets, TruncatedStreamsGiveNothing) {
  const std::span<const uint8_t> page = compressed_page();
  ASSERT_GT(page.size(), 8u);
  ASSERT_TRUE(decode_brotli(page).has_value());
  for (std::size_t length : {std::size_t{0}, std::size_t{1}, page.size() / 2, page.size() - 1}) {
    EXPECT_FALSE(decode_brotli(page.first(length)).has_value()) << "length " << length;
  }
}

TEST(Assets, GarbledStreamsGiveNothing) {
  const std::vector<std::vector<uint8_t>> garbled{
      {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
      std::vector<uint8_t>(5000, 0xff),
      {'<', 'h', 't', 'm', 'l', '>'},
  };
  for (const auto& bytes : garbled) EXPECT_FALSE(decode_brotli(bytes).has_value()) << bytes.size() << " bytes";
}

TEST(Assets, EveryEntryDecodesToTheBuiltFileByteForByte) {
  const nlohmann::json built = manifest();
  const fs::path dist = built.at("dist").get<std::string>();

  std::set<std::string> on_disk;
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    if (item.is_regular_file()) on_disk.insert("/" + fs::relative(item.path(), dist).generic_string());
  }
  const std::vector<std::string_view> keys = asset_keys();
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), on_disk);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));

  for (std::string_view key : keys) {
    const auto decoded = get_asset(key);
    ASSERT_TRUE(decoded.has_value()) << key;
    EXPECT_EQ(*decoded, read_file(dist / std::string(key.substr(1)))) << key;
    EXPECT_EQ(decoded->size(), built.at("files").at(std::string(key)).at("size").get<std::size_t>()) << key;
  }
}

TEST(Assets, PageSourceIsTheHashOfTheInlineScript) {
  const std::string html = as_text(get_asset("/index.html").value());
  const std::string open = "<script>";
  const std::size_t start = html.find(open);
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = html.find("</script>", start);
  ASSERT_NE(end, std::string::npos);
  const std::string script = html.substr(start + open.size(), end - start - open.size());

  const auto source = orv::assets::page_script_source("/index.html");
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(source->size(), 53u);
  EXPECT_EQ(*source, csp_source_of(script));
  // One changed character must give a different source, or the policy would not guard the script.
  std::string tampered = script;
  tampered[tampered.size() / 2] ^= 1;
  EXPECT_NE(*source, csp_source_of(tampered));

  EXPECT_FALSE(orv::assets::page_script_source("/assets/missing.html").has_value());
}

TEST(Assets, GlobalSourcesAreTheSortedHashesOfEveryScript) {
  std::vector<std::string> expected;
  for (std::string_view key : asset_keys()) {
    if (is_script_key(key)) expected.push_back(csp_source_of(as_text(get_asset(key).value())));
  }
  std::sort(expected.begin(), expected.end());
  ASSERT_FALSE(expected.empty());

  const std::vector<std::string> sources = orv::assets::global_script_sources();
  EXPECT_EQ(sources, expected);
  EXPECT_TRUE(std::is_sorted(sources.begin(), sources.end()));
  for (const std::string& source : sources) EXPECT_EQ(source.size(), 53u) << source;
}

}  // namespace
