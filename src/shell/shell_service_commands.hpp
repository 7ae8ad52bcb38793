// The shell's own service commands that pages call through the bridge:
// window operations, events, application info, dialogs, notifications,
// deep links and process exit. The HTTP service registers itself separately.
#pragma once

#include "shell/service_router.hpp"

namespace orv::platform {

void register_shell_service_commands(ServiceRouter& router);

}  // namespace orv::platform
