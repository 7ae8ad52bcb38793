// The ASCII helpers and the names folded with them, under the locale that
// breaks the C library's case functions: in tr_TR.UTF-8 the case pair of 'I'
// is the dotless 'ı' and of 'i' the dotted 'İ', neither of them one byte, so
// tolower('I') stays 'I' and toupper('i') stays 'i'. The locale is compiled
// for the test from the system's locale sources into a folder of its own.
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

#include "assets/csp.hpp"
#include "base/ascii.hpp"
#include "platform/global_shortcut.hpp"
#include "platform/network_settings.hpp"
#include "scoped_env.hpp"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTurkish = "tr_TR.UTF-8";

class TurkishLocale : public testing::Test {
 protected:
  // Compiled once for the program; the folder goes when the suite ends.
  static void SetUpTestSuite() {
    if (!fs::exists("/usr/share/i18n/locales/tr_TR") || !fs::exists("/usr/share/i18n/charmaps/UTF-8.gz")) {
      skip_reason_ = new std::string("the tr_TR locale source is not installed (Debian's locales package)");
      return;
    }
    std::error_code error;
    const fs::path folder = fs::temp_directory_path() / ("orv-locale-" + std::to_string(::getpid()));
    fs::create_directories(folder, error);
    // Bounded: a stuck compiler fails this suite, it does not hang the run.
    const std::string command = "timeout 120 localedef -i tr_TR -f UTF-8 '" + (folder / kTurkish).string() +
                                "' >/dev/null 2>&1";
    if (error || std::system(command.c_str()) != 0 || !fs::exists(folder / kTurkish / "LC_CTYPE")) {
      skip_reason_ = new std::string("localedef could not compile tr_TR.UTF-8");
      fs::remove_all(folder, error);
      return;
    }
    locale_folder_ = new fs::path(folder);
  }
  static void TearDownTestSuite() {
    std::error_code error;
    if (locale_folder_) fs::remove_all(*locale_folder_, error);
    delete locale_folder_;
    locale_folder_ = nullptr;
    delete skip_reason_;
    skip_reason_ = nullptr;
  }

  void SetUp() override {
    if (skip_reason_) GTEST_SKIP() << *skip_reason_;
    ASSERT_NE(locale_folder_, nullptr);
    previous_ = std::setlocale(LC_ALL, nullptr);
    locpath_.emplace("LOCPATH", locale_folder_->c_str());
    ASSERT_NE(std::setlocale(LC_ALL, kTurkish), nullptr) << "the compiled locale did not load";
    // The fault the helpers stand against must be there, or these cases prove nothing.
    ASSERT_EQ(std::tolower('I'), 'I');
    ASSERT_EQ(std::toupper('i'), 'i');
  }
  void TearDown() override {
    if (!previous_.empty()) std::setlocale(LC_ALL, previous_.c_str());
    locpath_.reset();
  }

 private:
  static inline fs::path* locale_folder_ = nullptr;
  static inline std::string* skip_reason_ = nullptr;
  std::string previous_;
  std::optional<test::ScopedEnv> locpath_;
};

TEST_F(TurkishLocale, AsciiHelpersFoldIAndI) {
  EXPECT_EQ(lower_ascii('I'), 'i');
  EXPECT_EQ(upper_ascii('i'), 'I');
  EXPECT_EQ(lower_ascii(L'I'), L'i');
  EXPECT_EQ(upper_ascii(L'i'), L'I');
  EXPECT_EQ(lower_ascii("INSERT Shift+I"), "insert shift+i");
  EXPECT_EQ(upper_ascii("insert shift+i"), "INSERT SHIFT+I");
  EXPECT_EQ(lower_ascii(std::wstring_view(L"XN--INTERNAL")), L"xn--internal");
  EXPECT_EQ(upper_ascii(std::wstring_view(L"c:\\windows")), L"C:\\WINDOWS");
  EXPECT_TRUE(equals_ignoring_ascii_case("SCRIPT-SRC", "script-src"));
  EXPECT_TRUE(equals_ignoring_ascii_case("Shift", "sHIFT"));
  EXPECT_FALSE(equals_ignoring_ascii_case("shift", "shif"));
  EXPECT_FALSE(equals_ignoring_ascii_case("ı", "i"));
  // Only ASCII: the Turkish letters' bytes are neither changed nor letters.
  EXPECT_EQ(lower_ascii("İSTANBUL"), "\xC4\xB0stanbul");
  EXPECT_EQ(upper_ascii("ıi"), "\xC4\xB1I");
  EXPECT_TRUE(is_ascii_letter('I'));
  EXPECT_TRUE(is_ascii_letter('i'));
  EXPECT_FALSE(is_ascii_letter('\xC4'));
  EXPECT_FALSE(is_ascii_letter('5'));
  EXPECT_TRUE(is_ascii_digit('5'));
  EXPECT_FALSE(is_ascii_digit('I'));
}

TEST_F(TurkishLocale, NamesWithAnIMatchWhateverTheirCase) {
  // A proxy bypass entry and the host it names, in either case.
  EXPECT_TRUE(platform::proxy_bypassed("INTERNAL.example", "internal.example"));
  EXPECT_TRUE(platform::proxy_bypassed("internal.example", "INTERNAL.EXAMPLE"));
  EXPECT_TRUE(platform::proxy_bypassed("*.INTRANET.example;<local>", "wiki.intranet.example"));
  EXPECT_FALSE(platform::proxy_bypassed("INTERNAL.example", "external.example"));
  EXPECT_EQ(platform::proxy_for_scheme("HTTPS=secure.example:3128;HTTP=plain.example:8080", "https"),
            "http://secure.example:3128");

  // Shortcut keys and modifiers.
  const struct {
    const char* text;
    bool ctrl, shift, alt;
    const char* key;
  } shortcuts[] = {
      {"Shift+i", false, true, false, "I"},
      {"CTRL+SHIFT+INSERT", true, true, false, "Insert"},
      {"CmdOrCtrl+Shift+I", true, true, false, "I"},
      {"ALT+F12", false, false, true, "F12"},
      {"ctrl+PRINT", false, false, false, nullptr},  // not a key of ours, in any case
  };
  for (const auto& c : shortcuts) {
    auto parsed = platform::parse_accelerator(c.text);
    if (!c.key) {
      EXPECT_FALSE(parsed.has_value()) << c.text;
      continue;
    }
    if (!parsed) {
      ADD_FAILURE() << c.text << ": " << parsed.error();
      continue;
    }
    EXPECT_EQ(parsed->key, c.key) << c.text;
    EXPECT_EQ(parsed->ctrl, c.ctrl) << c.text;
    EXPECT_EQ(parsed->shift, c.shift) << c.text;
    EXPECT_EQ(parsed->alt, c.alt) << c.text;
  }

  // A policy's directive names: the hashes join the script-src it has.
  EXPECT_EQ(assets::csp_for_html("DEFAULT-SRC 'self'; SCRIPT-SRC 'self'", {"'sha256-x'"}),
            "DEFAULT-SRC 'self'; SCRIPT-SRC 'self' 'sha256-x'");
}

}  // namespace
}  // namespace orv
