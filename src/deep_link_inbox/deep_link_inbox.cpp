/*
 * Keeps the inbox's pending link and ready flag under its mutex, and turns the shell's deep-link
 * events into `navigate` events. A new-url payload is decoded into standard URL texts, and only
 * its first link is offered to the inbox. The inbox hands it back for immediate emission once the
 * interface has called take_pending, and holds it until then otherwise. Open-in-main-window
 * payloads skip the inbox and are emitted once the main window is brought forward.
 */
#include "deep_link_inbox/deep_link_inbox.hpp"

#include "net/url.hpp"
#include "app/window_events.hpp"
#include "base/json_text.hpp"

namespace orv::deep_link_inbox {

// Only the source's mutex is locked; the new inbox's mutex is freshly made and shares nothing with
// it.
DeepLinkInbox::DeepLinkInbox(DeepLinkInbox&& other) noexcept {
  std::lock_guard lock(other.mutex);
  pending = std::move(other.pending);
  frontend_ready = other.frontend_ready;
}

std::optional<std::string> offer_deep_link(DeepLinkInbox& inbox, std::string link) {
  std::lock_guard lock(inbox.mutex);
  if (inbox.frontend_ready) return link;
  inbox.pending = std::move(link);
  return std::nullopt;
}

std::optional<std::string> take_pending(DeepLinkInbox& inbox) {
  std::lock_guard lock(inbox.mutex);
  inbox.frontend_ready = true;
  // Moving out of an optional leaves it engaged with a moved-from string, so the reset is what
  // empties the pending slot.
  auto link = std::move(inbox.pending);
  inbox.pending.reset();
  return link;
}

void emit_navigate(platform::Shell& shell, const std::string& link) { shell.emit("navigate", Json(link)); }

namespace {

std::optional<Json> parse_json(const std::string& text) {
  // Default options: at most 1 MiB of text, 64 levels deep, and a member named twice anywhere
  // refuses the whole payload.
  JsonRead read = read_json(text, {});
  if (!read.ok()) return std::nullopt;
  return std::move(read.value);
}

}  // namespace

std::optional<std::vector<std::string>> decode_new_url_payload(const std::string& payload_json) {
  auto payload = parse_json(payload_json);
  if (!payload || !payload->is_array()) return std::nullopt;
  std::vector<std::string> links;
  // A single element that is not a string or not a valid URL refuses the whole payload.
  for (const auto& element : *payload) {
    if (!element.is_string()) return std::nullopt;
    auto parsed = url::parse(element.get_ref<const std::string&>());
    if (!parsed) return std::nullopt;
    links.push_back(parsed->href());
  }
  return links;
}

std::optional<std::string> decode_nav_payload(const std::string& payload_json) {
  auto payload = parse_json(payload_json);
  if (!payload) return std::nullopt;
  const Json* field = nullptr;
  if (payload->is_object()) {
    auto it = payload->find("url");
    if (it != payload->end()) field = &*it;
  } else if (payload->is_array() && payload->size() == 1) {
    field = &(*payload)[0];
  }
  if (!field || !field->is_string()) return std::nullopt;
  return field->get<std::string>();
}

void on_deep_link_new_url(platform::Shell& shell, const std::string& payload_json) {
  auto links = decode_new_url_payload(payload_json);
  // Only the first link of the payload is offered; the rest are dropped.
  if (!links || links->empty()) return;
  bring_main_window_forward(shell);
  auto* inbox = shell.state().get<DeepLinkInbox>();
  if (!inbox) return;
  // The lock is released before emitting: a navigate listener may take the inbox.
  if (auto deliver = offer_deep_link(*inbox, links->front())) emit_navigate(shell, *deliver);
}

void on_open_in_main_window(platform::Shell& shell, const std::string& payload_json) {
  auto link = decode_nav_payload(payload_json);
  if (!link) return;
  // When the main window cannot be brought forward, no navigate event is sent.
  if (!bring_main_window_forward(shell)) return;
  emit_navigate(shell, *link);
}

platform::LinkParser whatwg_link_parser() {
  return [](std::string_view text) -> std::optional<platform::ParsedLink> {
    auto parsed = url::parse(text);
    if (!parsed) return std::nullopt;
    return platform::ParsedLink{parsed->scheme, parsed->href()};
  };
}

}  // namespace orv::deep_link_inbox
