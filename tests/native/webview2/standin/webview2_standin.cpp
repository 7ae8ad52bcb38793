// A stand-in for the WebView2 runtime, built as WebView2Loader.dll for the
// host's tests under Wine (no real runtime runs there). It exports the
// loader's environment entry point and plays the runtime's side of the
// interfaces the host uses: completion handlers are called back later, from
// the message loop of the thread that created the environment, as the real
// runtime does. There is no page: the tests act as one through the
// `standin_*` exports below (a request for a URL, a page message, a
// navigation, a new-window or permission request) and read back what the host
// did (settings, scripts, responses, cancellations).
#include <objbase.h>
#include <shlwapi.h>
#include <windows.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/webview2/com_support.hpp"
#include "standin_interfaces.hpp"

#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

using namespace orv::platform::webview2;  // the COM helpers
using namespace orv::webview2_standin;

namespace {

// Calls made later on the creating thread, through a message window of ours.
constexpr UINT kRunLater = WM_APP + 17;
// The message-only window that run_later posts to. make_later_window creates it once per process,
// and it is never destroyed. Queued work runs on the thread that created it, when that thread's
// loop dispatches messages.
HWND g_later_window = nullptr;

// Moves the work onto the heap and passes the pointer in LPARAM; later_proc runs it and deletes
// it. Because the work waits in the queue, a callback never runs inside the call that queued it,
// which is what makes completion asynchronous. make_later_window must have run first so that
// g_later_window exists.
void run_later(std::function<void()> work) {
  ::PostMessageW(g_later_window, kRunLater, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(work))));
}

// Runs kRunLater work when the owning thread's loop dispatches it. Every other message gets the
// default handling.
LRESULT CALLBACK later_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunLater) {
    auto* work = reinterpret_cast<std::function<void()>*>(lparam);
    (*work)();
    // Deleting the function after the call also destroys what the lambda captured, such as the
    // handler ComRefs.
    delete work;
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// Returns at once when the window already exists. Success is judged only by the window's creation;
// the RegisterClassW result is not checked. HWND_MESSAGE makes a message-only window that is never
// shown and only receives messages.
bool make_later_window() {
  if (g_later_window) return true;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = later_proc;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"OrvestaWebView2StandIn";
  ::RegisterClassW(&window_class);
  g_later_window = ::CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     window_class.hInstance, nullptr);
  return g_later_window != nullptr;
}

bool glob_match(const wchar_t* pattern, const wchar_t* text) {
  // An exhausted pattern matches only an exhausted text.
  if (*pattern == L'\0') return *text == L'\0';
  // The star either matches nothing (skip it) or eats one character of text and stays in place.
  if (*pattern == L'*') return glob_match(pattern + 1, text) || (*text && glob_match(pattern, text + 1));
  return *text && *pattern == *text && glob_match(pattern + 1, text + 1);
}

// What the host did, for the tests to read.
struct Record {
  // Read from the host's options when the environment is created.
  std::wstring browser_arguments;
  std::wstring user_data_folder;
  // Keyed by property name without the put_ prefix, such as L"IsScriptEnabled". A name never set
  // makes standin_setting answer -1.
  std::map<std::wstring, BOOL> settings;
  // Kept in the order added. The ID handed back for each script is its 1-based position here.
  std::vector<std::wstring> document_scripts;
  std::vector<std::wstring> executed_scripts;
  std::vector<std::wstring> navigations;  // Navigate calls
  std::vector<std::wstring> filters;
  // Stays all zero until the host calls put_Bounds.
  RECT bounds{};
  BOOL visible = TRUE;
  // Cleared each time a controller is created and set by Close.
  bool closed = false;
  int parent_moves = 0;
  int focus_moves = 0;
  std::optional<COREWEBVIEW2_COLOR> background;  // the last default background set
};
// Reset to a fresh Record by every CreateCoreWebView2EnvironmentWithOptions call. One record
// serves every controller and view made afterwards.
Record g_record;

// Tokens start at 1 and only grow, so one Subscriptions never reuses a token. The std::map keyed
// by token keeps handlers in the order they were added. Removing an unknown or already removed
// token still answers S_OK.
template <class HandlerInterface>
struct Subscriptions {
  std::map<int64_t, ComRef<HandlerInterface>> handlers;
  int64_t next = 1;
  HRESULT add(HandlerInterface* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    // The first add gets token 1 and the second token 2. After 1 is removed, the next add gets 3.
    token->value = next++;
    handlers[token->value] = ComRef<HandlerInterface>::share(handler);
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    handlers.erase(token.value);
    return S_OK;
  }
};

// Every get_Settings call makes a new object, but all of them write into g_record.settings. A
// value set through any of them lands in the same map, and the last write wins.
class StandInSettings final : public ComObject<ICoreWebView2Settings> {
 public:
  StandInSettings() : ComObject(kIID_ICoreWebView2Settings) {}
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL v) override { return set(L"IsScriptEnabled", v); }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL v) override { return set(L"IsWebMessageEnabled", v); }
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL v) override {
    return set(L"AreDefaultScriptDialogsEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL v) override { return set(L"IsStatusBarEnabled", v); }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override { return set(L"AreDevToolsEnabled", v); }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) override {
    return set(L"AreDefaultContextMenusEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL v) override { return set(L"AreHostObjectsAllowed", v); }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL v) override { return set(L"IsZoomControlEnabled", v); }

 private:
  static HRESULT set(const wchar_t* name, BOOL value) {
    g_record.settings[name] = value;
    return S_OK;
  }
};

// The URI is fixed at construction.
class StandInRequest final : public ComObject<ICoreWebView2WebResourceRequest> {
 public:
  explicit StandInRequest(std::wstring uri) : ComObject(kIID_ICoreWebView2WebResourceRequest), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return give(L"GET", method); }

 private:
  // The caller owns the text returned through out, per the COM rule for LPWSTR out parameters.
  static HRESULT give(std::wstring_view text, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = co_string(text);
    return S_OK;
  }
  std::wstring uri_;
};

// content may be null when the host passed no stream. get_Content then answers S_OK with null,
// which standin_fetch treats as no body.
class StandInResponse final : public ComObject<ICoreWebView2WebResourceResponse> {
 public:
  StandInResponse(IStream* content, int status, std::wstring headers)
      : ComObject(kIID_ICoreWebView2WebResourceResponse),
        content_(ComRef<IStream>::share(content)),
        status_(status),
        headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    if (!content) return E_POINTER;
    *content = content_.get();
    if (*content) (*content)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
    if (!status) return E_POINTER;
    *status = status_;
    return S_OK;
  }
  // A plain C++ accessor, since the interface's get_Headers slot is unused. standin_fetch reads
  // the headers here.
  const std::wstring& headers() const { return headers_; }

 private:
  ComRef<IStream> content_;
  int status_;
  std::wstring headers_;
};

// One is made for each fetched URI that matches a filter, with its request built at construction.
// response_ stays empty until a handler calls put_Response, and a later put_Response replaces an
// earlier one.
class StandInResourceArgs final : public ComObject<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit StandInResourceArgs(std::wstring uri)
      : ComObject(kIID_ICoreWebView2WebResourceRequestedEventArgs),
        request_(ComRef<StandInRequest>::adopt(new StandInRequest(std::move(uri)))) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    if (!request) return E_POINTER;
    *request = request_.get();
    (*request)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // Only our own responses come back here.
    response_ = ComRef<StandInResponse>::share(static_cast<StandInResponse*>(response));
    return S_OK;
  }
  // Returns a raw pointer with no reference added; fetch takes its own reference with share.
  StandInResponse* response() const { return response_.get(); }

 private:
  ComRef<StandInRequest> request_;
  ComRef<StandInResponse> response_;
};

// is_string decides whether the text can be read as a string. When it is false,
// TryGetWebMessageAsString answers E_INVALIDARG with a null message.
class StandInMessageArgs final : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  StandInMessageArgs(std::wstring source, std::wstring text, bool is_string)
      : ComObject(kIID_ICoreWebView2WebMessageReceivedEventArgs),
        source_(std::move(source)),
        text_(std::move(text)),
        is_string_(is_string) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    if (!source) return E_POINTER;
    *source = co_string(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) override {
    if (!message) return E_POINTER;
    if (!is_string_) {
      *message = nullptr;
      return E_INVALIDARG;
    }
    *message = co_string(text_);
    return S_OK;
  }

 private:
  std::wstring source_, text_;
  bool is_string_;
};

// cancel_ starts FALSE. If several handlers call put_Cancel, the last value wins;
// navigation_starting reads it after all handlers have run.
class StandInNavigationArgs final : public ComObject<ICoreWebView2NavigationStartingEventArgs> {
 public:
  StandInNavigationArgs(std::wstring uri, BOOL user)
      : ComObject(kIID_ICoreWebView2NavigationStartingEventArgs), uri_(std::move(uri)), user_(user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    if (!uri) return E_POINTER;
    *uri = co_string(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
    if (!user) return E_POINTER;
    *user = user_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  BOOL cancelled() const { return cancel_; }

 private:
  std::wstring uri_;
  BOOL user_;
  BOOL cancel_ = FALSE;
};

// handled_ starts FALSE. The last put_Handled wins and is read by new_window after dispatch.
class StandInNewWindowArgs final : public ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  StandInNewWindowArgs(std::wstring uri, BOOL user)
      : ComObject(kIID_ICoreWebView2NewWindowRequestedEventArgs), uri_(std::move(uri)), user_(user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    if (!uri) return E_POINTER;
    *uri = co_string(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
    if (!user) return E_POINTER;
    *user = user_;
    return S_OK;
  }
  BOOL handled() const { return handled_; }

 private:
  std::wstring uri_;
  BOOL user_;
  BOOL handled_ = FALSE;
};

// get_Uri always answers an empty string. The state starts at DEFAULT and is changed only by
// put_State.
class StandInPermissionArgs final : public ComObject<ICoreWebView2PermissionRequestedEventArgs> {
 public:
  explicit StandInPermissionArgs(COREWEBVIEW2_PERMISSION_KIND kind)
      : ComObject(kIID_ICoreWebView2PermissionRequestedEventArgs), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    if (!uri) return E_POINTER;
    *uri = co_string(L"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
    if (!kind) return E_POINTER;
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override {
    state_ = state;
    return S_OK;
  }
  COREWEBVIEW2_PERMISSION_STATE state() const { return state_; }

 private:
  COREWEBVIEW2_PERMISSION_KIND kind_;
  COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

class StandInView final : public ComObject<ICoreWebView2> {
 public:
  StandInView() : ComObject(kIID_ICoreWebView2) {}
  // Each call returns a different settings object, but they all share g_record.settings.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    if (!settings) return E_POINTER;
    *settings = new StandInSettings();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    if (!uri) return E_POINTER;
    *uri = co_string(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (!uri) return E_INVALIDARG;
    g_record.navigations.push_back(uri);
    // As the runtime: the host hears of the navigation later, and may cancel it.
    std::wstring target = uri;
    AddRef();
    run_later([this, target] {
      if (!navigation_starting(target, FALSE)) source_ = target;
      Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                   EventRegistrationToken* t) override {
    return navigation_.add(h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken t) override { return navigation_.remove(t); }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* h,
                                                    EventRegistrationToken* t) override {
    return permission_.add(h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken t) override { return permission_.remove(t); }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    if (!script) return E_INVALIDARG;
    g_record.document_scripts.push_back(script);
    // The count after the push: the first script gets "1", the second "2".
    const std::wstring id = std::to_wstring(g_record.document_scripts.size());
    // The handler is optional. Without one, the script is still recorded and S_OK answered, with
    // no callback.
    auto done = ComRef<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(handler);
    if (done) run_later([done, id] { done->Invoke(S_OK, id.c_str()); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    if (!script) return E_INVALIDARG;
    g_record.executed_scripts.push_back(script);
    auto done = ComRef<ICoreWebView2ExecuteScriptCompletedHandler>::share(handler);
    if (done) run_later([done] { done->Invoke(S_OK, L"null"); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   EventRegistrationToken* t) override {
    return message_.add(h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken t) override { return message_.remove(t); }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                   EventRegistrationToken* t) override {
    return new_window_.add(h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken t) override { return new_window_.remove(t); }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* h,
                                                     EventRegistrationToken* t) override {
    return resource_.add(h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken t) override { return resource_.remove(t); }
  // The context is ignored. Filters are appended in order, and a duplicate is kept as a separate
  // entry.
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    if (!uri) return E_INVALIDARG;
    g_record.filters.push_back(uri);
    return S_OK;
  }

  // What a page would make the runtime do.
  bool navigation_starting(const std::wstring& uri, BOOL user) {
    // Each dispatch makes one args object shared by all handlers, which run in token order on the
    // caller's thread, not through run_later. The result is the last cancel value any handler set.
    auto args = ComRef<StandInNavigationArgs>::adopt(new StandInNavigationArgs(uri, user));
    for (auto& [token, handler] : copy(navigation_)) handler->Invoke(this, args.get());
    return args->cancelled() != FALSE;
  }
  bool new_window(const std::wstring& uri, BOOL user) {
    // Answers true when the last put_Handled from any handler was TRUE.
    auto args = ComRef<StandInNewWindowArgs>::adopt(new StandInNewWindowArgs(uri, user));
    for (auto& [token, handler] : copy(new_window_)) handler->Invoke(this, args.get());
    return args->handled() != FALSE;
  }
  void web_message(const std::wstring& source, const std::wstring& text, bool is_string) {
    // Nothing is read back from the args, so a message has no result.
    auto args = ComRef<StandInMessageArgs>::adopt(new StandInMessageArgs(source, text, is_string));
    for (auto& [token, handler] : copy(message_)) handler->Invoke(this, args.get());
  }
  COREWEBVIEW2_PERMISSION_STATE permission(COREWEBVIEW2_PERMISSION_KIND kind) {
    // Answers DEFAULT when there is no handler or none called put_State.
    auto args = ComRef<StandInPermissionArgs>::adopt(new StandInPermissionArgs(kind));
    for (auto& [token, handler] : copy(permission_)) handler->Invoke(this, args.get());
    return args->state();
  }
  // A request of the page: answered by the host when a filter matches it.
  ComRef<StandInResponse> fetch(const std::wstring& uri) {
    // A URI that matches no filter never reaches the handlers and yields an empty ComRef. A
    // matched request that no handler answered ends the same way, and standin_fetch reports 0 for
    // both.
    bool filtered = false;
    // The || stops testing later filters once one has matched.
    for (auto& filter : g_record.filters) filtered = filtered || glob_match(filter.c_str(), uri.c_str());
    if (!filtered) return {};
    auto args = ComRef<StandInResourceArgs>::adopt(new StandInResourceArgs(uri));
    for (auto& [token, handler] : copy(resource_)) handler->Invoke(this, args.get());
    // Gives the caller its own reference to whatever the last put_Response stored.
    return ComRef<StandInResponse>::share(args->response());
  }
  // The sum over all five events; standin_handler_count exposes it.
  size_t handler_count() const {
    return navigation_.handlers.size() + permission_.handlers.size() + message_.handlers.size() +
           new_window_.handlers.size() + resource_.handlers.size();
  }

 private:
  // Handlers may unsubscribe while they run.
  template <class H>
  static std::map<int64_t, ComRef<H>> copy(const Subscriptions<H>& subscriptions) {
    // Returns the map by value, so dispatch walks a snapshot. A handler removed mid-dispatch still
    // runs in that round, and one added mid-dispatch waits for the next round.
    return subscriptions.handlers;
  }
  // What get_Source reports before any uncancelled navigation.
  std::wstring source_ = L"about:blank";
  Subscriptions<ICoreWebView2NavigationStartingEventHandler> navigation_;
  Subscriptions<ICoreWebView2PermissionRequestedEventHandler> permission_;
  Subscriptions<ICoreWebView2WebMessageReceivedEventHandler> message_;
  Subscriptions<ICoreWebView2NewWindowRequestedEventHandler> new_window_;
  Subscriptions<ICoreWebView2WebResourceRequestedEventHandler> resource_;
};

// Each StandInController constructor replaces it. It still points at the view after Close, so
// tests can go on dispatching to it. The standin_* exports answer defaults while it is empty.
ComRef<StandInView> g_view;  // the latest view made

// Plays a current runtime, whose controller also answers for the continuation
// interface; with ORV_STANDIN_FIRST_CONTROLLER set, one from before it.
class StandInController final : public ComObject<ICoreWebView2Controller2> {
 public:
  // The new view becomes g_view, so the tests always act on the latest controller's view.
  StandInController() : ComObject(kIID_ICoreWebView2Controller2), view_(ComRef<StandInView>::adopt(new StandInView())) {
    g_view = view_;
  }
  // Requests for the base controller ID answer with this object cast to the base. Controller2 is
  // refused while ORV_STANDIN_FIRST_CONTROLLER is non-empty, and every other ID goes to
  // ComObject's own check. The variable is read on each call, so a test can change it between
  // queries.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualGUID(riid, kIID_ICoreWebView2Controller)) {
      *out = static_cast<ICoreWebView2Controller*>(this);
      AddRef();
      return S_OK;
    }
    const wchar_t* first = _wgetenv(L"ORV_STANDIN_FIRST_CONTROLLER");
    if (IsEqualGUID(riid, kIID_ICoreWebView2Controller2) && first && *first) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, out);
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override {
    if (!color) return E_POINTER;
    *color = g_record.background.value_or(COREWEBVIEW2_COLOR{255, 255, 255, 255});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override {
    // As the runtime: partial transparency is refused, only 0 or 255.
    if (color.A != 0 && color.A != 255) return E_INVALIDARG;
    // A refused colour never gets here, so standin_background keeps reporting the previous colour,
    // or -1.
    g_record.background = color;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
    if (!visible) return E_POINTER;
    *visible = g_record.visible;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    g_record.visible = visible;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
    if (!bounds) return E_POINTER;
    *bounds = g_record.bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    g_record.bounds = bounds;
    return S_OK;
  }
  // The reason is ignored; only the count grows.
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    ++g_record.focus_moves;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    ++g_record.parent_moves;
    return S_OK;
  }
  // Close only marks the record. The view, its handlers and g_view stay as they were.
  HRESULT STDMETHODCALLTYPE Close() override {
    g_record.closed = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    if (!view) return E_POINTER;
    if (g_record.closed) return E_FAIL;  // as the runtime: gone after Close
    *view = view_.get();
    (*view)->AddRef();
    return S_OK;
  }

 private:
  ComRef<StandInView> view_;
};

class StandInEnvironment final : public ComObject<ICoreWebView2Environment> {
 public:
  StandInEnvironment() : ComObject(kIID_ICoreWebView2Environment) {}
  // The parent must be a live window at call time. The controller is made later, on the run_later
  // queue, and closed is reset only then, not at the call.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (!handler) return E_POINTER;
    if (!::IsWindow(parent)) return E_INVALIDARG;
    auto done = ComRef<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
    run_later([done] {
      g_record.closed = false;
      // The controller is adopted here, so its creation reference is released when the lambda
      // ends. The host must take its own reference in Invoke to keep it.
      auto controller = ComRef<StandInController>::adopt(new StandInController());
      done->Invoke(S_OK, controller.get());
    });
    return S_OK;
  }
  // The reason phrase is ignored, and null headers become empty text.
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    if (!response) return E_POINTER;
    *response = new StandInResponse(content, status, headers ? headers : L"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    if (!version) return E_POINTER;
    *version = co_string(L"0.0.0.0 stand-in");
    return S_OK;
  }
};

// Writes at most capacity-1 characters plus a NUL and returns the full length. A caller can first
// pass a null buffer or zero capacity to learn the size. Example: "abcdef" with capacity 4 gives
// "abc" and answers 6.
size_t copy_out(const std::wstring& text, wchar_t* buffer, size_t capacity) {
  if (buffer && capacity) {
    const size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = L'\0';
  }
  return text.size();
}

// Maps a list name to its vector in the record. An unknown or null name gives nullptr, which the
// exports turn into -1 or an empty text.
const std::vector<std::wstring>* record_list(const wchar_t* name) {
  const std::wstring which = name ? name : L"";
  if (which == L"document_scripts") return &g_record.document_scripts;
  if (which == L"executed_scripts") return &g_record.executed_scripts;
  if (which == L"navigations") return &g_record.navigations;
  if (which == L"filters") return &g_record.filters;
  return nullptr;
}

}  // namespace

extern "C" {

// The loader's documented entry point.
__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // The browser-folder argument is ignored entirely.
  if (!handler) return E_POINTER;
  // The queue window must exist before any run_later below. A failure is reported as the Win32
  // error left by window creation.
  if (!make_later_window()) return HRESULT_FROM_WIN32(::GetLastError());
  // Resets the whole record, lists and settings included, but leaves g_view and the queue window
  // as they were.
  g_record = Record{};
  g_record.user_data_folder = user_data_folder ? user_data_folder : L"";
  if (options) {
    LPWSTR arguments = nullptr;
    // The arguments are read once, here; a later change on the options object is not seen.
    if (SUCCEEDED(options->get_AdditionalBrowserArguments(&arguments))) g_record.browser_arguments = take_co_string(arguments);
  }
  // With the variable non-empty, the record is still reset and the arguments read, and the call
  // itself answers S_OK. The handler later receives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
  // which is 0x80070002, with a null environment.
  if (const wchar_t* fail = _wgetenv(L"ORV_STANDIN_FAIL_ENVIRONMENT"); fail && *fail) {
    // A machine without a runtime: the loader answers "file not found".
    auto done = ComRef<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
    run_later([done] { done->Invoke(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr); });
    return S_OK;
  }
  auto done = ComRef<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
  // Otherwise each call makes a new environment and delivers it to the handler from the queue.
  run_later([done] {
    auto environment = ComRef<StandInEnvironment>::adopt(new StandInEnvironment());
    done->Invoke(S_OK, environment.get());
  });
  return S_OK;
}

// The tests' side: texts are copied into the caller's buffer (cut to fit) and
// their full length answered.
__declspec(dllexport) size_t standin_browser_arguments(wchar_t* buffer, size_t capacity) {
  return copy_out(g_record.browser_arguments, buffer, capacity);
}
// Answers -1 for a setting never put; otherwise the BOOL exactly as the host passed it.
__declspec(dllexport) int standin_setting(const wchar_t* name) {
  auto it = g_record.settings.find(name ? name : L"");
  return it == g_record.settings.end() ? -1 : int(it->second);
}
// Answers -1 for an unknown list name.
__declspec(dllexport) int standin_list_size(const wchar_t* list) {
  const auto* entries = record_list(list);
  return entries ? int(entries->size()) : -1;
}
__declspec(dllexport) size_t standin_list_entry(const wchar_t* list, int index, wchar_t* buffer, size_t capacity) {
  const auto* entries = record_list(list);
  // A bad name or an out-of-range index yields empty text and answers 0, the same as an empty
  // entry.
  if (!entries || index < 0 || size_t(index) >= entries->size()) return copy_out(L"", buffer, capacity);
  return copy_out((*entries)[size_t(index)], buffer, capacity);
}
__declspec(dllexport) int standin_has_view() { return g_view ? 1 : 0; }
__declspec(dllexport) int standin_closed() { return g_record.closed ? 1 : 0; }
// Answers 0 both when no view exists and when nothing is subscribed.
__declspec(dllexport) int standin_handler_count() { return g_view ? int(g_view->handler_count()) : 0; }
__declspec(dllexport) void standin_bounds(RECT* bounds) { *bounds = g_record.bounds; }
__declspec(dllexport) int standin_visible() { return g_record.visible; }
// The default background the host set, as 0xAARRGGBB; -1 when it set none.
__declspec(dllexport) long long standin_background() {
  if (!g_record.background) return -1;
  const auto& c = *g_record.background;
  // Shifts each byte into place. long long keeps every packed value positive: opaque black,
  // 0xFF000000, is 4278190080, which would not fit a 32-bit int and could not be told apart from
  // the -1 that means none.
  return (long long)c.A << 24 | (long long)c.R << 16 | (long long)c.G << 8 | (long long)c.B;
}
__declspec(dllexport) int standin_parent_moves() { return g_record.parent_moves; }
// Answers -1 without a view; otherwise the full length of the current source.
__declspec(dllexport) int standin_source(wchar_t* buffer, size_t capacity) {
  if (!g_view) return -1;
  LPWSTR source = nullptr;
  g_view->get_Source(&source);
  return int(copy_out(take_co_string(source), buffer, capacity));
}
// A request for `uri`: the status (0 when the host did not answer), the
// response's header lines and body.
__declspec(dllexport) int standin_fetch(const wchar_t* uri, wchar_t* headers, size_t headers_capacity, char* body,
                                        size_t body_capacity, size_t* body_size) {
  *body_size = 0;
  // body_size was zeroed first, so it reads 0 on every early return.
  if (!g_view) return 0;
  auto response = g_view->fetch(uri);
  if (!response) return 0;
  copy_out(response->headers(), headers, headers_capacity);
  ComRef<IStream> content;
  // content stays empty when the host supplied no stream.
  response->get_Content(content.put());
  if (content) {
    STATSTG stat{};
    // The size comes from Stat, and the stream is rewound before reading, so a position the host
    // left does not shorten the copy. At most body_capacity bytes are copied, but body_size
    // reports the full size.
    content->Stat(&stat, STATFLAG_NONAME);
    *body_size = size_t(stat.cbSize.QuadPart);
    LARGE_INTEGER start{};
    content->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    content->Read(body, ULONG(std::min(body_capacity, *body_size)), &read);
  }
  // A response whose status is 0 cannot be told apart from no response.
  int status = 0;
  response->get_StatusCode(&status);
  return status;
}
__declspec(dllexport) void standin_web_message(const wchar_t* source, const wchar_t* text, int is_string) {
  // A non-zero is_string makes the message readable as a string.
  if (g_view) g_view->web_message(source, text, is_string != 0);
}
__declspec(dllexport) int standin_navigation_starting(const wchar_t* uri, int user) {
  // Answers 1 when a handler cancelled, and 0 otherwise or without a view. Unlike Navigate, this
  // neither records a navigation nor changes the source.
  return g_view && g_view->navigation_starting(uri, user ? TRUE : FALSE) ? 1 : 0;
}
__declspec(dllexport) int standin_new_window(const wchar_t* uri, int user) {
  // Answers 1 when a handler set Handled to TRUE, and 0 otherwise or without a view.
  return g_view && g_view->new_window(uri, user ? TRUE : FALSE) ? 1 : 0;
}
__declspec(dllexport) int standin_permission(int kind) {
  // Answers -1 without a view; otherwise the final state as 0, 1 or 2.
  return g_view ? int(g_view->permission(COREWEBVIEW2_PERMISSION_KIND(kind))) : -1;
}

}  // extern "C"
