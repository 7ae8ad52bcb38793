/*
 * Exposes take_pending as a command. The interface's first call marks the inbox ready and receives
 * any link that arrived before, or none.
 */
#include "deep_link_inbox/deep_link_inbox.hpp"
#include "app/command_bodies.hpp"
#include "app/dispatcher.hpp"

namespace orv::commands {

Result<Json> take_pending_deep_link(Shell& shell, const CommandArgs&) {
  auto* inbox = shell.state().get<deep_link_inbox::DeepLinkInbox>();
  if (!inbox) return fail("state not managed for field `inbox` on command `take_pending_deep_link`");
  return respond_optional_string(deep_link_inbox::take_pending(*inbox));
}

}  // namespace orv::commands
