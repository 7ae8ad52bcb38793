/*
 * Reads the embedded interface from the generated table. get_asset finds an entry by exact key and
 * decodes its brotli stream, while the other functions list the keys and copy out the script hash
 * sources.
 */
#include "assets/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "assets/asset_table.hpp"

namespace orv::assets {
namespace {

constexpr std::size_t kPieceSize = 4096;

// Lets the unique_ptr free the decoder on every return path of decode_brotli.
struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using DecoderPtr = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

}  // namespace

std::optional<std::vector<uint8_t>> decode_brotli(std::span<const uint8_t> compressed) {
  DecoderPtr decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<uint8_t> decoded;
  // The compressed size is only a lower guess of the output size; the vector still grows as
  // needed.
  decoded.reserve(compressed.size());
  std::array<uint8_t, kPieceSize> piece{};
  std::size_t consumed = 0;

  for (;;) {
    // Input is offered at most 4096 bytes at a time: a 10000-byte stream the decoder takes whole
    // is offered 4096, 4096 and then 1808 bytes.
    const std::size_t offered = std::min(kPieceSize, compressed.size() - consumed);
    const uint8_t* next_in = compressed.data() + consumed;
    std::size_t available_in = offered;
    uint8_t* next_out = piece.data();
    std::size_t available_out = piece.size();

    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    consumed += offered - available_in;
    // next_out was advanced past the bytes written, so this appends exactly the output of this
    // call.
    decoded.insert(decoded.end(), piece.data(), next_out);

    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return decoded;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // Empty input also ends here: offered is 0, and consumed already equals the size of 0.
        if (consumed == compressed.size()) return std::nullopt;  // the stream was cut short
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

std::optional<std::vector<uint8_t>> get_asset(std::string_view key) {
  const AssetEntry* entry = find_asset_entry(kAssetTable, key);
  if (entry == nullptr) return std::nullopt;
  return decode_brotli(entry->brotli);
}

std::vector<std::string_view> asset_keys() {
  std::vector<std::string_view> keys;
  keys.reserve(kAssetTable.entries.size());
  for (const AssetEntry& entry : kAssetTable.entries) keys.push_back(entry.key);
  return keys;
}

std::vector<std::string> global_script_sources() {
  return {kAssetTable.global_script_sources.begin(), kAssetTable.global_script_sources.end()};
}

std::optional<std::string> page_script_source(std::string_view page_key) {
  // This is a linear scan, and the first matching page wins.
  for (const PageScriptSource& page : kAssetTable.page_script_sources) {
    if (page.page_key == page_key) return std::string(page.source);
  }
  return std::nullopt;
}

}  // namespace orv::assets
