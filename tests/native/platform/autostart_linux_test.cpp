/*
 * Exercises the XDG autostart service against a fresh temporary folder for each test. The fixture
 * roots the service at a random subfolder of the system temp directory. Tests call enable, disable
 * and is_enabled with an AutostartEntry, then read the generated .desktop file back byte for byte.
 * The destructor removes the whole folder and ignores errors, so a failed assertion still leaves
 * nothing behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/linux/autostart_linux.hpp"

namespace {

namespace fs = std::filesystem;
using orv::platform::AutostartEntry;
using orv::platform::AutostartErrorKind;

class XdgAutostartTest : public ::testing::Test {
 protected:
  XdgAutostartTest() {
    std::random_device device;
    // Two random_device draws joined together give a name unlikely to clash with a parallel run.
    // Only the autostart subfolder is handed to the service, so the root stays free for a test
    // that plants a file where that folder belongs.
    root = fs::temp_directory_path() / ("orv-autostart-" + std::to_string(device()) + std::to_string(device()));
    service = orv::platform::make_xdg_autostart_service(root / "autostart");
  }
  ~XdgAutostartTest() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::string entry_text() const {
    // Binary mode keeps the newlines exactly as written, so the comparison is byte for byte; a
    // missing file reads as an empty string.
    std::ifstream in(root / "autostart" / "Orvesta.desktop", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fs::path root;
  std::unique_ptr<orv::platform::AutostartService> service;
};

TEST_F(XdgAutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
  const AutostartEntry entry{"Orvesta", "/opt/Orvesta/bin/orvesta", {}};
  ASSERT_TRUE(service->enable(entry));
  EXPECT_EQ(entry_text(),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=Orvesta\n"
            "Exec=\"/opt/Orvesta/bin/orvesta\"\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  EXPECT_EQ(service->is_enabled(entry), true);
  // Enabling again replaces the entry in place.
  ASSERT_TRUE(service->enable(entry));
  // A single directory entry shows that the second enable overwrote Orvesta.desktop rather than
  // adding another file.
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "autostart"), fs::directory_iterator()), 1);

  ASSERT_TRUE(service->disable(entry));
  EXPECT_FALSE(fs::exists(root / "autostart" / "Orvesta.desktop"));
  EXPECT_EQ(service->is_enabled(entry), false);
  // With the file already gone, a second disable must fail with NotFound instead of succeeding.
  auto again = service->disable(entry);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, AutostartErrorKind::NotFound);
}

TEST_F(XdgAutostartTest, ExecutablePathIsQuotedAndEscaped) {
  // Inside quotes: \" \` \$ \\ ; then every backslash doubled by the string
  // escapes, and % doubled so it is not a field code.
  const AutostartEntry entry{"Orvesta", "/home/a b/x\"y$z\\w%u", {"--flag"}};
  ASSERT_TRUE(service->enable(entry));
  const std::string text = entry_text();
  EXPECT_NE(text.find("Exec=\"/home/a b/x\\\\\"y\\\\$z\\\\\\\\w%%u\" \"--flag\"\n"), std::string::npos) << text;
}

TEST_F(XdgAutostartTest, EntrySwitchedOffByTheDesktopIsNotEnabled) {
  const AutostartEntry entry{"Orvesta", "/x", {}};
  fs::create_directories(root / "autostart");
  // Hidden=true switches the entry off, so is_enabled has to read the file's content and not just
  // check that it exists.
  std::ofstream(root / "autostart" / "Orvesta.desktop") << "[Desktop Entry]\nHidden=true\n";
  EXPECT_EQ(service->is_enabled(entry), false);
  ASSERT_TRUE(service->enable(entry));  // re-enabling rewrites it
  EXPECT_EQ(service->is_enabled(entry), true);
}

TEST_F(XdgAutostartTest, UnwritableFolderIsAnError) {
  fs::create_directories(root);
  // A plain file where the autostart folder should be makes folder creation fail; that is reported
  // as Other, not NotFound.
  std::ofstream(root / "autostart") << "not a folder";
  auto enabled = service->enable({"Orvesta", "/x", {}});
  ASSERT_FALSE(enabled);
  EXPECT_EQ(enabled.error().kind, AutostartErrorKind::Other);
}

}  // namespace
