// The release manifest of an unpacked update: any text; a manifest it takes
// is a JSON object, whose members are read as text or as nothing.
#include "fuzz_check.hpp"
#include "platform/update_install.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto manifest = orv::platform::parse_release_manifest(orv::fuzz::text_of(data, size));
  if (!manifest) return 0;
  FUZZ_CHECK(manifest->is_object());
  for (const char* key : {"name", "version", "target", "arch", "executable"}) {
    const std::string text = orv::platform::manifest_text(*manifest, key);
    auto it = manifest->find(key);
    if (it == manifest->end() || !it->is_string()) FUZZ_CHECK(text.empty());
  }
  return 0;
}
