// The page <-> native bridge, independent of the web view that carries it.
// A page posts {"id", "cmd", "args"} (or "bytes" in base64 instead of args);
// the answer goes back by evaluating a resolve call with the same id, so task
// answers may arrive in any order. Backends only move these texts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/service_router.hpp"
#include "platform/shell.hpp"

namespace orv::platform {

struct BridgeMessage {
  uint64_t id = 0;
  std::string command;
  std::variant<Json, RawBytes> payload = Json::object();
};

// Fails when the text is not such a message; `id` is filled when it was readable.
Result<BridgeMessage> parse_bridge_message(std::string_view text, uint64_t* id_out = nullptr);

// The script injected at document start of every page: defines the page's
// private IPC object for `label` (see web/shell/ipc.ts for its users).
std::string bridge_init_script(std::string_view label);
// Script texts the backend evaluates in a page.
std::string bridge_reply_script(uint64_t id, bool ok, const Json& value);
std::string bridge_event_script(std::string_view event, const Json& payload);

using BridgeReply = std::function<void(uint64_t id, bool ok, const Json& value)>;

// The refusal message when `window_label` may not call the service command
// `key` ("family|command"), or nothing when it may.
using PermissionCheck =
    std::function<std::optional<std::string>(std::string_view window_label, std::string_view key)>;

// Routes one message from the page of `window_label`: service commands after
// the permission check, the program's own commands to its dispatcher. Every
// message with a readable id is answered exactly once through `reply`.
class Bridge {
 public:
  Bridge(InvokeHandler program_commands, ServiceRouter services, PermissionCheck permission_check);
  void handle(Shell& shell, std::string_view window_label, std::string_view message, BridgeReply reply);
  ServiceRouter& services() { return services_; }

 private:
  InvokeHandler program_commands_;
  ServiceRouter services_;
  PermissionCheck permission_check_;
};

}  // namespace orv::platform
