/*
 * Checks parse_accelerator and gtk_accelerator_text with no display involved. Accepted strings
 * must parse and render in GTK's angle-bracket form, and rejected strings must fail with an error
 * that mentions an invalid accelerator.
 */
#include <gtest/gtest.h>

#include "platform/global_shortcut.hpp"

namespace {

using orv::platform::gtk_accelerator_text;
using orv::platform::parse_accelerator;

TEST(Accelerator, ParsesToTheGtkForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+Shift+A", "<Ctrl><Shift>A"},
      {"commandorcontrol+shift+a", "<Ctrl><Shift>A"},
      {"Ctrl+Alt+Delete", "<Ctrl><Alt>Delete"},
      {"Super+F12", "<Super>F12"},
      {"Shift+Space", "<Shift>space"},
      {"Control+7", "<Ctrl>7"},
      {"Alt + Enter", "<Alt>Return"},
  };
  for (const auto& [text, gtk] : cases) {
    auto parsed = parse_accelerator(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error();
    EXPECT_EQ(gtk_accelerator_text(*parsed), gtk) << text;
  }
}

TEST(Accelerator, RejectsWhatIsNotOneKeyWithModifiers) {
  // The rejected inputs are an empty string, modifiers with no key, two keys, an empty part, a
  // trailing plus, an unknown modifier, function numbers out of range or overflowing, and a
  // non-ASCII key.
  for (const char* text : {"", "Ctrl+Shift", "Ctrl+A+B", "Ctrl++A", "Ctrl+A+", "Hyper+A", "Ctrl+F25", "Ctrl+F0",
                           "Ctrl+é", "Ctrl+F99999999999"}) {
    auto parsed = parse_accelerator(text);
    EXPECT_FALSE(parsed) << text;
    if (!parsed) {
      EXPECT_NE(parsed.error().find("invalid accelerator"), std::string::npos);
    }
  }
}

}  // namespace
