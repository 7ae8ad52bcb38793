// GTK 3 + WebKitGTK 4.1 backend of the desktop shell.
//
// Every toolkit call happens on the UI thread (the thread that runs the loop).
// Calls from other threads are posted as idle sources and, when they give an
// answer, waited for. Pages are served from the custom scheme
// orvesta://localhost/ out of the embedded asset set.
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/desktop_shell.hpp"
#include "platform/linux/web_compositing_linux.hpp"
#include "platform/linux/web_engine_tuning_linux.hpp"
#include "shell/shell_base.hpp"
#include "shell/web_content.hpp"

namespace orv::platform {

namespace {

constexpr const char* kScheme = "orvesta";
constexpr std::string_view kOrigin = kWebKitPageOrigin;
constexpr const char* kMessageHandler = "orvesta";
// How often a web process measures its memory footprint, in seconds.
constexpr double kFootprintPollSeconds = 300;

std::thread::id g_ui_thread;

bool on_ui_thread() { return std::this_thread::get_id() == g_ui_thread; }

// Posts `work` to the loop; it always runs on the UI thread.
void post_to_ui(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

class GtkShell;

class GtkAppWindow : public Window, public std::enable_shared_from_this<GtkAppWindow> {
 public:
  GtkAppWindow(GtkShell& shell, std::string label)
      : shell_(shell), label_(std::move(label)), frame_key_(make_frame_key()) {}
  ~GtkAppWindow() override = default;

  const std::string& label() const override { return label_; }
  const std::string& frame_key() const { return frame_key_; }

  void attach(GtkWidget* window, WebKitWebView* view) {
    window_ = GTK_WINDOW(window);
    view_ = view;
  }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  GtkShell& shell() const { return shell_; }

  Result<void> show() override {
    return act([this] {
      gtk_widget_show_all(GTK_WIDGET(window_));
      gtk_window_present(window_);
    });
  }
  Result<void> hide() override { return act([this] { gtk_widget_hide(GTK_WIDGET(window_)); }); }
  Result<void> unminimize() override { return act([this] { gtk_window_deiconify(window_); }); }
  Result<void> minimize() override { return act([this] { gtk_window_iconify(window_); }); }
  Result<void> maximize() override { return act([this] { gtk_window_maximize(window_); }); }
  Result<void> unmaximize() override { return act([this] { gtk_window_unmaximize(window_); }); }
  Result<void> set_focus() override {
    return act([this] { gtk_window_present_with_time(window_, focus_request_time()); });
  }
  Result<void> center() override {
    return act([this] {
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
      GdkMonitor* monitor = nullptr;
      if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_)))
        monitor = gdk_display_get_monitor_at_window(display, gdk);
      if (!monitor) monitor = gdk_display_get_primary_monitor(display);
      if (!monitor) monitor = gdk_display_get_monitor(display, 0);
      if (!monitor) return;
      GdkRectangle area;
      gdk_monitor_get_workarea(monitor, &area);
      const auto [width, height] = size_for_placement();
      // A window larger than the work area keeps its top-left corner inside it.
      gtk_window_move(window_, area.x + std::max(0, (area.width - width) / 2),
                      area.y + std::max(0, (area.height - height) / 2));
    });
  }
  Result<void> close() override;
  Result<void> set_size(LogicalSize size) override {
    return act([this, size] { request_size(int(size.width), int(size.height)); });
  }
  Result<void> set_min_size(std::optional<LogicalSize> size) override {
    return act([this, size] {
      GdkGeometry geometry{};
      geometry.min_width = size ? int(size->width) : 1;
      geometry.min_height = size ? int(size->height) : 1;
      min_size_ = {geometry.min_width, geometry.min_height};
      gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    });
  }

  // The window's answer to a resize request has arrived (UI thread).
  void on_configured(int width, int height) {
    if (pending_size_ && std::pair{width, height} != size_before_request_) pending_size_.reset();
  }
  Result<void> set_resizable(bool resizable) override {
    return act([this, resizable] { gtk_window_set_resizable(window_, resizable); });
  }
  Result<void> set_theme(std::optional<Theme> theme) override;
  Result<void> set_position(PhysicalPosition position) override {
    return act([this, position] {
      const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
      gtk_window_move(window_, position.x / scale, position.y / scale);
    });
  }
  Result<void> set_outer_size(PhysicalSize size) override {
    return act([this, size] {
      const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
      request_size(int(size.width) / scale, int(size.height) / scale);
    });
  }
  Result<void> set_decorations(bool decorated) override {
    return act([this, decorated] { gtk_window_set_decorated(window_, decorated); });
  }
  Result<void> set_fullscreen(bool fullscreen) override {
    return act([this, fullscreen] {
      if (fullscreen)
        gtk_window_fullscreen(window_);
      else
        gtk_window_unfullscreen(window_);
    });
  }
  Result<void> set_overlay_icon(std::optional<RgbaImage>) override {
    // GTK desktops have no per-window taskbar overlay; the tray badge carries the count.
    return fail("taskbar overlay icons are not supported on this desktop");
  }

  bool wait_for_page(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(page_mutex_);
    if (on_ui_thread()) return page_listens_;  // the answer can only come through this thread's loop
    return page_cv_.wait_for(lock, timeout, [this] { return page_listens_; });
  }
  // The time a focus request carries. Without one GDK uses the last input
  // event this program saw, and the X server (or a window manager's focus-
  // stealing guard) ignores a request older than the latest focus change: the
  // popup opened from a tray host, which takes the click in its own process,
  // would show without the focus. The server's current time is what the click
  // just now would have carried.
  guint32 focus_request_time() const {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk && GDK_IS_X11_WINDOW(gdk)) return gdk_x11_get_server_time(gdk);
    return GDK_CURRENT_TIME;
  }

  // Tells the page its window's focus changes. X servers without a window
  // manager (and some window managers) take the focus away and give it back
  // within a few milliseconds while a window is being shown and focused; a page
  // that hides on focus loss would vanish at once. So a loss is told only when
  // it still holds a moment later, and a regain only when the loss was told.
  // UI thread.
  void focus_changed(bool focused);
  void tell_page_focus(bool focused);
  // The page has started listening to this window's focus changes (true), or a
  // new page starts loading (false). UI thread.
  void set_page_listens(bool listens) {
    {
      std::lock_guard lock(page_mutex_);
      page_listens_ = listens;
    }
    page_cv_.notify_all();
  }

  Result<bool> is_visible() override { return ask([this] { return bool(gtk_widget_get_visible(GTK_WIDGET(window_))); }); }
  Result<bool> is_focused() override { return ask([this] { return bool(gtk_window_is_active(window_)); }); }
  Result<bool> is_minimized() override { return ask([this] { return has_state(GDK_WINDOW_STATE_ICONIFIED); }); }
  Result<bool> is_maximized() override { return ask([this] { return bool(gtk_window_is_maximized(window_)); }); }
  Result<bool> is_decorated() override { return ask([this] { return bool(gtk_window_get_decorated(window_)); }); }
  Result<bool> is_fullscreen() override { return ask([this] { return has_state(GDK_WINDOW_STATE_FULLSCREEN); }); }
  Result<double> scale_factor() override {
    return ask([this] { return double(gtk_widget_get_scale_factor(GTK_WIDGET(window_))); });
  }
  Result<PhysicalPosition> outer_position() override {
    return ask([this] {
      int x = 0, y = 0;
      gtk_window_get_position(window_, &x, &y);
      const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
      return PhysicalPosition{x * scale, y * scale};
    });
  }
  Result<PhysicalSize> outer_size() override { return inner_size(); }
  Result<PhysicalSize> inner_size() override {
    return ask([this] {
      int width = 0, height = 0;
      gtk_window_get_size(window_, &width, &height);
      const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
      return PhysicalSize{uint32_t(width * scale), uint32_t(height * scale)};
    });
  }
  Result<std::string> title() override {
    return ask([this] {
      const char* title = gtk_window_get_title(window_);
      return std::string(title ? title : "");
    });
  }
  Result<std::optional<Monitor>> current_monitor() override;
  Result<std::vector<Monitor>> available_monitors() override;

  // Evaluates a script in this window's page (UI thread or not).
  void evaluate(std::string script) {
    auto self = shared_from_this();
    auto run = [self, script = std::move(script)] {
      if (!self->view_) return;
      webkit_web_view_evaluate_javascript(self->view_, script.c_str(), gssize(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    };
    if (on_ui_thread())
      run();
    else
      post_to_ui(run);
  }

 private:
  bool has_state(GdkWindowState flag) const {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    return gdk && (gdk_window_get_state(gdk) & flag);
  }
  // gtk_window_resize only asks; until the configure answer arrives,
  // gtk_window_get_size still reports the old size. Placing the window right
  // after a resize has to use the size just asked for (as the geometry hints
  // will clamp it), or a window enlarged and centred at once runs off screen.
  void request_size(int width, int height) {
    int current_width = 0, current_height = 0;
    gtk_window_get_size(window_, &current_width, &current_height);
    const std::pair<int, int> requested{std::max(width, min_size_.first), std::max(height, min_size_.second)};
    if (!pending_size_) size_before_request_ = {current_width, current_height};
    if (requested == size_before_request_)
      pending_size_.reset();
    else
      pending_size_ = requested;
    gtk_window_resize(window_, width, height);
  }
  std::pair<int, int> size_for_placement() const {
    if (pending_size_) return *pending_size_;
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    return {width, height};
  }

  // On the UI thread through the shell, failing once the window is gone.
  template <class F>
  Result<void> act(F work);
  template <class F>
  auto ask(F work) -> Result<std::invoke_result_t<F>>;

  GtkShell& shell_;
  std::string label_;
  std::string frame_key_;  // known only to the bridge script of the top frame
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::mutex page_mutex_;
  std::condition_variable page_cv_;
  bool page_listens_ = false;
  bool page_told_focused_ = false;  // the focused flag the page last got
  guint focus_loss_check_ = 0;      // the pending check of a focus loss
  // UI thread only: the size asked for and not yet applied, the size before that request.
  std::optional<std::pair<int, int>> pending_size_;
  std::pair<int, int> size_before_request_{0, 0};
  std::pair<int, int> min_size_{1, 1};
};

Monitor monitor_record(GdkMonitor* monitor) {
  Monitor record;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  record.name = model ? model : "";
  record.position = {geometry.x * scale, geometry.y * scale};
  record.size = {uint32_t(geometry.width * scale), uint32_t(geometry.height * scale)};
  record.work_position = {work.x * scale, work.y * scale};
  record.work_size = {uint32_t(work.width * scale), uint32_t(work.height * scale)};
  record.scale_factor = scale;
  return record;
}

Result<std::optional<Monitor>> GtkAppWindow::current_monitor() {
  return ask([this]() -> std::optional<Monitor> {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
    if (!monitor) return std::nullopt;
    return monitor_record(monitor);
  });
}

Result<std::vector<Monitor>> GtkAppWindow::available_monitors() {
  return ask([this] {
    std::vector<Monitor> monitors;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      monitors.push_back(monitor_record(gdk_display_get_monitor(display, i)));
    return monitors;
  });
}

class GtkShell final : public ShellBase<GtkAppWindow> {
 public:
  GtkShell(AppContext context, DesktopShellParts parts, DesktopShellOptions options)
      : ShellBase(std::move(context), std::move(parts), std::move(options)) {
    bridge_.on_focus_listened([this](std::string_view label) {
      if (auto window = find_window(label)) window->set_page_listens(true);
    });
    GtkSettings* settings = gtk_settings_get_default();
    if (settings) g_object_get(settings, "gtk-application-prefer-dark-theme", &system_prefers_dark_, nullptr);
  }

  void handle_page_message(GtkAppWindow& window, const std::string& text) {
    // Only pages of our own scheme speak to the native side.
    const char* uri = webkit_web_view_get_uri(window.view());
    if (!uri || !asset_path_for(uri, kOrigin)) return;
    route_page_message(window, text);
  }

  void serve_asset(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    AssetAnswer answer = answer_asset_request(uri ? uri : "", kOrigin, context_.assets);
    if (answer.status != 200) {
      GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s was not found", uri ? uri : "");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    auto* owned = new std::vector<uint8_t>(std::move(answer.body));
    GBytes* data = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer p) { delete static_cast<std::vector<uint8_t>*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(data)));
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.header_fields)
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(data);
  }

  bool automation() const { return options_.automation; }

 private:
  friend class GtkAppWindow;

  bool is_ui_thread() const override { return on_ui_thread(); }
  void post_to_ui_thread(std::function<void()> work) override { post_to_ui(std::move(work)); }
  void run_loop() override { gtk_main(); }
  void quit_loop(int) override { gtk_main_quit(); }
  Status prepare_web_views() override { return prepare_web_context(); }
  // At default priority, ahead of the idle work posted from other threads.
  void schedule_setup(std::function<void()> work) override {
    auto* boxed = new std::function<void()>(std::move(work));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  Result<void> prepare_web_context() {
    compositing_ = choose_web_compositing(system_graphics_probe());
    use_one_heap_marker_in_web_processes();
    WebKitWebsiteDataManager* manager = nullptr;
    if (options_.automation) {
      manager = webkit_website_data_manager_new_ephemeral();
    } else {
      const std::string base = std::string(g_get_user_data_dir()) + "/" + context_.identity.identifier + "/webview";
      const std::string cache = std::string(g_get_user_cache_dir()) + "/" + context_.identity.identifier + "/webview";
      manager = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                                cache.c_str(), nullptr);
    }
    // The web process measures its own footprint (its whole /proc/self/smaps,
    // a few thousand mappings) every 30 s by default, the largest part of an
    // idle page's processor time. The UI process's monitor of the system's
    // memory is not affected.
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_poll_interval(pressure, kFootprintPollSeconds);
    web_context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                   "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    g_object_unref(manager);
    webkit_web_context_register_uri_scheme(
        web_context_, kScheme,
        [](WebKitURISchemeRequest* request, gpointer data) { static_cast<GtkShell*>(data)->serve_asset(request); },
        this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    if (options_.automation) {
      webkit_web_context_set_automation_allowed(web_context_, TRUE);
      g_signal_connect(web_context_, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                         auto* self = static_cast<GtkShell*>(data);
                         WebKitApplicationInfo* info = webkit_application_info_new();
                         webkit_application_info_set_name(info, self->context_.identity.product_name.c_str());
                         webkit_application_info_set_version(info, 1, 1, 0);
                         webkit_automation_session_set_application_info(session, info);
                         webkit_application_info_unref(info);
                         g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer inner) -> WebKitWebView* {
                                            return static_cast<GtkShell*>(inner)->view_for_driver();
                                          }),
                                          self);
                       }),
                       this);
    }
    return {};
  }

  // The driver's first browsing context is the main window's view; later ones
  // get windows of their own (labels that no capability names).
  WebKitWebView* view_for_driver() {
    if (!driver_took_main_) {
      driver_took_main_ = true;
      if (auto main = std::static_pointer_cast<GtkAppWindow>(window("main"))) return main->view();
    }
    WindowDefinition definition;
    definition.label = "automation-" + std::to_string(++automation_windows_);
    definition.title = definition.label;
    auto created = build_window(definition);
    return created ? (*created)->view() : nullptr;
  }

  // A hidden window keeps its page working at full pace (the tray popup and
  // the relays poll from hidden windows): no timer throttling, animation
  // suspension or process suppression for hidden pages. These are WebKit's
  // preferences; the page still sees document.hidden.
  static void keep_running_while_hidden(WebKitSettings* settings) {
    static constexpr std::string_view kOff[] = {"HiddenPageDOMTimerThrottling", "HiddenPageCSSAnimationSuspension",
                                                "PageVisibilityBasedProcessSuppression"};
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
      WebKitFeature* feature = webkit_feature_list_get(features, i);
      const std::string_view id = webkit_feature_get_identifier(feature);
      for (auto name : kOff)
        if (id == name) webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
    webkit_feature_list_unref(features);
  }

  // The application icon in each built-in size; the window manager picks one
  // (_NET_WM_ICON carries them all).
  void set_default_icon(GtkWindow* window) {
    GList* icons = nullptr;
    for (const auto& png : context_.window_icon_images) {
      GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
      if (!loader) continue;
      const bool decoded = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr);
      if (gdk_pixbuf_loader_close(loader, nullptr) && decoded)
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) icons = g_list_append(icons, g_object_ref(pixbuf));
      g_object_unref(loader);
    }
    if (icons) gtk_window_set_icon_list(window, icons);
    g_list_free_full(icons, g_object_unref);
  }

  Result<std::shared_ptr<GtkAppWindow>> make_window(const WindowDefinition& definition) override {
    auto handle = std::make_shared<GtkAppWindow>(*this, definition.label);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), definition.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), int(definition.width), int(definition.height));
    if (definition.min_width || definition.min_height) {
      GdkGeometry geometry{};
      geometry.min_width = int(definition.min_width.value_or(1));
      geometry.min_height = int(definition.min_height.value_or(1));
      gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (definition.x && definition.y)
      gtk_window_move(GTK_WINDOW(window), int(*definition.x), int(*definition.y));
    else if (definition.center)
      gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(window), definition.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), definition.decorations);
    gtk_window_set_deletable(GTK_WINDOW(window), definition.closable);
    gtk_window_set_keep_above(GTK_WINDOW(window), definition.always_on_top);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), definition.skip_taskbar);
    gtk_window_set_accept_focus(GTK_WINDOW(window), definition.focus);
    set_default_icon(GTK_WINDOW(window));

    // Transparency only where a compositor can show what lies behind.
    GdkScreen* screen = gtk_widget_get_screen(window);
    const bool transparent = definition.transparent && gdk_screen_is_composited(screen);
    if (transparent) {
      if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, visual);
      gtk_widget_set_app_paintable(window, TRUE);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string init = bridge_init_script(definition.label, handle->frame_key());
    WebKitUserScript* script = webkit_user_script_new(init.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler(content, kMessageHandler);
    g_signal_connect(content, "script-message-received::orvesta",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
                       auto* self = static_cast<GtkAppWindow*>(data);
                       JSCValue* value = webkit_javascript_result_get_js_value(result);
                       if (!jsc_value_is_string(value)) return;
                       char* text = jsc_value_to_string(value);
                       self->shell().handle_page_message(*self, text ? text : "");
                       g_free(text);
                     }),
                     handle.get());

    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                              content, "is-controlled-by-automation", gboolean(options_.automation),
                                              nullptr));
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    keep_running_while_hidden(settings);
    // Without a GPU, WebKit's own drawing costs a fraction of GL run on the processor.
    if (compositing_ == WebCompositing::Off)
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (transparent) {
      GdkRGBA clear{0, 0, 0, 0};
      webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
    }
    gtk_container_add(GTK_CONTAINER(window), view);

    g_signal_connect(view, "decide-policy", G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) -> gboolean {
                       return static_cast<GtkShell*>(data)->decide_policy(decision, type);
                     }),
                     this);
    g_signal_connect(view, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) -> gboolean {
                       return TRUE;  // no browser menu in the application's pages
                     }),
                     nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent load, gpointer data) {
                       // A new document has none of the old one's listeners.
                       if (load == WEBKIT_LOAD_STARTED) static_cast<GtkAppWindow*>(data)->set_page_listens(false);
                     }),
                     handle.get());
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                       auto* self = static_cast<GtkAppWindow*>(data);
                       // A driver ending its session closes its views.
                       if (self->shell().automation()) self->shell().request_exit(0);
                     }),
                     handle.get());

    g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       auto* self = static_cast<GtkAppWindow*>(data);
                       WindowEvent event{WindowEventKind::CloseRequested};
                       self->shell().handle_window_event(*self, event);
                       return event.prevent_close ? TRUE : FALSE;
                     }),
                     handle.get());
    g_signal_connect(window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       auto* self = static_cast<GtkAppWindow*>(data);
                       WindowEvent event{WindowEventKind::Focused};
                       self->shell().handle_window_event(*self, event);
                       self->focus_changed(true);
                       return FALSE;
                     }),
                     handle.get());
    g_signal_connect(window, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       auto* self = static_cast<GtkAppWindow*>(data);
                       WindowEvent event{WindowEventKind::Blurred};
                       self->shell().handle_window_event(*self, event);
                       self->focus_changed(false);
                       return FALSE;
                     }),
                     handle.get());
    g_signal_connect(window, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEvent* event, gpointer data) -> gboolean {
                       auto* self = static_cast<GtkAppWindow*>(data);
                       self->on_configured(event->configure.width, event->configure.height);
                       self->shell().window_moved(*self);
                       return FALSE;
                     }),
                     handle.get());
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       auto* self = static_cast<GtkAppWindow*>(data);
                       self->shell().forget_window(self->label());
                     }),
                     handle.get());

    handle->attach(window, WEBKIT_WEB_VIEW(view));
    add_window(handle);
    gtk_widget_realize(window);
    gtk_widget_show(view);
    const std::string uri = std::string(kOrigin) + "/" + definition.url;
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
    return handle;
  }

  // Pages stay on our own scheme; links out go to the system's handler.
  gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri) return FALSE;
    const std::string target = uri;
    const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    switch (decide_navigation(target, kOrigin, webkit_navigation_action_is_user_gesture(action), new_window)) {
      case NavigationDecision::Allow:
        return FALSE;
      case NavigationDecision::OpenExternally:
        if (services_.opener) services_.opener->open_url(target);
        break;
      case NavigationDecision::Block:
        // The driver may show pages of its own (data:, its blank pages) in automation mode.
        if (options_.automation && !new_window) return FALSE;
        break;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  WebKitWebContext* web_context_ = nullptr;
  WebCompositing compositing_ = WebCompositing::WebKitDefault;
  gboolean system_prefers_dark_ = FALSE;
  bool driver_took_main_ = false;
  int automation_windows_ = 0;
};

template <class F>
Result<void> GtkAppWindow::act(F work) {
  return shell_.on_ui([this, work]() -> Result<void> {
    if (!window_) return fail("the window " + label_ + " is gone");
    work();
    return {};
  });
}

template <class F>
auto GtkAppWindow::ask(F work) -> Result<std::invoke_result_t<F>> {
  using T = std::invoke_result_t<F>;
  return shell_.on_ui([this, work]() -> Result<T> {
    if (!window_) return fail("the window " + label_ + " is gone");
    return work();
  });
}

// How long a focus loss must hold before the page hears of it.
constexpr guint kFocusLossSettleMs = 60;

void GtkAppWindow::tell_page_focus(bool focused) {
  if (page_told_focused_ == focused) return;
  page_told_focused_ = focused;
  shell_.emit_to_page(*this, kWindowFocusEvent, Json(focused));
}

void GtkAppWindow::focus_changed(bool focused) {
  if (focus_loss_check_) {
    g_source_remove(focus_loss_check_);
    focus_loss_check_ = 0;
  }
  if (focused) return tell_page_focus(true);
  // The source holds a reference: the window may be forgotten meanwhile.
  auto* self = new std::shared_ptr<GtkAppWindow>(shared_from_this());
  focus_loss_check_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kFocusLossSettleMs,
      [](gpointer data) -> gboolean {
        GtkAppWindow& window = **static_cast<std::shared_ptr<GtkAppWindow>*>(data);
        window.focus_loss_check_ = 0;
        if (!gtk_window_has_toplevel_focus(window.window_)) window.tell_page_focus(false);
        return G_SOURCE_REMOVE;
      },
      self, [](gpointer data) { delete static_cast<std::shared_ptr<GtkAppWindow>*>(data); });
}

Result<void> GtkAppWindow::close() {
  return act([this] {
    WindowEvent event{WindowEventKind::CloseRequested};
    shell_.handle_window_event(*this, event);
    if (!event.prevent_close) gtk_widget_destroy(GTK_WIDGET(window_));
  });
}

Result<void> GtkAppWindow::set_theme(std::optional<Theme> theme) {
  return act([this, theme] {
    // GTK's dark preference is application-wide; the pages follow it through
    // prefers-color-scheme.
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    const gboolean dark = theme ? gboolean(*theme == Theme::Dark) : shell_.system_prefers_dark_;
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
  });
}

}  // namespace

Result<int> run_desktop_shell(AppContext context, DesktopShellParts parts, DesktopShellOptions options) {
  g_ui_thread = std::this_thread::get_id();
  int argc = 0;
  char** argv = nullptr;
  if (!gtk_init_check(&argc, &argv)) return fail("the desktop toolkit could not start (no display?)");
  GtkShell shell(std::move(context), std::move(parts), std::move(options));
  return shell.run();
}

}  // namespace orv::platform
