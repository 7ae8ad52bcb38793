/*
 * Turns the JSON text a page posts into a BridgeMessage and routes it to a named service or to the
 * program's command handler. It also builds the scripts that carry answers and events back into
 * the page. Each answer goes through a Responder bound to the page's call id, and failures of
 * parsing, permission or lookup come back as rejections with a message text.
 */
#include "platform/bridge.hpp"

#include <sodium.h>

#include <memory>

namespace orv::platform {

namespace {

// Commands starting with this text go to the service router with the prefix removed; all others go
// to the program's handler.
constexpr std::string_view kServicePrefix = "plugin:";

Result<RawBytes> decode_base64(std::string_view text) {
  // The buffer allows three bytes per four characters plus slack, so 8 characters get 9 bytes
  // though they decode to at most 6. It is then cut to the decoded length, and since no characters
  // are ignored, whitespace makes decoding fail.
  RawBytes bytes(text.size() * 3 / 4 + 3);
  size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return fail("the bytes payload is not valid base64");
  bytes.resize(length);
  return bytes;
}

// JSON text is a valid script expression; this keeps a "</script>"-like
// sequence or stray line separators from mattering anywhere it is pasted.
std::string script_literal(const Json& value) {
  // The output is compact, with no indentation. Non-ASCII is kept as UTF-8 rather than escaped,
  // and invalid UTF-8 becomes U+FFFD instead of throwing.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Result<BridgeMessage> parse_bridge_message(std::string_view text, uint64_t* id_out) {
  Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return fail("the bridge message is not a JSON object");
  // The id is read and reported through id_out before the command is checked, so a message with a
  // good id but no command is still answered; a negative or fractional id counts as missing.
  auto id = message.find("id");
  if (id == message.end() || !id->is_number_unsigned()) return fail("the bridge message has no numeric id");
  BridgeMessage parsed;
  parsed.id = id->get<uint64_t>();
  if (id_out) *id_out = parsed.id;
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return fail("the bridge message names no command");
  parsed.command = cmd->get<std::string>();
  // A bytes field wins over args; with neither, the payload stays the empty JSON object.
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

std::string bridge_init_script(std::string_view label) {
  // The body returns early when the page already has the IPC object, so injecting it twice changes
  // nothing. Answers for unknown ids are dropped, so each promise settles once.
  static constexpr std::string_view body = R"JS(
  if (window.__ORVESTA_IPC__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvesta;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;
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
        const message = { id, cmd };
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
  std::string script = "(function () {\n  const label = ";
  script += script_literal(Json(std::string(label)));
  script += ";";
  script += body;
  script += "})();\n";
  return script;
}

// The guard makes the script do nothing in a page where the init script never ran.
std::string bridge_reply_script(uint64_t id, bool ok, const Json& value) {
  return "window.__ORVESTA_IPC__&&window.__ORVESTA_IPC__.__resolve(" + std::to_string(id) + "," +
         (ok ? "true" : "false") + "," + script_literal(value) + ");";
}

std::string bridge_event_script(std::string_view event, const Json& payload) {
  return "window.__ORVESTA_IPC__&&window.__ORVESTA_IPC__.__event(" + script_literal(Json(std::string(event))) +
         "," + script_literal(payload) + ");";
}

Bridge::Bridge(InvokeHandler program_commands, ServiceRouter services, PermissionCheck permission_check)
    : program_commands_(std::move(program_commands)),
      services_(std::move(services)),
      permission_check_(std::move(permission_check)) {}

void Bridge::handle(Shell& shell, std::string_view window_label, std::string_view text, BridgeReply reply) {
  uint64_t id = 0;
  auto message = parse_bridge_message(text, &id);
  if (!message) {
    // Without an id there is no call to answer; the page's own promise
    // machinery never produces such a message.
    if (id != 0) reply(id, false, Json(message.error()));
    return;
  }
  // The reply is shared, not copied, by every copy of the responder, and the captured id lets
  // handlers answer with only ok and a value.
  auto shared_reply = std::make_shared<BridgeReply>(std::move(reply));
  Responder responder([shared_reply, id = message->id](bool ok, const Json& value) { (*shared_reply)(id, ok, value); });

  const std::string& command = message->command;
  if (command.starts_with(kServicePrefix)) {
    std::string key = command.substr(kServicePrefix.size());
    if (permission_check_) {
      // The check runs before the lookup, so a refused window gets its refusal even for a command
      // that does not exist.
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
    // Services take JSON only: a bytes payload reaches them as an empty object.
    Json args = std::holds_alternative<Json>(message->payload) ? std::get<Json>(message->payload) : Json::object();
    ServiceCall call{key, std::move(args), std::string(window_label), std::move(responder)};
    try {
      (*service)(shell, call);
    } catch (const std::exception& error) {
      // The responder now lives in call, so the rejection goes through it; only exceptions derived
      // from std::exception are caught.
      call.responder.reject(Json(command + " failed: " + error.what()));
    }
    return;
  }

  // Program commands get the payload as parsed, raw bytes included; a missing handler, or one that
  // returns false, means the command is unknown.
  InvokeRequest request{command, std::move(message->payload), std::string(window_label), std::move(responder)};
  if (!program_commands_ || !program_commands_(shell, request))
    request.responder.reject(Json("Command " + command + " not found"));
}

}  // namespace orv::platform
