#include <gtest/gtest.h>

#include "platform/global_shortcut.hpp"
#include "platform/fake/fake_shell.hpp"
#include "platform/opener.hpp"

namespace {

TEST(Opener, UrlOfASchemeWithoutHandlerFailsWithTheSystemText) {
  auto opener = orv::platform::make_opener();
  auto opened = opener->open_url("orvesta-test-nohandler:thing");
  ASSERT_FALSE(opened);
  EXPECT_FALSE(opened.error().empty());
}

// This binary never opens a display, like a Wayland session without X11.
TEST(GlobalShortcutWithoutX11, RegistrationFailsAsUnsupported) {
  orv::platform::FakeShell shell;
  auto service = orv::platform::make_global_shortcut_service(
      shell, [](orv::platform::Shell&, const std::string&, orv::platform::ShortcutEventState) {});
  auto registered = service->register_accelerator("CmdOrCtrl+Shift+A");
  ASSERT_FALSE(registered);
  EXPECT_NE(registered.error().find("unsupported"), std::string::npos);
  EXPECT_FALSE(service->is_registered("CmdOrCtrl+Shift+A"));
  // A malformed accelerator is reported as such, display or not.
  auto malformed = service->register_accelerator("Ctrl+");
  ASSERT_FALSE(malformed);
  EXPECT_NE(malformed.error().find("invalid accelerator"), std::string::npos);
}

}  // namespace
