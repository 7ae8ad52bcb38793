#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include "build_settings.hpp"

#include "app/context.hpp"
#include "app/run.hpp"
#include "platform/threads.hpp"
#include "test_paths.hpp"

namespace {

TEST(BuiltinConfig, MainWindowIsTheOnlyWindowHiddenCentredAndAtLeast420By520) {
  auto config = orv::builtin_config();
  ASSERT_EQ(config.windows.size(), 1u);
  const auto& main = config.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Orvesta");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.width, 420);
  EXPECT_EQ(main.height, 520);
  EXPECT_EQ(main.min_width, 420);
  EXPECT_EQ(main.min_height, 520);
  EXPECT_FALSE(main.visible);
  EXPECT_TRUE(main.center);
  EXPECT_TRUE(main.transparent);
  EXPECT_EQ(main.effects, std::vector<std::string>{"mica"});
  EXPECT_TRUE(main.create_at_startup);
}

TEST(BuiltinConfig, IdentityPackageAndServiceSettings) {
  auto config = orv::builtin_config();
  EXPECT_EQ(config.identity.product_name, "Orvesta");
  EXPECT_EQ(config.identity.version, "1.1.0");
  EXPECT_EQ(config.identity.identifier, "com.quillfen.mirvane");
  EXPECT_EQ(config.deep_link_schemes, std::vector<std::string>{"mirvane"});
  EXPECT_EQ(config.enabled_capabilities, std::vector<std::string>{"default"});
  ASSERT_EQ(config.updater.endpoints.size(), 1u);
  const std::string& endpoint = config.updater.endpoints[0];
  // A release build asks its feed over HTTPS; test builds point it at the local fake server.
  if (std::string_view(orv::build::kFlavour) == "release") {
    EXPECT_TRUE(endpoint.starts_with("https://"));
  }
  EXPECT_EQ(endpoint, orv::build::kUpdateEndpoint);
  EXPECT_NE(endpoint.find("/api/app/"), std::string::npos);
  EXPECT_TRUE(endpoint.ends_with("/{{target}}/{{arch}}/{{current_version}}?app=mirvane"));
  EXPECT_EQ(config.updater.public_key.size(), 152u);
  auto package = orv::package_info();
  EXPECT_EQ(package.package_name, "mirvane-desktop");
  EXPECT_EQ(package.version.major, 1u);
  EXPECT_EQ(package.version.minor, 1u);
  EXPECT_EQ(package.version.patch, 0u);
  EXPECT_TRUE(package.authors.empty());
}

TEST(GeneratedContext, CarriesTheDefaultCapabilityAndTheAssets) {
  bool asked = false;
  orv::platform::AssetSource assets;
  assets.get = [&](std::string_view) {
    asked = true;
    return std::optional<std::vector<uint8_t>>{};
  };
  auto context = orv::generated_context(assets);
  ASSERT_EQ(context.capabilities.size(), 1u);
  EXPECT_EQ(context.capabilities[0].name, "default");
  EXPECT_EQ(context.capabilities[0].windows, (std::vector<std::string>{"main", "notifications"}));
  EXPECT_EQ(context.package_name, "mirvane-desktop");
  EXPECT_FALSE(context.content_security_policy.empty());
  context.assets.get("/index.html");
  EXPECT_TRUE(asked);
}

TEST(ContextThread, RunsTheBodyOnABigStack) {
  bool ran = false;
  // Deep enough to overflow a small stack, well inside 8 MiB.
  auto status = orv::platform::run_on_thread_with_stack(8 * 1024 * 1024, [&] {
    volatile char buffer[6 * 1024 * 1024];
    buffer[0] = 1;
    buffer[sizeof(buffer) - 1] = 1;
    ran = buffer[0] == 1;
  });
  EXPECT_TRUE(status);
  EXPECT_TRUE(ran);
}

TEST(ContextThread, AThreadThatCannotBeCreatedIsReportedAndTheBodyDoesNotRun) {
  bool ran = false;
  auto status = orv::platform::run_on_thread_with_stack(size_t(1) << 62, [&] { ran = true; });
  EXPECT_FALSE(status);
  EXPECT_FALSE(ran);
}

// Width and height from a PNG's header chunk, or 0 x 0 when it is not a PNG.
std::pair<uint32_t, uint32_t> png_size(const std::vector<uint8_t>& png) {
  static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin()) ||
      std::string(png.begin() + 12, png.begin() + 16) != "IHDR")
    return {0, 0};
  auto be32 = [&](size_t at) { return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3]; };
  return {be32(16), be32(20)};
}

TEST(BuiltinConfig, WindowsGetTheApplicationIconInBothBuiltInSizes) {
  auto context = orv::generated_context({});
  ASSERT_EQ(context.window_icon_images.size(), 2u);
  EXPECT_EQ(png_size(context.window_icon_images[0]), std::make_pair(32u, 32u));
  EXPECT_EQ(png_size(context.window_icon_images[1]), std::make_pair(128u, 128u));
  // The very files the package is made with.
  std::ifstream in(std::string(orv::test::source_dir()) + "/config/icons/32x32.png", std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(context.window_icon_images[0], file);
}

TEST(AutomationMode, OnlyABuildForTestsHonoursTheSwitch) {
  struct Case {
    std::vector<std::string> arguments;
    bool build_allows;
    bool automation;
  };
  const Case cases[] = {
      {{"/opt/orvesta", "--automation"}, true, true},
      {{"/opt/orvesta", "mirvane://x", "--automation"}, true, true},
      {{"/opt/orvesta", "--automation"}, false, false},
      {{"/opt/orvesta"}, true, false},
      {{"--automation"}, true, false},  // the program path is not a switch
      {{"/opt/orvesta", "--automation=1"}, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(orv::automation_mode(c.arguments, c.build_allows), c.automation) << c.arguments.back() << c.build_allows;
}

TEST(AutomationMode, IsOffUnlessTheBuildAsksForIt) {
  std::ifstream in(std::string(orv::test::source_dir()) + "/config/build-settings.cmake");
  std::stringstream text;
  text << in.rdbuf();
  std::smatch found;
  const std::string settings = text.str();
  ASSERT_TRUE(std::regex_search(settings, found, std::regex(R"(set\(ORV_ALLOW_AUTOMATION (\w+) CACHE BOOL)")));
  EXPECT_EQ(found[1], "OFF");
}

}  // namespace
