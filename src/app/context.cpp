/*
 * Builds the app's fixed startup configuration: the main window, identity, content security
 * policy, icons, deep-link scheme, updater settings and the package's version. generated_context
 * joins builtin_config and package_info into the platform's AppContext, adds the window icon
 * images and the default capability, and takes the asset source passed in by move. Each call
 * builds its values anew, and none of these functions keeps state between calls.
 */
#include "app/context.hpp"

#include <cstdio>

#include "assets/csp.hpp"
#include "app_version.hpp"
#include "build_settings.hpp"
#include "shell/capability.hpp"

namespace orv {

namespace {

constexpr const char* kProductName = "Orvesta";
constexpr const char* kIdentifier = "com.quillfen.mirvane";
constexpr const char* kPackageName = "mirvane-desktop";

// WebView2 switches; WebKitGTK has no equivalent, they are kept for the record.
constexpr const char* kBrowserArguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --disable-background-timer-throttling "
    "--disable-backgrounding-occluded-windows --disable-renderer-backgrounding";

}  // namespace

// The window opens hidden and centred at its minimum size of 420 by 520, so it can only grow from
// the size it starts at; create_at_startup has it made at launch rather than on demand.
platform::WindowDefinition main_window_definition() {
  platform::WindowDefinition main;
  main.label = "main";
  main.title = kProductName;
  main.url = "index.html";
  main.width = 420;
  main.height = 520;
  main.min_width = 420;
  main.min_height = 520;
  main.center = true;
  main.visible = false;
  main.transparent = true;
  main.effects = {"mica"};
  main.create_at_startup = true;
  main.additional_browser_args = kBrowserArguments;
  return main;
}

BuiltinConfig builtin_config() {
  BuiltinConfig config;
  config.identity = {kProductName, app_version(), kIdentifier};
  config.windows = {main_window_definition()};
  config.content_security_policy = assets::content_security_policy();
  config.enabled_capabilities = {"default"};
  config.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
  config.deep_link_schemes = {"mirvane"};
  config.updater.endpoints = {build::kUpdateEndpoint};
  config.updater.public_key = build::kUpdatePublicKey;
  return config;
}

AppPackageInfo package_info() {
  SemanticVersion version;
  // The build setting is a plain MAJOR.MINOR.PATCH; CMake refuses anything else.
  std::sscanf(app_version(), "%u.%u.%u", &version.major, &version.minor, &version.patch);
  return {kProductName, version, "", "", kPackageName};
}

platform::AppContext generated_context(platform::AssetSource assets) {
  BuiltinConfig config = builtin_config();
  AppPackageInfo package = package_info();
  platform::AppContext context;
  context.identity = config.identity;
  context.package_name = package.package_name;
  context.windows = config.windows;
  context.content_security_policy = config.content_security_policy;
  context.deep_link_schemes = config.deep_link_schemes;
  context.updater = config.updater;
  context.icons = config.icons;
  // The window icon images come from builtin_window_icons, not from the icon file paths copied
  // just above.
  context.window_icon_images = builtin_window_icons();
  // Only one capability is granted, built from the build's capability settings; it matches the
  // single "default" entry in builtin_config's enabled_capabilities.
  context.capabilities = {platform::default_capability(platform::build_capability_settings())};
  context.assets = std::move(assets);
  return context;
}

}  // namespace orv
