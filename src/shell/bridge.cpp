/*
 * Reads the messages a page's bridge script posts, checks each against the frame's key, and sends
 * it to a service handler or to the program commands. It also builds the scripts that install the
 * bridge and deliver replies and events. parse_bridge_message reads a message strictly. When the
 * text is not JSON at all, it falls back to peek_call to recover the id, key and command, so the
 * page's promise can still be rejected. Bridge::handle compares the key before anything else, then
 * routes by the "plugin:" prefix. It answers through a Responder bound to the message id. Values
 * placed in scripts always go in as JSON literals.
 */
#include "shell/bridge.hpp"

#include <sodium.h>

#include <memory>
#include <optional>
#include <utility>

#include "base/json_text.hpp"

namespace orv::platform {

namespace {

// Commands with this prefix go to the service router, keyed by the rest of the name; all others go
// to the program commands.
constexpr std::string_view kServicePrefix = "plugin:";

Result<RawBytes> decode_base64(std::string_view text) {
  // Base64 yields 3 bytes per 4 characters. The extra 3 covers a length that is not a multiple of
  // 4, and the buffer is cut to the decoded length afterwards.
  RawBytes bytes(text.size() * 3 / 4 + 3);
  size_t length = 0;
  // With no characters to ignore and no end pointer, libsodium fails unless the whole text is
  // base64 in the standard padded alphabet.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return fail("the bytes payload is not valid base64");
  bytes.resize(length);
  return bytes;
}

// JSON text is a valid script expression; this keeps a "</script>"-like
// sequence or stray line separators from mattering anywhere it is pasted.
std::string script_literal(const Json& value) {
  // Compact output, with non-ASCII kept as UTF-8. Invalid UTF-8 is replaced with U+FFFD instead of
  // making the dump throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

namespace {

// The bridge script writes `{"key":"...","id":N,"cmd":"..."` first; for a
// message that cannot be read as a whole this still finds the call to answer.
struct PeekedCall {
  std::string key;
  uint64_t id = 0;
  std::string command;
};

std::optional<PeekedCall> peek_call(std::string_view text) {
  constexpr std::string_view kKeyStart = R"({"key":")";
  constexpr std::string_view kIdStart = R"(","id":)";
  constexpr std::string_view kCmdStart = R"(,"cmd":")";
  // Only the exact prefix the bridge script writes is recognized; other spacing or another key
  // order gives none.
  if (!text.starts_with(kKeyStart)) return std::nullopt;
  // The first quote ends the key, and a key whose closing quote lies beyond offset 256 is not
  // taken.
  const size_t key_end = text.find('"', kKeyStart.size());
  if (key_end == std::string_view::npos || key_end > 256) return std::nullopt;
  const std::string key(text.substr(kKeyStart.size(), key_end - kKeyStart.size()));
  if (text.substr(key_end, kIdStart.size()) != kIdStart) return std::nullopt;
  size_t at = key_end + kIdStart.size();
  uint64_t id = 0;
  size_t digits = 0;
  // At most 19 digits, so id * 10 + digit cannot overflow: nineteen nines is below 2^64.
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 19) {
    id = id * 10 + uint64_t(text[at] - '0');
    ++at;
    ++digits;
  }
  if (digits == 0 || text.substr(at, kCmdStart.size()) != kCmdStart) return std::nullopt;
  // For {"key":"ab","id":7,"cmd":"x"...: key_end is 10, at becomes 17 and then 18 after the digit,
  // and name_start is 18 + 8 - 1 = 25, the quote before x.
  const size_t name_start = at + kCmdStart.size() - 1;  // the opening quote
  size_t end = name_start + 1;
  while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
  // An unterminated name, or one longer than 1024 bytes counting its opening quote, gives none.
  if (end >= text.size() || end - name_start > 1024) return std::nullopt;
  JsonReadOptions options;
  options.report_lone_surrogates = true;
  // The quoted name is read as a JSON string, so its escapes decode as they would in a full parse.
  JsonRead name = read_json(text.substr(name_start, end + 1 - name_start), options);
  if (!name.ok() || !name.value.is_string()) return std::nullopt;
  return PeekedCall{key, id, name.value.get<std::string>()};
}

// The argument a fault lies under; the whole argument object when it is not
// under one of its members.
std::string faulty_argument(const std::vector<std::string>& path) {
  // A fault path of args followed by a member name points at that member. A fault at args itself
  // or anywhere else names args.
  if (path.size() >= 2 && path[0] == "args") return path[1];
  return "args";
}

}  // namespace

std::string invalid_arguments_message(std::string_view key, std::string_view command, std::string_view detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(detail);
}

Result<BridgeMessage> parse_bridge_message(std::string_view text, uint64_t* id_out, std::string* key_out) {
  JsonReadOptions options;
  options.max_bytes = kMaxBridgeMessageBytes;
  options.report_lone_surrogates = true;
  JsonRead read = read_json(text, options);
  // Text that is not JSON or is over the size limit leaves no value to inspect. So the id, key and
  // command are taken from the prefix, letting the caller reject the right call.
  if (read.fault == JsonFault::NotJson || read.fault == JsonFault::TooLarge) {
    if (auto call = peek_call(text)) {
      if (id_out) *id_out = call->id;
      if (key_out) *key_out = call->key;
      // The whole argument object is named because the fault cannot be placed inside it.
      return fail(invalid_arguments_message("args", call->command, read.detail));
    }
    return fail("the bridge message is not a JSON object");
  }
  // Other faults still leave a parsed value. So the envelope is checked first, and the fault is
  // reported against the command further down.
  Json& message = read.value;
  if (!message.is_object()) return fail("the bridge message is not a JSON object");
  BridgeMessage parsed;
  // A missing or non-string key stays empty, and an empty key never matches a frame key in handle.
  if (auto key = message.find("key"); key != message.end() && key->is_string()) parsed.key = key->get<std::string>();
  // Key and id are handed out as soon as they are known, so a later failure can still be answered.
  if (key_out) *key_out = parsed.key;
  auto id = message.find("id");
  // Only an unsigned integer id is accepted; a negative or fractional one fails before any id is
  // reported.
  if (id == message.end() || !id->is_number_unsigned()) return fail("the bridge message has no numeric id");
  parsed.id = id->get<uint64_t>();
  if (id_out) *id_out = parsed.id;
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return fail("the bridge message names no command");
  parsed.command = cmd->get<std::string>();
  // A fault inside a readable envelope becomes an invalid-arguments error that names the argument
  // it lies under.
  if (!read.ok()) return fail(invalid_arguments_message(faulty_argument(read.fault_path), parsed.command, read.detail));
  // bytes wins over args. The script sends one or the other: bytes for a Uint8Array, args
  // otherwise.
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_string()) return fail("the bytes payload is not a string");
    auto decoded = decode_base64(bytes->get_ref<const std::string&>());
    if (!decoded) return fail(decoded.error());
    parsed.payload = std::move(*decoded);
  } else if (auto args = message.find("args"); args != message.end()) {
    parsed.payload = std::move(*args);
  }
  return parsed;
}

std::string make_frame_key() {
  // 16 random bytes give a 32-character hex key; the array leaves room for the NUL that
  // sodium_bin2hex writes.
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof(bytes));
  char hex[sizeof(bytes) * 2 + 1];
  sodium_bin2hex(hex, sizeof(hex), bytes, sizeof(bytes));
  return hex;
}

std::string bridge_init_script(std::string_view label, std::string_view frame_key) {
  static constexpr std::string_view body = R"JS(
  if (window.__ORVESTA_IPC__) return;
  // WebKitGTK's script-message handler, or WebView2's channel on Windows:
  // both carry the message text as it is.
  const handler = (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvesta) ||
    (window.chrome && window.chrome.webview);
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;
  let focusListened = false;
  const toBase64 = (bytes) => {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  const ipc = {
    label,
    invoke(cmd, args) {
      return new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        const message = { key, id, cmd };
        if (args instanceof Uint8Array) message.bytes = toBase64(args);
        else message.args = args === undefined ? {} : args;
        try {
          handler.postMessage(JSON.stringify(message));
        } catch (error) {
          pending.delete(id);
          reject(String(error));
        }
      });
    },
    listen(event, callback) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const entry = (e) => callback(e);
      set.add(entry);
      if (event === focusEvent && !focusListened) {
        // The shell holds a window back until its page reacts to focus changes.
        focusListened = true;
        ipc.invoke(focusListenedCall, {}).catch(() => undefined);
      }
      return () => { set.delete(entry); };
    },
  };
  Object.defineProperty(ipc, "__resolve", {
    value(id, ok, value) {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      (ok ? call.resolve : call.reject)(value);
    },
  });
  Object.defineProperty(ipc, "__event", {
    value(event, payload) {
      const set = listeners.get(event);
      if (!set) return;
      for (const entry of [...set]) {
        try { entry({ event, payload }); } catch (error) { console.error(error); }
      }
    },
  });
  Object.defineProperty(window, "__ORVESTA_IPC__", { value: Object.freeze(ipc) });
)JS";
  // The values the body refers to are declared first inside the same function, so the body's early
  // return and its names stay scoped to it. Each value is a JSON literal.
  std::string script = "(function () {\n  const label = ";
  script += script_literal(Json(std::string(label)));
  script += ";\n  const key = ";
  script += script_literal(Json(std::string(frame_key)));
  script += ";\n  const focusEvent = ";
  script += script_literal(Json(std::string(kWindowFocusEvent)));
  script += ";\n  const focusListenedCall = ";
  script += script_literal(Json(std::string(kFocusListenedCall)));
  script += ";";
  script += body;
  script += "})();\n";
  return script;
}

std::string bridge_reply_script(uint64_t id, bool ok, const Json& value) {
  // The guard makes a page without the bridge ignore the reply instead of throwing. The id matches
  // the entry that invoke stored in the pending map.
  return "window.__ORVESTA_IPC__&&window.__ORVESTA_IPC__.__resolve(" + std::to_string(id) + "," +
         (ok ? "true" : "false") + "," + script_literal(value) + ");";
}

std::string bridge_event_script(std::string_view event, const Json& payload) {
  // The event name also goes through JSON, so a quote in it cannot end the string.
  return "window.__ORVESTA_IPC__&&window.__ORVESTA_IPC__.__event(" + script_literal(Json(std::string(event))) +
         "," + script_literal(payload) + ");";
}

Bridge::Bridge(InvokeHandler program_commands, ServiceRouter services, PermissionCheck permission_check)
    : program_commands_(std::move(program_commands)),
      services_(std::move(services)),
      permission_check_(std::move(permission_check)) {}

void Bridge::handle(Shell& shell, std::string_view window_label, std::string_view frame_key, std::string_view text,
                    BridgeReply reply) {
  uint64_t id = 0;
  std::string sender_key;
  // The id and sender key come back even when parsing fails. The key is then compared in constant
  // time with sodium_memcmp, and an empty frame key refuses every message.
  auto message = parse_bridge_message(text, &id, &sender_key);
  // Not from the frame that runs our bridge script: no answer at all, since
  // its ids could name the real page's calls.
  if (frame_key.empty() || sender_key.size() != frame_key.size() ||
      sodium_memcmp(sender_key.data(), frame_key.data(), sender_key.size()) != 0)
    return;
  // A failed parse is answered only when an id was recovered. The script's ids start at 1, so 0
  // means none was found.
  if (!message) {
    // Without an id there is no call to answer; the page's own promise
    // machinery never produces such a message.
    if (id != 0) reply(id, false, Json(message.error()));
    return;
  }
  // The reply moves into a shared_ptr so the Responder's callable can be copied while every copy
  // answers through the one reply. The id is bound here.
  auto shared_reply = std::make_shared<BridgeReply>(std::move(reply));
  Responder responder([shared_reply, id = message->id](bool ok, const Json& value) { (*shared_reply)(id, ok, value); });

  const std::string& command = message->command;
  // The script's focus-listened call is handled here and resolved with null; it never reaches a
  // service or a program command.
  if (command == kFocusListenedCall) {
    if (focus_listened_) focus_listened_(window_label);
    responder.resolve(Json(nullptr));
    return;
  }
  if (command.starts_with(kServicePrefix)) {
    std::string key = command.substr(kServicePrefix.size());
    if (permission_check_) {
      // The check gets the window label and the name without its prefix; a returned text is the
      // refusal sent to the page.
      if (auto refusal = permission_check_(window_label, key)) {
        responder.reject(Json(*refusal));
        return;
      }
    }
    const ServiceHandler* service = services_.find(key);
    if (!service) {
      responder.reject(Json("Command " + command + " not found"));
      return;
    }
    // A bytes payload gives a service an empty argument object.
    Json args = std::holds_alternative<Json>(message->payload) ? std::get<Json>(message->payload) : Json::object();
    // The responder moves into the call, so from here on answers go through call.responder.
    ServiceCall call{key, std::move(args), std::string(window_label), std::move(responder)};
    try {
      (*service)(shell, call);
    } catch (const std::exception& error) {
      // A handler that throws is answered with a rejection that names the full command.
      call.responder.reject(Json(command + " failed: " + error.what()));
    }
    return;
  }

  // Everything else, a bytes payload included, goes to the program commands. A false return or no
  // handler means the command is unknown.
  InvokeRequest request{command, std::move(message->payload), std::string(window_label), std::move(responder)};
  if (!program_commands_ || !program_commands_(shell, request))
    request.responder.reject(Json("Command " + command + " not found"));
}

}  // namespace orv::platform
