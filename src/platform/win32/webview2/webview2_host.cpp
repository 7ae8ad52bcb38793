/*
 * Hosts WebView2 views. HostEnvironment creates the runtime environment once through the given
 * create function, setting only the browser arguments, and queues view requests until the
 * environment exists or has failed. Each queued request becomes a controller and then a HostView.
 * The HostView applies its settings, serves the origin's assets from memory, forwards web messages
 * from its own origin, decides navigations and new windows, denies permissions and adds the bridge
 * script. The first page opens only after that script is in place, and only then does the caller's
 * ready callback receive the view.
 */
#include "platform/win32/webview2/webview2_host.hpp"

#include <shlwapi.h>

#include "shell/web_content.hpp"
#include "platform/win32/webview2/com_support.hpp"
#include "platform/win32/webview2/webview2_loader.hpp"
#include "platform/win32/win32_support.hpp"

#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace orv::platform::webview2 {

namespace {

using win32::narrow;
using win32::widen;

// Our side of the environment options: only the browser arguments are set.
class HostEnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  // Starts with the browser arguments; every other option stays an empty string or FALSE until
  // something sets it.
  explicit HostEnvironmentOptions(std::wstring arguments)
      : ComObject(IID_ICoreWebView2EnvironmentOptions), arguments_(std::move(arguments)) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return give(arguments_, value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override { return take(arguments_, value); }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return give(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return take(language_, value); }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override { return give(version_, value); }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override { return take(version_, value); }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = single_sign_on_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    single_sign_on_ = allow;
    return S_OK;
  }

 private:
  ~HostEnvironmentOptions() override = default;
  // Hands out a CoTaskMemAlloc'd copy that the caller must free. Returns E_OUTOFMEMORY when the
  // allocation fails.
  static HRESULT give(const std::wstring& text, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = co_string(text);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  // A null value is stored as an empty string.
  static HRESULT take(std::wstring& text, LPCWSTR value) {
    text = value ? value : L"";
    return S_OK;
  }
  std::wstring arguments_;
  std::wstring language_;
  std::wstring version_;
  BOOL single_sign_on_ = FALSE;
};

// Holds one reference each to the environment, the controller and the browser. It must be owned by
// a shared_ptr, because start takes weak pointers to it for its handlers.
class HostView final : public WebView, public std::enable_shared_from_this<HostView> {
 public:
  HostView(ComRef<ICoreWebView2Environment> environment, ComRef<ICoreWebView2Controller> controller,
           ComRef<ICoreWebView2> view, ViewOptions options, ViewCallbacks callbacks)
      : environment_(std::move(environment)),
        controller_(std::move(controller)),
        view_(std::move(view)),
        options_(std::move(options)),
        callbacks_(std::move(callbacks)) {}

  // close can be called more than once: a later call finds no controller and returns at once.
  ~HostView() override { close(); }

  // Settings, handlers, the bridge script; then the first page.
  Status start(std::function<void(Status)> started) {
    // Settings that cannot be read are skipped rather than treated as a failure.
    ComRef<ICoreWebView2Settings> settings;
    if (SUCCEEDED(view_->get_Settings(settings.put())) && settings) {
      settings->put_IsScriptEnabled(TRUE);
      settings->put_IsWebMessageEnabled(TRUE);
      settings->put_AreDefaultScriptDialogsEnabled(TRUE);
      settings->put_IsStatusBarEnabled(FALSE);
      settings->put_AreDevToolsEnabled(options_.dev_tools ? TRUE : FALSE);
      settings->put_AreDefaultContextMenusEnabled(FALSE);
      settings->put_AreHostObjectsAllowed(FALSE);
      settings->put_IsZoomControlEnabled(FALSE);
    }
    if (options_.transparent) clear_background();
    std::weak_ptr<HostView> weak = shared_from_this();
    const std::wstring filter = widen(options_.origin + "/*");
    HRESULT result = view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(result)) return fail("the view refused the asset filter: " + win32::os_error_text(DWORD(result)));

    // Each subscribe stores the token together with its remove method so that close can detach the
    // handler. A failed add is simply not stored.
    subscribe(&ICoreWebView2::add_WebResourceRequested,
              Handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                      ICoreWebView2WebResourceRequestedEventArgs*>::make(
                  IID_ICoreWebView2WebResourceRequestedEventHandler,
                  [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                    if (auto self = weak.lock()) self->on_resource(args);
                    return S_OK;
                  }));
    subscribe(&ICoreWebView2::add_WebMessageReceived,
              Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                      ICoreWebView2WebMessageReceivedEventArgs*>::make(
                  IID_ICoreWebView2WebMessageReceivedEventHandler,
                  [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                    if (auto self = weak.lock()) self->on_message(args);
                    return S_OK;
                  }));
    subscribe(&ICoreWebView2::add_NavigationStarting,
              Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                      ICoreWebView2NavigationStartingEventArgs*>::make(
                  IID_ICoreWebView2NavigationStartingEventHandler,
                  [weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                    if (auto self = weak.lock()) self->on_navigation(args);
                    return S_OK;
                  }));
    subscribe(&ICoreWebView2::add_NewWindowRequested,
              Handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                      ICoreWebView2NewWindowRequestedEventArgs*>::make(
                  IID_ICoreWebView2NewWindowRequestedEventHandler,
                  [weak](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                    if (auto self = weak.lock()) self->on_new_window(args);
                    return S_OK;
                  }));
    // This handler needs no pointer to the view, so it captures nothing.
    subscribe(&ICoreWebView2::add_PermissionRequested,
              Handler<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                      ICoreWebView2PermissionRequestedEventArgs*>::make(
                  IID_ICoreWebView2PermissionRequestedEventHandler,
                  [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                    // The program's own services do what a page would ask for.
                    args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
                    return S_OK;
                  }));

    // The first page loads only once the bridge script is in place, so it
    // runs before the page's own scripts from the very first document.
    const std::wstring script = widen(options_.init_script);
    // start's return value covers only the calls made here. The outcome of the script and of the
    // first navigation arrives later, through started, exactly once.
    auto* added = Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>::make(
        IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
        [weak, started](HRESULT error, LPCWSTR) {
          auto self = weak.lock();
          if (!self) return S_OK;
          if (FAILED(error)) {
            started(fail("the bridge script was refused: " + win32::os_error_text(DWORD(error))));
            return S_OK;
          }
          // The first page is the origin followed by the page. For example, origin O and page
          // index.html give O/index.html.
          const std::wstring url = widen(self->options_.origin + "/" + self->options_.page);
          const HRESULT navigated = self->view_->Navigate(url.c_str());
          started(SUCCEEDED(navigated) ? Status{} : fail("the first page could not be opened: " +
                                                          win32::os_error_text(DWORD(navigated))));
          return S_OK;
        });
    result = view_->AddScriptToExecuteOnDocumentCreated(script.c_str(), added);
    // Drops the reference that make created. The handler lives on only through whatever reference
    // the call took.
    added->Release();
    if (FAILED(result)) return fail("the bridge script was refused: " + win32::os_error_text(DWORD(result)));
    return {};
  }

  void set_bounds(RECT bounds) override {
    if (controller_) controller_->put_Bounds(bounds);
  }
  void set_visible(bool visible) override {
    if (controller_) controller_->put_IsVisible(visible ? TRUE : FALSE);
  }
  // The script's result and any error are ignored. The empty handler only fills the required
  // completion argument.
  void execute(const std::string& script) override {
    if (!view_) return;
    auto* done = Handler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>::make(
        IID_ICoreWebView2ExecuteScriptCompletedHandler, [](HRESULT, LPCWSTR) { return S_OK; });
    view_->ExecuteScript(widen(script).c_str(), done);
    done->Release();
  }
  void focus() override {
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
  void parent_moved() override {
    if (controller_) controller_->NotifyParentWindowPositionChanged();
  }
  void close() override {
    if (!controller_) return;
    // Every stored handler is detached through its matching remove method before the controller
    // closes.
    for (auto& [remove, token] : subscriptions_) (view_.get()->*remove)(token);
    subscriptions_.clear();
    controller_->Close();
    // With controller and view dropped, later calls to the other methods return early.
    controller_.reset();
    view_.reset();
  }

 private:
  using Remove = HRESULT (STDMETHODCALLTYPE ICoreWebView2::*)(EventRegistrationToken);

  // Takes over the single reference that Handler::make created and releases it whatever the add
  // returns.
  template <class HandlerInterface>
  void subscribe(HRESULT (STDMETHODCALLTYPE ICoreWebView2::*add)(HandlerInterface*, EventRegistrationToken*),
                 HandlerInterface* handler) {
    EventRegistrationToken token{};
    if (SUCCEEDED((view_.get()->*add)(handler, &token))) subscriptions_.push_back({remover_for(add), token});
    handler->Release();
  }
  // One overload per event interface maps an add method to its remove method. A new subscription
  // needs a matching overload here.
  static Remove remover_for(HRESULT (STDMETHODCALLTYPE ICoreWebView2::*)(ICoreWebView2WebResourceRequestedEventHandler*,
                                                                        EventRegistrationToken*)) {
    return &ICoreWebView2::remove_WebResourceRequested;
  }
  static Remove remover_for(HRESULT (STDMETHODCALLTYPE ICoreWebView2::*)(ICoreWebView2WebMessageReceivedEventHandler*,
                                                                        EventRegistrationToken*)) {
    return &ICoreWebView2::remove_WebMessageReceived;
  }
  static Remove remover_for(HRESULT (STDMETHODCALLTYPE ICoreWebView2::*)(ICoreWebView2NavigationStartingEventHandler*,
                                                                        EventRegistrationToken*)) {
    return &ICoreWebView2::remove_NavigationStarting;
  }
  static Remove remover_for(HRESULT (STDMETHODCALLTYPE ICoreWebView2::*)(ICoreWebView2NewWindowRequestedEventHandler*,
                                                                        EventRegistrationToken*)) {
    return &ICoreWebView2::remove_NewWindowRequested;
  }
  static Remove remover_for(HRESULT (STDMETHODCALLTYPE ICoreWebView2::*)(ICoreWebView2PermissionRequestedEventHandler*,
                                                                        EventRegistrationToken*)) {
    return &ICoreWebView2::remove_PermissionRequested;
  }

  // A runtime older than the continuation interface keeps its white
  // background; the page still renders, only without the backdrop behind it.
  void clear_background() {
    ComRef<ICoreWebView2Controller2> controller2;
    if (FAILED(controller_->QueryInterface(IID_ICoreWebView2Controller2, reinterpret_cast<void**>(controller2.put()))) ||
        !controller2)
      return;
    // All four channels are set to zero, so alpha is 0 and the background is fully transparent.
    controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 0, 0, 0});
  }

  // Asks answer_asset_request what to send for the URI under the origin. Only a 200 answer gets a
  // body stream. Every other status goes out with the reason Not Found and no content.
  void on_resource(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComRef<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put())) || !request) return;
    LPWSTR raw_uri = nullptr;
    if (FAILED(request->get_Uri(&raw_uri))) return;
    const std::string uri = narrow(take_co_string(raw_uri));
    AssetSource assets{callbacks_.asset, callbacks_.html_policy};
    const AssetAnswer answer = answer_asset_request(uri, options_.origin, assets);
    ComRef<IStream> content;
    if (answer.status == 200)
      content = ComRef<IStream>::adopt(::SHCreateMemStream(answer.body.data(), UINT(answer.body.size())));
    const int status = answer.status;
    const wchar_t* reason = answer.status == 200 ? L"OK" : L"Not Found";
    const std::string headers = header_lines(answer.header_fields);
    ComRef<ICoreWebView2WebResourceResponse> response;
    if (SUCCEEDED(environment_->CreateWebResourceResponse(content.get(), status, reason, widen(headers).c_str(),
                                                           response.put())) &&
        response)
      args->put_Response(response.get());
  }

  // Reads the source first. The message text is read only for documents under the origin.
  void on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR raw_source = nullptr;
    if (FAILED(args->get_Source(&raw_source))) return;
    // Only documents of our own origin speak to the native side.
    if (!asset_path_for(narrow(take_co_string(raw_source)), options_.origin)) return;
    LPWSTR raw_text = nullptr;
    if (FAILED(args->TryGetWebMessageAsString(&raw_text))) return;  // not a string: not ours
    const std::string text = narrow(take_co_string(raw_text));
    if (callbacks_.message) callbacks_.message(text);
  }

  // Allow lets the navigation continue. The other two decisions cancel it, and OpenExternally also
  // passes the URI to the external opener when one is set.
  void on_navigation(ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR raw_uri = nullptr;
    if (FAILED(args->get_Uri(&raw_uri))) return;
    const std::string uri = narrow(take_co_string(raw_uri));
    BOOL user = FALSE;
    args->get_IsUserInitiated(&user);
    // The last argument is false here and true in on_new_window.
    switch (decide_navigation(uri, options_.origin, user != FALSE, false)) {
      case NavigationDecision::Allow:
        return;
      case NavigationDecision::OpenExternally:
        args->put_Cancel(TRUE);
        if (callbacks_.open_external) callbacks_.open_external(uri);
        return;
      case NavigationDecision::Block:
        args->put_Cancel(TRUE);
        return;
    }
  }

  void on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
    // The program never opens browser windows of its own.
    args->put_Handled(TRUE);
    // Handled is already set, so no window opens even when the URI cannot be read.
    LPWSTR raw_uri = nullptr;
    if (FAILED(args->get_Uri(&raw_uri))) return;
    const std::string uri = narrow(take_co_string(raw_uri));
    BOOL user = FALSE;
    args->get_IsUserInitiated(&user);
    // Allow and Block both end here with nothing opened, because the view has no window to put a
    // new page in.
    if (decide_navigation(uri, options_.origin, user != FALSE, true) == NavigationDecision::OpenExternally &&
        callbacks_.open_external)
      callbacks_.open_external(uri);
  }

  ComRef<ICoreWebView2Environment> environment_;
  ComRef<ICoreWebView2Controller> controller_;
  ComRef<ICoreWebView2> view_;
  ViewOptions options_;
  ViewCallbacks callbacks_;
  std::vector<std::pair<Remove, EventRegistrationToken>> subscriptions_;
};

// The environment arrives asynchronously. View requests wait in pending_ until it does, or fail
// together if it fails.
class HostEnvironment final : public WebViewEnvironment, public std::enable_shared_from_this<HostEnvironment> {
 public:
  explicit HostEnvironment(std::function<void(const std::string&)> failed) : failed_(std::move(failed)) {}

  // Must run after the object is owned by a shared_ptr, because shared_from_this needs that.
  void begin(CreateEnvironmentWithOptionsFn create, const EnvironmentOptions& options) {
    std::weak_ptr<HostEnvironment> weak = shared_from_this();
    auto* host_options = new HostEnvironmentOptions(widen(options.browser_arguments));
    auto* done = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                         ICoreWebView2Environment*>::make(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [weak](HRESULT error, ICoreWebView2Environment* environment) {
          if (auto self = weak.lock()) self->created(error, environment);
          return S_OK;
        });
    const std::wstring data = options.user_data_folder.wstring();
    // An empty user data folder is passed as null rather than as an empty string.
    const HRESULT result = create(nullptr, data.empty() ? nullptr : data.c_str(), host_options, done);
    // Drops the references created by new and make. Both objects live on only through references
    // the create call took.
    host_options->Release();
    done->Release();
    // A failure of the call itself takes the same path as a failed completion. created answers
    // only once, so a later completion is ignored.
    if (FAILED(result)) created(result, nullptr);
  }

  // After a failure, each request is answered at once. Otherwise the request is queued, and it is
  // made right away only if the environment already exists.
  void create_view(HWND parent, ViewOptions options, ViewCallbacks callbacks, ViewReady ready) override {
    if (failure_) {
      ready(fail(*failure_));
      return;
    }
    pending_.push_back({parent, std::move(options), std::move(callbacks), std::move(ready)});
    if (environment_) make_pending_views();
  }

 private:
  struct PendingView {
    HWND parent;
    ViewOptions options;
    ViewCallbacks callbacks;
    ViewReady ready;
  };

  // failure_ is kept so that later create_view calls fail at once with the same text. Waiting
  // requests are moved out before their callbacks run, so a callback that queues again does not
  // change the list being walked.
  void created(HRESULT error, ICoreWebView2Environment* environment) {
    if (environment_ || failure_) return;  // answered once
    if (FAILED(error) || !environment) {
      // A success code that comes with no environment is reported as E_FAIL.
      failure_ = environment_failure_text(FAILED(error) ? error : E_FAIL);
      if (failed_) failed_(*failure_);
      auto waiting = std::move(pending_);
      for (auto& view : waiting) view.ready(fail(*failure_));
      return;
    }
    // share adds a reference of its own, because the completion only lends the pointer.
    environment_ = ComRef<ICoreWebView2Environment>::share(environment);
    make_pending_views();
  }

  void make_pending_views() {
    // After the move, pending_ is cleared so it is empty for sure. A request queued by a ready
    // callback during the loop therefore lands in a fresh list.
    auto waiting = std::move(pending_);
    pending_.clear();
    for (auto& request : waiting) make_view(std::move(request));
  }

  void make_view(PendingView request) {
    // Held in a shared_ptr so that the copied completion lambda shares a single request whose
    // options and callbacks it can move out.
    auto shared_request = std::make_shared<PendingView>(std::move(request));
    // The lambda keeps its own environment reference, so the view can still be built after this
    // host is gone.
    auto environment = environment_;
    auto* done = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                         ICoreWebView2Controller*>::make(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [shared_request, environment](HRESULT error, ICoreWebView2Controller* controller) {
          auto& ready = shared_request->ready;
          if (FAILED(error) || !controller) {
            // A success code that comes with no controller is reported as E_FAIL.
            ready(fail("the web view could not be created: " + win32::os_error_text(DWORD(FAILED(error) ? error : E_FAIL))));
            return S_OK;
          }
          ComRef<ICoreWebView2> view;
          if (FAILED(controller->get_CoreWebView2(view.put())) || !view) {
            ready(fail("the web view gave no browser"));
            return S_OK;
          }
          auto host = std::make_shared<HostView>(environment, ComRef<ICoreWebView2Controller>::share(controller),
                                                 std::move(view), std::move(shared_request->options),
                                                 std::move(shared_request->callbacks));
          RECT bounds{};
          ::GetClientRect(shared_request->parent, &bounds);
          host->set_bounds(bounds);
          // answered makes sure ready runs only once, whether start fails right away or its
          // completion reports later.
          auto answered = std::make_shared<bool>(false);
          auto started = host->start([host, ready, answered](Status status) mutable {
            if (*answered) return;
            *answered = true;
            if (status)
              ready(std::shared_ptr<WebView>(host));
            else
              ready(fail(status.error()));
          });
          // When start failed before its completion could answer, the immediate error is reported
          // here instead.
          if (!started && !*answered) {
            *answered = true;
            ready(fail(started.error()));
          }
          return S_OK;
        });
    const HRESULT result = environment_->CreateCoreWebView2Controller(shared_request->parent, done);
    done->Release();
    // If the request itself is refused, ready gets the error at once and the handler is never
    // called.
    if (FAILED(result))
      shared_request->ready(fail("the web view could not be created: " + win32::os_error_text(DWORD(result))));
  }

  std::function<void(const std::string&)> failed_;
  ComRef<ICoreWebView2Environment> environment_;
  // Set once when the environment fails. From then on every request fails with this text.
  std::optional<std::string> failure_;
  // Requests made before the environment exists, in arrival order.
  std::vector<PendingView> pending_;
};

}  // namespace

// Returns at once. The environment's outcome arrives later: through failed when creation fails,
// and through each create_view's ready callback.
std::shared_ptr<WebViewEnvironment> start_environment(CreateEnvironmentWithOptionsFn create, EnvironmentOptions options,
                                                      std::function<void(const std::string&)> failed) {
  auto environment = std::make_shared<HostEnvironment>(std::move(failed));
  environment->begin(create, options);
  return environment;
}

}  // namespace orv::platform::webview2
