// What the Linux single instance is scoped to: one user's desktop session.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv::platform {

// The parts of the environment that tell one desktop session from another.
// Every process of a session shares them (a launcher, a browser opening a
// deep link, a terminal); another session of the same user, a private D-Bus
// session or a test run with its own runtime folder and display differs in
// at least one.
struct DesktopSession {
  std::string runtime_folder;  // XDG_RUNTIME_DIR
  std::string display;         // the Wayland socket's path when there is one, else the X display
  std::string session_bus;     // the D-Bus session bus address
};

// The session this process belongs to, from its environment: WAYLAND_DISPLAY
// relative to the runtime folder, DISPLAY as host:number (the screen dropped,
// "unix" taken as the local host), and the bus at $XDG_RUNTIME_DIR/bus when
// DBUS_SESSION_BUS_ADDRESS is unset, as GDBus finds it. Paths are in their
// lexically normal form without a trailing "/", and the bus address without
// its ",guid=...".
DesktopSession current_desktop_session();

// identifier + "-sim-" + the user id + "-" + a digest of the session: abstract
// socket names are shared by every user and session of the machine.
std::string session_single_instance_name(std::string_view identifier, uint32_t user_id,
                                         const DesktopSession& session);

}  // namespace orv::platform
