// The user's idle time from GetLastInputInfo: the tick of the session's last
// keyboard or mouse input on the same 32-bit millisecond counter as
// GetTickCount, which the portable code subtracts with wrap-around.
#include <windows.h>

#include "platform/desktop_status.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform {

namespace {

class LastInputIdleTime : public IdleTimeSource {
 public:
  Result<InputTicks> last_input() override {
    // The last input first, so input that comes in between cannot be later
    // than the current tick.
    LASTINPUTINFO info{};
    info.cbSize = sizeof(info);
    if (!::GetLastInputInfo(&info)) return fail("GetLastInputInfo: " + win32::last_error_text());
    const DWORD now = ::GetTickCount();
    return InputTicks{now, info.dwTime};
  }
};

static_assert(sizeof(LASTINPUTINFO) == 8);

}  // namespace

std::unique_ptr<IdleTimeSource> make_idle_time_source() { return std::make_unique<LastInputIdleTime>(); }

}  // namespace orv::platform
