// Real key grabs on an X11 display (Xvfb in CI); skipped without one.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>

#include "platform/fake/fake_shell.hpp"
#include "platform/global_shortcut.hpp"

namespace {

using orv::platform::ShortcutEventState;

// Skips unless DISPLAY is set and GTK initialises. It then builds a shortcut service whose
// callback appends each accelerator and state to events, which the tests inspect after pumping the
// main loop.
class X11Shortcut : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no X11 display";
    service = orv::platform::make_global_shortcut_service(
        shell, [this](orv::platform::Shell&, const std::string& accelerator, ShortcutEventState state) {
          events.push_back({accelerator, state});
        });
  }

  // Lets the main loop deliver events until `done` or a generous limit.
  template <class Pred>
  void pump_until(Pred done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < limit) {
      // Drains all pending main-context work without blocking, then sleeps 10 ms, so the loop
      // neither spins nor waits past the 10 s limit.
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(10'000);
    }
  }

  orv::platform::FakeShell shell;
  std::unique_ptr<orv::platform::GlobalShortcutService> service;
  std::vector<std::pair<std::string, ShortcutEventState>> events;
};

TEST_F(X11Shortcut, PressIsDeliveredAsPressedWithTheRegisteredAccelerator) {
  // A combination no desktop binds, so parallel runs on a shared display do not collide.
  const std::string accelerator = "CmdOrCtrl+Shift+Alt+F9";
  ASSERT_TRUE(service->register_accelerator(accelerator));
  EXPECT_TRUE(service->is_registered(accelerator));
  EXPECT_FALSE(service->register_accelerator(accelerator));  // twice is refused

  // xdotool synthesises the key press on the display; a nonzero exit means the tool is missing or
  // failed, and the test stops there.
  ASSERT_EQ(std::system("xdotool key ctrl+shift+alt+F9"), 0);
  pump_until([&] { return !events.empty(); });
  // pump_until returns once the first event arrives, so a size of one rules out a duplicate
  // delivered in the same batch.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, accelerator);
  EXPECT_EQ(events[0].second, ShortcutEventState::Pressed);

  ASSERT_TRUE(service->unregister_accelerator(accelerator));
  EXPECT_FALSE(service->is_registered(accelerator));
}

TEST_F(X11Shortcut, CombinationHeldByAnotherClientFailsToRegister) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  // A second client connection grabs Ctrl+Shift+Alt+F10 on the root window first. XSync makes the
  // server process that grab before the service attempts the same combination.
  const KeyCode key = XKeysymToKeycode(other, XK_F10);
  const unsigned modifiers = ControlMask | ShiftMask | Mod1Mask;
  XGrabKey(other, key, modifiers, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);

  auto registered = service->register_accelerator("Ctrl+Shift+Alt+F10");
  // Closing the other connection releases its grab, but only after the registration attempt has
  // already been made and failed.
  XCloseDisplay(other);
  ASSERT_FALSE(registered);
  EXPECT_FALSE(registered.error().empty());
  EXPECT_FALSE(service->is_registered("Ctrl+Shift+Alt+F10"));
}

}  // namespace
