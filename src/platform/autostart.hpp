// Start at sign-in behind the AutostartService interface of services.hpp:
// an XDG autostart entry on Linux, the Run key on Windows.
#pragma once

#include <memory>

#include "platform/services.hpp"

namespace orv::platform {

// The current user's start-at-sign-in service. Safe from any thread.
std::unique_ptr<AutostartService> make_autostart_service();

}  // namespace orv::platform
