// The stand-in runtime's declarations of the WebView2 COM interfaces the host
// uses: for each interface its ID and every method in published order, so each
// virtual slot lands where the host (built against the SDK's WebView2.h) calls.
// Methods the host never calls are kept as placeholders of the same name (they
// only hold the slot; the stand-in leaves them answering E_NOTIMPL), so the
// stand-in need not implement the whole SDK. webview2_layout_win32_test.cpp
// compares every slot and every ID with the SDK's header.
//
// A change here must keep the order: COM interfaces never change once
// published, newer features come as new interfaces (…2, …3) deriving from them.
#pragma once

#include <objidl.h>
#include <windows.h>

#include <cstdint>

// COM interfaces have no virtual destructor by design (Release frees).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace orv::webview2_standin {

// Declares a method as WebView2.h does: virtual, returning HRESULT, with STDMETHODCALLTYPE as its
// calling convention. The convention decides how arguments travel and who clears them. A slot in
// the right position with a different convention would still be called wrongly. Both macros are
// undefined at the end of the header, so they do not reach the files that include it.
#define ORV_WV2_METHOD virtual HRESULT STDMETHODCALLTYPE
// A slot the host does not use: present so the later slots keep their offsets.
#define ORV_WV2_UNUSED(name) \
  virtual HRESULT STDMETHODCALLTYPE name() { return E_NOTIMPL; }

// The token that add_ methods write and remove_ methods take back by value. It holds one 64-bit
// number, so the by-value argument has the size and layout of the SDK's token.
struct EventRegistrationToken {
  int64_t value;
};

// Every enum here has int32_t as its underlying type, so it has the four bytes of the SDK's enums
// when passed by value or written through a pointer. Only the values the host or the tests name
// are listed. Any other int32 value still fits the type.
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : int32_t {
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT = 1,
};

// These numbers travel as plain ints: standin_permission casts the test's int to this type. So 2
// reaches the host as CAMERA and 6 as CLIPBOARD_READ.
enum COREWEBVIEW2_PERMISSION_KIND : int32_t {
  COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION = 0,
  COREWEBVIEW2_PERMISSION_KIND_MICROPHONE = 1,
  COREWEBVIEW2_PERMISSION_KIND_CAMERA = 2,
  COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION = 3,
  COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS = 4,
  COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS = 5,
  COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ = 6,
};

// StandInPermissionArgs reports DEFAULT (0) until a handler calls put_State. standin_permission
// hands the final state back to the test as 0, 1 or 2.
enum COREWEBVIEW2_PERMISSION_STATE : int32_t {
  COREWEBVIEW2_PERMISSION_STATE_DEFAULT = 0,
  COREWEBVIEW2_PERMISSION_STATE_ALLOW = 1,
  COREWEBVIEW2_PERMISSION_STATE_DENY = 2,
};

// A colour as the runtime takes it: alpha first, by value.
struct COREWEBVIEW2_COLOR {
  // Four single bytes in this order make a 4-byte struct, passed by value to
  // put_DefaultBackgroundColor. standin_background packs them alpha first: A=255, R=0x10, G=0x20,
  // B=0x30 reads back as 0xFF102030.
  BYTE A;
  BYTE R;
  BYTE G;
  BYTE B;
};

enum COREWEBVIEW2_MOVE_FOCUS_REASON : int32_t {
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
  COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

// The IDs, in the published spelling.
inline constexpr GUID kIID_ICoreWebView2Environment = {
    0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
inline constexpr GUID kIID_ICoreWebView2EnvironmentOptions = {
    0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
inline constexpr GUID kIID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
inline constexpr GUID kIID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
// StandInController answers for this ID in its own QueryInterface. It returns itself cast to the
// base interface, even when ORV_STANDIN_FIRST_CONTROLLER is set.
inline constexpr GUID kIID_ICoreWebView2Controller = {
    0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
// StandInController is built with this ID. When ORV_STANDIN_FIRST_CONTROLLER is set and non-empty,
// a QueryInterface for it is refused with E_NOINTERFACE, as an older runtime would do.
inline constexpr GUID kIID_ICoreWebView2Controller2 = {
    0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
// StandInView is built with this ID. The host reaches the view through get_CoreWebView2, which
// already returns this interface.
inline constexpr GUID kIID_ICoreWebView2 = {
    0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
// StandInSettings is built with this ID. Every get_Settings call makes a new one.
inline constexpr GUID kIID_ICoreWebView2Settings = {
    0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
inline constexpr GUID kIID_ICoreWebView2Deferral = {
    0xc10e7f7b, 0xb585, 0x46f0, {0xa6, 0x23, 0x8b, 0xef, 0xbf, 0x3e, 0x4e, 0xe0}};
// StandInRequest is built with this ID; one is made inside each StandInResourceArgs.
inline constexpr GUID kIID_ICoreWebView2WebResourceRequest = {
    0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
// StandInResponse is built with this ID and is made by the environment's
// CreateWebResourceResponse.
inline constexpr GUID kIID_ICoreWebView2WebResourceResponse = {
    0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
// StandInResourceArgs is built with this ID, one for each fetched URI that matches a filter.
inline constexpr GUID kIID_ICoreWebView2WebResourceRequestedEventArgs = {
    0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
inline constexpr GUID kIID_ICoreWebView2WebResourceRequestedEventHandler = {
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
inline constexpr GUID kIID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler = {
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
inline constexpr GUID kIID_ICoreWebView2ExecuteScriptCompletedHandler = {
    0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
inline constexpr GUID kIID_ICoreWebView2WebMessageReceivedEventArgs = {
    0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
inline constexpr GUID kIID_ICoreWebView2WebMessageReceivedEventHandler = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
inline constexpr GUID kIID_ICoreWebView2NavigationStartingEventArgs = {
    0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
inline constexpr GUID kIID_ICoreWebView2NavigationStartingEventHandler = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
inline constexpr GUID kIID_ICoreWebView2NewWindowRequestedEventArgs = {
    0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
inline constexpr GUID kIID_ICoreWebView2NewWindowRequestedEventHandler = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
inline constexpr GUID kIID_ICoreWebView2PermissionRequestedEventArgs = {
    0x973ae2ef, 0xff18, 0x4894, {0x8f, 0xb2, 0x3c, 0x75, 0x8f, 0x04, 0x68, 0x10}};
inline constexpr GUID kIID_ICoreWebView2PermissionRequestedEventHandler = {
    0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd}};

// These are declared ahead because the handler interfaces come first. Their Invoke methods take
// pointers to these types, and a pointer needs only the name.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2Deferral;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2PermissionRequestedEventArgs;

// Handlers the host implements; the runtime calls Invoke.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  // Slots 0 to 2 are IUnknown's QueryInterface, AddRef and Release, so every handler's Invoke sits
  // in slot 3. Every trailing number in this header counts from the start of the whole vtable,
  // base slots included.
  ORV_WV2_METHOD Invoke(HRESULT error, ICoreWebView2Environment* environment) = 0;  // 3
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  ORV_WV2_METHOD Invoke(HRESULT error, ICoreWebView2Controller* controller) = 0;  // 3
};

struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
  ORV_WV2_METHOD Invoke(HRESULT error, LPCWSTR id) = 0;  // 3
};

struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
  ORV_WV2_METHOD Invoke(HRESULT error, LPCWSTR result_as_json) = 0;  // 3
};

struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  ORV_WV2_METHOD Invoke(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) = 0;  // 3
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  ORV_WV2_METHOD Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;  // 3
};

struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  ORV_WV2_METHOD Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;  // 3
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  ORV_WV2_METHOD Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;  // 3
};

struct ICoreWebView2PermissionRequestedEventHandler : IUnknown {
  ORV_WV2_METHOD Invoke(ICoreWebView2* sender, ICoreWebView2PermissionRequestedEventArgs* args) = 0;  // 3
};

// Implemented by the host, read by the runtime while it creates the environment.
struct ICoreWebView2EnvironmentOptions : IUnknown {
  ORV_WV2_METHOD get_AdditionalBrowserArguments(LPWSTR* value) = 0;            // 3
  // Each property is a get_ then put_ pair in adjacent slots. In this interface the getter always
  // takes the odd slot and its setter the even slot after it.
  ORV_WV2_METHOD put_AdditionalBrowserArguments(LPCWSTR value) = 0;            // 4
  ORV_WV2_METHOD get_Language(LPWSTR* value) = 0;                              // 5
  ORV_WV2_METHOD put_Language(LPCWSTR value) = 0;                              // 6
  ORV_WV2_METHOD get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;        // 7
  ORV_WV2_METHOD put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;        // 8
  // BOOL is the Win32 4-byte int, not C++ bool, matching the SDK's signatures.
  ORV_WV2_METHOD get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;  // 9
  ORV_WV2_METHOD put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;   // 10
};

// Runtime-side objects from here on.
struct ICoreWebView2Environment : IUnknown {
  ORV_WV2_METHOD CreateCoreWebView2Controller(HWND parent,
                                              ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;  // 3
  ORV_WV2_METHOD CreateWebResourceResponse(IStream* content, int status_code, LPCWSTR reason_phrase, LPCWSTR headers,
                                           ICoreWebView2WebResourceResponse** response) = 0;  // 4
  ORV_WV2_METHOD get_BrowserVersionString(LPWSTR* version) = 0;                               // 5
  // The environment's last two slots, 6 and 7. The host never calls them, but they keep the vtable
  // as long as the SDK's.
  ORV_WV2_UNUSED(add_NewBrowserVersionAvailable)                                              // 6
  ORV_WV2_UNUSED(remove_NewBrowserVersionAvailable)                                           // 7
};

struct ICoreWebView2Controller : IUnknown {
  ORV_WV2_METHOD get_IsVisible(BOOL* visible) = 0;  // 3
  ORV_WV2_METHOD put_IsVisible(BOOL visible) = 0;   // 4
  ORV_WV2_METHOD get_Bounds(RECT* bounds) = 0;      // 5
  ORV_WV2_METHOD put_Bounds(RECT bounds) = 0;       // 6
  // These five zoom slots sit between Bounds and MoveFocus. Without them MoveFocus would move to
  // slot 7, and the host's call through slot 12 would land on another method.
  ORV_WV2_UNUSED(get_ZoomFactor)                    // 7
  ORV_WV2_UNUSED(put_ZoomFactor)                    // 8
  ORV_WV2_UNUSED(add_ZoomFactorChanged)             // 9
  ORV_WV2_UNUSED(remove_ZoomFactorChanged)          // 10
  ORV_WV2_UNUSED(SetBoundsAndZoomFactor)            // 11
  ORV_WV2_METHOD MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;  // 12
  // Focus, accelerator and parent-window slots fill 13 to 22, so NotifyParentWindowPositionChanged
  // keeps slot 23.
  ORV_WV2_UNUSED(add_MoveFocusRequested)            // 13
  ORV_WV2_UNUSED(remove_MoveFocusRequested)         // 14
  ORV_WV2_UNUSED(add_GotFocus)                      // 15
  ORV_WV2_UNUSED(remove_GotFocus)                   // 16
  ORV_WV2_UNUSED(add_LostFocus)                     // 17
  ORV_WV2_UNUSED(remove_LostFocus)                  // 18
  ORV_WV2_UNUSED(add_AcceleratorKeyPressed)         // 19
  ORV_WV2_UNUSED(remove_AcceleratorKeyPressed)      // 20
  ORV_WV2_UNUSED(get_ParentWindow)                  // 21
  ORV_WV2_UNUSED(put_ParentWindow)                  // 22
  ORV_WV2_METHOD NotifyParentWindowPositionChanged() = 0;    // 23
  ORV_WV2_METHOD Close() = 0;                                // 24
  // Returns the view with a reference added for the caller, who must release it.
  ORV_WV2_METHOD get_CoreWebView2(ICoreWebView2** view) = 0;  // 25
};

// Runtimes since 1.0.774 answer QueryInterface for it; older ones keep the
// view's white background.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  // Derives from the controller, so its two methods continue the same vtable at 26 and 27. One
  // object pointer serves both interfaces.
  ORV_WV2_METHOD get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) = 0;  // 26
  ORV_WV2_METHOD put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) = 0;   // 27
};

// Events come as add_ and remove_ methods in adjacent slots. add_ stores the handler and writes a
// token; remove_ takes that token back.
struct ICoreWebView2 : IUnknown {
  ORV_WV2_METHOD get_Settings(ICoreWebView2Settings** settings) = 0;  // 3
  ORV_WV2_METHOD get_Source(LPWSTR* uri) = 0;                         // 4
  ORV_WV2_METHOD Navigate(LPCWSTR uri) = 0;                           // 5
  // The host never loads HTML from a string, so this slot only keeps add_NavigationStarting at 7.
  ORV_WV2_UNUSED(NavigateToString)                                    // 6
  ORV_WV2_METHOD add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                        EventRegistrationToken* token) = 0;  // 7
  ORV_WV2_METHOD remove_NavigationStarting(EventRegistrationToken token) = 0;  // 8
  // Slots 9 to 22 hold seven event pairs that the host does not subscribe to.
  ORV_WV2_UNUSED(add_ContentLoading)                                           // 9
  ORV_WV2_UNUSED(remove_ContentLoading)                                        // 10
  ORV_WV2_UNUSED(add_SourceChanged)                                            // 11
  ORV_WV2_UNUSED(remove_SourceChanged)                                         // 12
  ORV_WV2_UNUSED(add_HistoryChanged)                                           // 13
  ORV_WV2_UNUSED(remove_HistoryChanged)                                        // 14
  ORV_WV2_UNUSED(add_NavigationCompleted)                                      // 15
  ORV_WV2_UNUSED(remove_NavigationCompleted)                                   // 16
  ORV_WV2_UNUSED(add_FrameNavigationStarting)                                  // 17
  ORV_WV2_UNUSED(remove_FrameNavigationStarting)                               // 18
  ORV_WV2_UNUSED(add_FrameNavigationCompleted)                                 // 19
  ORV_WV2_UNUSED(remove_FrameNavigationCompleted)                              // 20
  ORV_WV2_UNUSED(add_ScriptDialogOpening)                                      // 21
  ORV_WV2_UNUSED(remove_ScriptDialogOpening)                                   // 22
  ORV_WV2_METHOD add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                         EventRegistrationToken* token) = 0;  // 23
  // PermissionRequested is the only event among slots 23 to 26 that the host uses. ProcessFailed
  // follows as an unused pair.
  ORV_WV2_METHOD remove_PermissionRequested(EventRegistrationToken token) = 0;  // 24
  ORV_WV2_UNUSED(add_ProcessFailed)                                             // 25
  ORV_WV2_UNUSED(remove_ProcessFailed)                                          // 26
  ORV_WV2_METHOD AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;  // 27
  // Scripts added for document creation are never removed through this slot.
  ORV_WV2_UNUSED(RemoveScriptToExecuteOnDocumentCreated)                                              // 28
  ORV_WV2_METHOD ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;  // 29
  // Slots 30 to 33 stay unused, so nothing is sent to the page through them.
  ORV_WV2_UNUSED(CapturePreview)                                                                         // 30
  ORV_WV2_UNUSED(Reload)                                                                                 // 31
  ORV_WV2_UNUSED(PostWebMessageAsJson)                                                                   // 32
  ORV_WV2_UNUSED(PostWebMessageAsString)                                                                 // 33
  ORV_WV2_METHOD add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                        EventRegistrationToken* token) = 0;  // 34
  // Subscriptions here are dispatched when a test calls standin_web_message.
  ORV_WV2_METHOD remove_WebMessageReceived(EventRegistrationToken token) = 0;  // 35
  // Eight unused slots, 36 to 43, come before the NewWindowRequested pair.
  ORV_WV2_UNUSED(CallDevToolsProtocolMethod)                                   // 36
  ORV_WV2_UNUSED(get_BrowserProcessId)                                         // 37
  ORV_WV2_UNUSED(get_CanGoBack)                                                // 38
  ORV_WV2_UNUSED(get_CanGoForward)                                             // 39
  ORV_WV2_UNUSED(GoBack)                                                       // 40
  ORV_WV2_UNUSED(GoForward)                                                    // 41
  ORV_WV2_UNUSED(GetDevToolsProtocolEventReceiver)                             // 42
  ORV_WV2_UNUSED(Stop)                                                         // 43
  ORV_WV2_METHOD add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                        EventRegistrationToken* token) = 0;  // 44
  ORV_WV2_METHOD remove_NewWindowRequested(EventRegistrationToken token) = 0;  // 45
  // Title, host-object, DevTools-window and full-screen slots fill 46 to 54.
  ORV_WV2_UNUSED(add_DocumentTitleChanged)                                     // 46
  ORV_WV2_UNUSED(remove_DocumentTitleChanged)                                  // 47
  ORV_WV2_UNUSED(get_DocumentTitle)                                            // 48
  ORV_WV2_UNUSED(AddHostObjectToScript)                                        // 49
  ORV_WV2_UNUSED(RemoveHostObjectFromScript)                                   // 50
  ORV_WV2_UNUSED(OpenDevToolsWindow)                                           // 51
  ORV_WV2_UNUSED(add_ContainsFullScreenElementChanged)                         // 52
  ORV_WV2_UNUSED(remove_ContainsFullScreenElementChanged)                      // 53
  ORV_WV2_UNUSED(get_ContainsFullScreenElement)                                // 54
  ORV_WV2_METHOD add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                          EventRegistrationToken* token) = 0;  // 55
  ORV_WV2_METHOD remove_WebResourceRequested(EventRegistrationToken token) = 0;  // 56
  ORV_WV2_METHOD AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) = 0;  // 57
  // Slots 58 to 60 close ICoreWebView2 at 61 slots in all, counting IUnknown's three.
  ORV_WV2_UNUSED(RemoveWebResourceRequestedFilter)                                                          // 58
  ORV_WV2_UNUSED(add_WindowCloseRequested)                                                                  // 59
  ORV_WV2_UNUSED(remove_WindowCloseRequested)                                                               // 60
};

struct ICoreWebView2Settings : IUnknown {
  ORV_WV2_UNUSED(get_IsScriptEnabled)                                  // 3
  ORV_WV2_METHOD put_IsScriptEnabled(BOOL enabled) = 0;                // 4
  ORV_WV2_UNUSED(get_IsWebMessageEnabled)                              // 5
  ORV_WV2_METHOD put_IsWebMessageEnabled(BOOL enabled) = 0;            // 6
  ORV_WV2_UNUSED(get_AreDefaultScriptDialogsEnabled)                   // 7
  ORV_WV2_METHOD put_AreDefaultScriptDialogsEnabled(BOOL enabled) = 0;  // 8
  ORV_WV2_UNUSED(get_IsStatusBarEnabled)                               // 9
  ORV_WV2_METHOD put_IsStatusBarEnabled(BOOL enabled) = 0;             // 10
  ORV_WV2_UNUSED(get_AreDevToolsEnabled)                               // 11
  ORV_WV2_METHOD put_AreDevToolsEnabled(BOOL enabled) = 0;             // 12
  ORV_WV2_UNUSED(get_AreDefaultContextMenusEnabled)                    // 13
  ORV_WV2_METHOD put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;  // 14
  ORV_WV2_UNUSED(get_AreHostObjectsAllowed)                            // 15
  ORV_WV2_METHOD put_AreHostObjectsAllowed(BOOL allowed) = 0;          // 16
  ORV_WV2_UNUSED(get_IsZoomControlEnabled)                             // 17
  ORV_WV2_METHOD put_IsZoomControlEnabled(BOOL enabled) = 0;           // 18
  // Both IsBuiltInErrorPageEnabled slots are unused; they end the interface at slot 20.
  ORV_WV2_UNUSED(get_IsBuiltInErrorPageEnabled)                        // 19
  ORV_WV2_UNUSED(put_IsBuiltInErrorPageEnabled)                        // 20
};

struct ICoreWebView2Deferral : IUnknown {
  ORV_WV2_METHOD Complete() = 0;  // 3
};

struct ICoreWebView2WebResourceRequest : IUnknown {
  ORV_WV2_METHOD get_Uri(LPWSTR* uri) = 0;        // 3
  ORV_WV2_UNUSED(put_Uri)                         // 4
  ORV_WV2_METHOD get_Method(LPWSTR* method) = 0;  // 5
  ORV_WV2_UNUSED(put_Method)                      // 6
  ORV_WV2_UNUSED(get_Content)                     // 7
  ORV_WV2_UNUSED(put_Content)                     // 8
  ORV_WV2_UNUSED(get_Headers)                     // 9
};

// standin_fetch reads the content and status back through these slots. The headers the host gave
// are read through a C++ accessor instead of the unused get_Headers slot.
struct ICoreWebView2WebResourceResponse : IUnknown {
  ORV_WV2_METHOD get_Content(IStream** content) = 0;  // 3
  ORV_WV2_UNUSED(put_Content)                         // 4
  ORV_WV2_UNUSED(get_Headers)                         // 5
  ORV_WV2_METHOD get_StatusCode(int* status) = 0;     // 6
  ORV_WV2_UNUSED(put_StatusCode)                      // 7
  ORV_WV2_UNUSED(get_ReasonPhrase)                    // 8
  ORV_WV2_UNUSED(put_ReasonPhrase)                    // 9
};

// The host answers a request by calling put_Response in slot 5. get_Response, the slot between the
// two used methods, is unused.
struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  ORV_WV2_METHOD get_Request(ICoreWebView2WebResourceRequest** request) = 0;      // 3
  ORV_WV2_UNUSED(get_Response)                                                    // 4
  ORV_WV2_METHOD put_Response(ICoreWebView2WebResourceResponse* response) = 0;    // 5
  ORV_WV2_UNUSED(GetDeferral)                                                     // 6
  ORV_WV2_UNUSED(get_ResourceContext)                                             // 7
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  ORV_WV2_METHOD get_Source(LPWSTR* source) = 0;                 // 3
  ORV_WV2_UNUSED(get_WebMessageAsJson)                           // 4
  ORV_WV2_METHOD TryGetWebMessageAsString(LPWSTR* message) = 0;  // 5
};

// put_Cancel sits at 8, after three unused slots. Setting it to TRUE stops a queued Navigate from
// changing the view's source.
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  ORV_WV2_METHOD get_Uri(LPWSTR* uri) = 0;                 // 3
  ORV_WV2_METHOD get_IsUserInitiated(BOOL* user) = 0;      // 4
  ORV_WV2_UNUSED(get_IsRedirected)                         // 5
  ORV_WV2_UNUSED(get_RequestHeaders)                       // 6
  ORV_WV2_UNUSED(get_Cancel)                               // 7
  ORV_WV2_METHOD put_Cancel(BOOL cancel) = 0;              // 8
  ORV_WV2_UNUSED(get_NavigationId)                         // 9
};

// Here put_Handled (6) comes before get_Handled (7), the reverse of the other properties. The
// order follows the SDK, not a pattern.
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  ORV_WV2_METHOD get_Uri(LPWSTR* uri) = 0;             // 3
  ORV_WV2_UNUSED(put_NewWindow)                        // 4
  ORV_WV2_UNUSED(get_NewWindow)                        // 5
  ORV_WV2_METHOD put_Handled(BOOL handled) = 0;        // 6
  ORV_WV2_UNUSED(get_Handled)                          // 7
  ORV_WV2_METHOD get_IsUserInitiated(BOOL* user) = 0;  // 8
  ORV_WV2_UNUSED(GetDeferral)                          // 9
  ORV_WV2_UNUSED(get_WindowFeatures)                   // 10
};

struct ICoreWebView2PermissionRequestedEventArgs : IUnknown {
  ORV_WV2_METHOD get_Uri(LPWSTR* uri) = 0;                                  // 3
  ORV_WV2_METHOD get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) = 0;  // 4
  ORV_WV2_UNUSED(get_IsUserInitiated)                                       // 5
  ORV_WV2_UNUSED(get_State)                                                 // 6
  ORV_WV2_METHOD put_State(COREWEBVIEW2_PERMISSION_STATE state) = 0;        // 7
  ORV_WV2_UNUSED(GetDeferral)                                               // 8
};

// The loader's documented entry point (WebView2Loader.dll).
using CreateEnvironmentWithOptionsFn = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
inline constexpr const char* kCreateEnvironmentExport = "CreateCoreWebView2EnvironmentWithOptions";

#undef ORV_WV2_UNUSED
#undef ORV_WV2_METHOD

}  // namespace orv::webview2_standin

#pragma GCC diagnostic pop
