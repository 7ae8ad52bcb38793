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

#include "shell/service_router.hpp"
#include "shell/shell.hpp"

namespace orv::platform {

struct BridgeMessage {
  std::string key;  // the sending frame's proof that it runs the bridge script
  uint64_t id = 0;
  std::string command;
  std::variant<Json, RawBytes> payload = Json::object();
};

// The event that carries a window's focus changes (the focused flag) to that
// window's page only.
inline constexpr std::string_view kWindowFocusEvent = "orvesta://focus-changed";
// The call the bridge script makes, once per loaded page, when the page starts
// listening to kWindowFocusEvent: from then on it can react to focus loss and
// keys, so a window waiting for its page may be shown. Not a command: the
// bridge answers it itself, before any permission check.
inline constexpr std::string_view kFocusListenedCall = "__focus_listened";

// Larger messages are refused unread (bodies sent through the HTTP service
// travel in them, hence the room).
inline constexpr size_t kMaxBridgeMessageBytes = 32u << 20;

// "invalid args `{key}` for command `{command}`: {detail}"
std::string invalid_arguments_message(std::string_view key, std::string_view command, std::string_view detail);

// Fails when the text is not such a message; `id` is filled when it was
// readable. A message beyond the size or depth bounds, with a member named
// twice or a lone surrogate fails with the invalid-arguments message.
Result<BridgeMessage> parse_bridge_message(std::string_view text, uint64_t* id_out = nullptr,
                                           std::string* key_out = nullptr);

// A fresh random key for one view. Only the view's top frame gets the bridge
// script, which sends the key with every message; the script-message channel
// itself is open to every frame of the view, and a message without the key
// comes from a frame that is not ours and is dropped unanswered.
std::string make_frame_key();

// The script injected at document start of a view's top frame: defines the
// page's private IPC object for `label` (see web/shell/bridge/ipc.ts for its users).
std::string bridge_init_script(std::string_view label, std::string_view frame_key);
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
  // `frame_key` is the key given to the window's bridge script.
  void handle(Shell& shell, std::string_view window_label, std::string_view frame_key, std::string_view message,
              BridgeReply reply);
  ServiceRouter& services() { return services_; }
  // Called with the window's label when its page makes kFocusListenedCall.
  void on_focus_listened(std::function<void(std::string_view window_label)> hook) { focus_listened_ = std::move(hook); }

 private:
  InvokeHandler program_commands_;
  ServiceRouter services_;
  PermissionCheck permission_check_;
  std::function<void(std::string_view window_label)> focus_listened_;
};

}  // namespace orv::platform
