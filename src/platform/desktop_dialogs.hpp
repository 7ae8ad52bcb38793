// Folder-picker and message dialogs, and desktop notifications, of the desktop.
#pragma once

#include <memory>

#include "platform/services.hpp"

namespace orv::platform {

std::unique_ptr<Dialogs> make_dialogs();
// Fails when the desktop has no notification service to talk to.
Result<std::unique_ptr<NotificationService>> make_notification_service(const std::string& application_name);

}  // namespace orv::platform
