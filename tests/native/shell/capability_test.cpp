#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/capability.hpp"

namespace {

using orv::platform::Capability;
using orv::platform::CapabilitySettings;
using orv::platform::capability_allows;
using orv::platform::capability_refusal;
using orv::platform::default_capability;
using orv::platform::scoped_url;
using orv::platform::url_in_scope;

CapabilitySettings release_settings() {
  return {.maker_domain = "quillfen.com",
          .error_ingest_domain = "ingest.de.crashdesk.io",
          .flavour = "release",
          .dev_api_url = "http://127.0.0.1:8787"};
}

TEST(Capability, CoversExactlyTheTwoWindowsAndTheGrantedCommands) {
  const Capability capability = default_capability(release_settings());
  EXPECT_EQ(capability.name, "default");
  EXPECT_EQ(capability.windows, (std::vector<std::string>{"main", "notifications"}));
  EXPECT_EQ(capability.commands.size(), 141u);

  // Count per family, as granted.
  const std::vector<std::pair<std::string, size_t>> families = {
      {"app", 8},     {"deep-link", 1}, {"dialog", 2},   {"event", 4},    {"global-shortcut", 3}, {"http", 5},
      {"image", 5},   {"menu", 21},     {"notification", 17}, {"path", 8}, {"process", 2},         {"resources", 1},
      {"tray", 12},   {"updater", 4},   {"webview", 4},  {"window-state", 2}, {"window", 42}};
  for (const auto& [family, expected] : families) {
    size_t count = 0;
    for (const auto& key : capability.commands) count += key.starts_with(family + "|");
    EXPECT_EQ(count, expected) << family;
  }
}

TEST(Capability, GrantsListedCommandsToBothWindowsOnly) {
  const std::vector<Capability> capabilities = {default_capability(release_settings())};
  const std::vector<std::string> granted = {"http|fetch",        "http|fetch_read_body", "app|version",
                                            "app|shell_version", "event|listen",         "window|set_focus",
                                            "window|start_dragging", "dialog|open",      "dialog|message",
                                            "notification|notify", "deep-link|get_current", "window-state|restore_state",
                                            "updater|download_and_install", "process|restart", "resources|close"};
  for (const auto& key : granted) {
    for (const char* label : {"main", "notifications"}) {
      EXPECT_TRUE(capability_allows(capabilities, label, key)) << label << " " << key;
      EXPECT_EQ(capability_refusal(capabilities, label, key), std::nullopt) << label << " " << key;
    }
  }
  // A third window may call none of them; labels match exactly.
  for (const auto& key : capabilities[0].commands) {
    for (const char* label : {"popup", "Main", "main ", "", "notifications2"}) {
      EXPECT_FALSE(capability_allows(capabilities, label, key)) << label << " " << key;
    }
  }
}

TEST(Capability, RefusesCommandsThatAreNotGranted) {
  const std::vector<Capability> capabilities = {default_capability(release_settings())};
  const std::vector<std::string> refused = {
      "opener|open_url",       "opener|open_path",   "opener|reveal_item_in_dir", "autostart|enable",
      "autostart|disable",     "autostart|is_enabled", "window|create",          "webview|create_webview",
      "webview|create_webview_window", "window|set_position", "window|set_title", "window|set_decorations",
      "window|set_always_on_top", "window|set_icon",   "window|set_effects",     "window|set_progress_bar",
      "window|set_badge_count", "window|set_overlay_icon", "window|set_cursor_icon", "window|set_skip_taskbar",
      "dialog|save",           "dialog|ask",         "dialog|confirm",          "shell|execute",
      "fs|read_file",          "http|fetch ",        "HTTP|fetch",              "http|",
      "fetch",                 ""};
  for (const auto& key : refused) {
    EXPECT_FALSE(capability_allows(capabilities, "main", key)) << key;
    const auto refusal = capability_refusal(capabilities, "main", key);
    ASSERT_TRUE(refusal.has_value()) << key;
    EXPECT_NE(refusal->find("plugin:" + key + " not allowed"), std::string::npos) << *refusal;
  }
  EXPECT_FALSE(capability_allows({}, "main", "http|fetch"));
}

TEST(CapabilityScope, ReleaseScopeIsTheThreeHttpsPatterns) {
  const Capability capability = default_capability(release_settings());
  EXPECT_EQ(capability.http_scope, (std::vector<std::string>{"https://quillfen.com/*", "https://*.quillfen.com/*",
                                                             "https://*.ingest.de.crashdesk.io/*"}));
  EXPECT_FALSE(url_in_scope(capability, "http://127.0.0.1:8787/rpc"));
}

TEST(CapabilityScope, DevelopmentFlavoursAddTheirApiOrigin) {
  for (const char* flavour : {"dev-local", "dev-production"}) {
    auto settings = release_settings();
    settings.flavour = flavour;
    settings.dev_api_url = "http://127.0.0.1:8787/";
    const Capability capability = default_capability(settings);
    ASSERT_EQ(capability.http_scope.size(), 4u) << flavour;
    EXPECT_EQ(capability.http_scope.back(), "http://127.0.0.1:8787/*");
    EXPECT_TRUE(url_in_scope(capability, "http://127.0.0.1:8787/rpc/tasks.list?x=1")) << flavour;
    EXPECT_FALSE(url_in_scope(capability, "http://127.0.0.1:8788/rpc")) << flavour;
    EXPECT_FALSE(url_in_scope(capability, "https://127.0.0.1:8787/rpc")) << flavour;
    EXPECT_TRUE(url_in_scope(capability, "https://app.quillfen.com/rpc")) << flavour;
  }
}

TEST(CapabilityScope, MatchesEachPatternAndNothingElse) {
  const Capability capability = default_capability(release_settings());
  struct Case {
    const char* url;
    bool allowed;
  };
  const std::vector<Case> cases = {
      // Pattern 1: the main domain, any path.
      {"https://quillfen.com/", true},
      {"https://quillfen.com", true},
      {"https://quillfen.com/api/app/x?app=mirvane", true},
      {"https://quillfen.com:443/token", true},
      {"HTTPS://QuillFen.COM/Token", true},
      {"https://quillfen.com/a#fragment", true},
      // Pattern 2: any subdomain.
      {"https://app.quillfen.com/rpc", true},
      {"https://a.b.quillfen.com/", true},
      // Pattern 3: hosts under the ingest domain.
      {"https://o4508823119.ingest.de.crashdesk.io/api/1/envelope/", true},
      {"https://ingest.de.crashdesk.io/api/", false},
      {"https://o1.ingest.us.crashdesk.io/api/", false},
      // Plain HTTP and other schemes.
      {"http://quillfen.com/", false},
      {"http://app.quillfen.com/rpc", false},
      {"ws://app.quillfen.com/", false},
      {"wss://app.quillfen.com/", false},
      {"ftp://quillfen.com/", false},
      {"file:///etc/passwd", false},
      // Other ports.
      {"https://quillfen.com:8443/", false},
      {"https://app.quillfen.com:80/", false},
      // Look-alike hosts.
      {"https://quillfen.com.evil.example/", false},
      {"https://app.quillfen.com.evil.example/", false},
      {"https://evilquillfen.com/", false},
      {"https://quillfen.co/", false},
      {"https://quillfen.com./", false},
      {"https://evil.example/quillfen.com/", false},
      {"https://evil.example/?x=https://quillfen.com/", false},
      {"https://evil.example/?x=https://app.quillfen.com/", false},
      {"https://evil.example#https://app.quillfen.com/", false},
      // User information hides the real host, or carries credentials.
      {"https://quillfen.com@evil.example/", false},
      {"https://app.quillfen.com:443@evil.example/", false},
      {"https://user:pw@quillfen.com/", false},
      {"https://user@app.quillfen.com/", false},
      // Not URLs at all, or encodings that a parser must not let through.
      {"", false},
      {"quillfen.com/", false},
      {"//quillfen.com/", false},
      {"https://", false},
      {"https://quillfen.com\\@evil.example/", false},
      {"https://evil.example\\.quillfen.com/", false},
      {"https://evil.example%2f.quillfen.com/", false},
      {"https://evil.example%2F@app.quillfen.com/", false},
      {"https://evil example.quillfen.com/", false},
      {"https://app.quillfen.com\r\nHost: evil.example/", false},
      {"https://.quillfen.com/", false},
      {"https://a..quillfen.com/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url_in_scope(capability, c.url), c.allowed) << c.url;
  }
}

TEST(CapabilityScope, GivesTheNormalisedUrlOrTheScopeError) {
  const Capability capability = default_capability(release_settings());
  auto ok = scoped_url(capability.http_scope, "HTTPS://App.Quillfen.com/rpc?a=1#top");
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(*ok, "https://app.quillfen.com/rpc?a=1");

  auto refused = scoped_url(capability.http_scope, "http://quillfen.com/");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "url not allowed on the configured scope: http://quillfen.com/");
}

TEST(CapabilityScope, PathWildcardsMatchAnyRunOfCharacters) {
  Capability capability;
  capability.http_scope = {"https://quillfen.com/api/*/feed", "https://*.quillfen.com/public/*"};
  EXPECT_TRUE(url_in_scope(capability, "https://quillfen.com/api/x/feed"));
  EXPECT_TRUE(url_in_scope(capability, "https://quillfen.com/api/x/y/feed"));
  EXPECT_FALSE(url_in_scope(capability, "https://quillfen.com/api/x/feed/more"));
  EXPECT_FALSE(url_in_scope(capability, "https://quillfen.com/other/x/feed"));
  EXPECT_TRUE(url_in_scope(capability, "https://cdn.quillfen.com/public/a.png"));
  EXPECT_FALSE(url_in_scope(capability, "https://cdn.quillfen.com/private/a.png?x=/public/"));
  EXPECT_FALSE(url_in_scope(capability, "https://quillfen.com/public/a.png"));
}

}  // namespace
