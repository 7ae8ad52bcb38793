// The bridge's page messages: any text; a message it takes names a command
// and carries arguments or bytes, and the reply script for its id is built.
#include <string>

#include "fuzz_check.hpp"
#include "shell/bridge.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = orv::fuzz::text_of(data, size);
  uint64_t id = 0;
  std::string key;
  auto message = orv::platform::parse_bridge_message(text, &id, &key);
  if (!message) {
    FUZZ_CHECK(!message.error().empty());
    return 0;
  }
  FUZZ_CHECK(message->id == id);
  FUZZ_CHECK(message->key == key);
  if (auto* args = std::get_if<orv::Json>(&message->payload)) (void)args->dump();
  (void)orv::platform::bridge_reply_script(message->id, true, orv::Json(message->command));
  return 0;
}
