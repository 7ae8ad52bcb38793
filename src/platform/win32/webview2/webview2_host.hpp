// The WebView2 host: one environment per process, one view per window. It
// serves the embedded assets on our own origin with their policy header,
// injects the bridge script before any page script, passes page messages of
// our own origin on, keeps navigation on that origin (links out go to the
// system's handler), opens no browser windows and grants no permissions.
//
// Every call, and every callback, happens on the UI thread (the thread that
// started the environment and pumps its messages).
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/core_types.hpp"
#include "platform/win32/webview2/webview2_interfaces.hpp"

namespace orv::platform::webview2 {

struct ViewOptions {
  std::string origin;               // "http://orvesta.localhost", no trailing slash
  std::string page = "index.html";  // the first page, relative to the origin
  std::string init_script;          // runs at the start of every document
  bool dev_tools = false;
  // The view draws nothing under the page (alpha 0): the window's backdrop,
  // or what the window paints, shows where the page's body is transparent.
  bool transparent = false;
};

struct ViewCallbacks {
  std::function<std::optional<std::vector<uint8_t>>(std::string_view path)> asset;
  std::function<std::string(std::string_view path)> html_policy;
  std::function<void(const std::string& message)> message;  // only from pages of our origin
  std::function<void(const std::string& url)> open_external;
};

class WebView {
 public:
  virtual ~WebView() = default;
  virtual void set_bounds(RECT bounds) = 0;
  virtual void set_visible(bool visible) = 0;
  virtual void execute(const std::string& script) = 0;
  virtual void focus() = 0;
  // The parent window moved: the view's popups (menus, pickers) follow.
  virtual void parent_moved() = 0;
  virtual void close() = 0;
};

using ViewReady = std::function<void(Result<std::shared_ptr<WebView>>)>;

class WebViewEnvironment {
 public:
  virtual ~WebViewEnvironment() = default;
  // `ready` gets the view once the runtime made it (or the failure).
  virtual void create_view(HWND parent, ViewOptions options, ViewCallbacks callbacks, ViewReady ready) = 0;
};

struct EnvironmentOptions {
  std::string browser_arguments;
  std::filesystem::path user_data_folder;  // empty: the runtime's default
};

// Starts creating the environment through the loader's entry point. Views
// asked for before it exists are made once it does; when it cannot be made,
// `failed` gets the reason and every waiting view fails with it.
std::shared_ptr<WebViewEnvironment> start_environment(CreateEnvironmentWithOptionsFn create, EnvironmentOptions options,
                                                      std::function<void(const std::string&)> failed);

}  // namespace orv::platform::webview2
