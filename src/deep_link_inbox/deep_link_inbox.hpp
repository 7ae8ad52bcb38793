// The deep-link inbox: holds the latest link until the interface has asked for
// it once, then lets every further link through as a `navigate` event.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/deep_links.hpp"
#include "shell/shell.hpp"

namespace orv::deep_link_inbox {

// Lives in the shell's state store. Every field is read and written under
// `mutex` only.
struct DeepLinkInbox {
  DeepLinkInbox() = default;
  // The state store moves the fresh inbox in once, before anyone shares it.
  DeepLinkInbox(DeepLinkInbox&& other) noexcept;
  DeepLinkInbox& operator=(DeepLinkInbox&&) = delete;

  std::mutex mutex;
  std::optional<std::string> pending;
  bool frontend_ready = false;
};

// Ready: gives the link back for immediate delivery. Not ready: keeps it as the
// pending link (replacing an older one) and gives nothing.
std::optional<std::string> offer_deep_link(DeepLinkInbox& inbox, std::string link);

// Marks the interface ready and takes the pending link, in one hold of the lock.
std::optional<std::string> take_pending(DeepLinkInbox& inbox);

// `navigate` with the link as a JSON string, to every window and native listener.
void emit_navigate(platform::Shell& shell, const std::string& link);

// Listener of `deep-link://new-url` (a JSON array of URL strings).
void on_deep_link_new_url(platform::Shell& shell, const std::string& payload_json);

// Listener of `open-in-main-window` ({"url": "..."}); bypasses the inbox.
void on_open_in_main_window(platform::Shell& shell, const std::string& payload_json);

// The URL texts of a `deep-link://new-url` payload in their standard form;
// nothing when the payload is not an array of valid absolute URLs.
std::optional<std::vector<std::string>> decode_new_url_payload(const std::string& payload_json);

// The `url` of a NavPayload (an object, or a one-element array); nothing when
// it does not decode.
std::optional<std::string> decode_nav_payload(const std::string& payload_json);

// The parser the deep-link service checks arguments with (WHATWG URLs).
platform::LinkParser whatwg_link_parser();

}  // namespace orv::deep_link_inbox
