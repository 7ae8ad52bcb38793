// Dialogs and desktop notifications belong to the Win32 desktop shell, which
// is not built yet: neither service is offered, and start-up says so.
#include "platform/desktop_dialogs.hpp"

namespace orv::platform {

std::unique_ptr<Dialogs> make_dialogs() { return nullptr; }

Result<std::unique_ptr<NotificationService>> make_notification_service(const std::string&) {
  return fail("desktop notifications are not part of the Windows build yet");
}

}  // namespace orv::platform
