#include <gtest/gtest.h>

#include "build_settings.hpp"
#include "lib/context.hpp"
#include "platform/threads.hpp"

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

}  // namespace
