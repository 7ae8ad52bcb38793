// The stand-in runtime declares the WebView2 interfaces itself; the host is
// built against the SDK's WebView2.h. Every method the stand-in declares sits
// in the virtual slot the SDK's header gives it (and the one the published
// definitions give it), and every interface ID is the SDK's: the host calls
// through these slots, so one method out of place would make the host's tests
// call the wrong function without any compile error.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "platform/win32/webview2/webview2_interfaces.hpp"
#include "standin/standin_interfaces.hpp"

namespace orv::platform::webview2 {
namespace {

// The slot of a virtual member function: in the Itanium C++ ABI (g++ and
// mingw), a pointer to a virtual member holds 1 plus the method's byte
// offset in the virtual table.
template <class Method>
long slot_of(Method method) {
  // Mirrors the two machine words of a member function pointer under that ABI. The first word
  // holds either a plain function address or, for a virtual method, 1 plus the vtable byte offset.
  // The second word adjusts `this` and plays no part in the slot.
  struct Representation {
    uintptr_t pointer;
    ptrdiff_t adjustment;
  } representation;
  // A toolchain whose member pointers have another size fails the build here, so the test never
  // reads bytes that have a different layout.
  static_assert(sizeof(method) == sizeof(representation));
  // The pointer is copied byte for byte with memcpy because a member function pointer cannot be
  // cast to integers.
  std::memcpy(&representation, &method, sizeof representation);
  // Function addresses are at least two-byte aligned, so only the virtual encoding sets the low
  // bit. A -1 can never equal an expected slot, so a method that lost its virtual fails its row.
  if ((representation.pointer & 1) == 0) return -1;  // not virtual
  // Release sits at byte offset 16 on a 64-bit target, so the pointer word is 17 and (17 - 1) / 8
  // = 2. On a 32-bit target the word is 9 and (9 - 1) / 4 = 2.
  return long((representation.pointer - 1) / sizeof(void*));
}

namespace standin = orv::webview2_standin;

// One row of a check: a label for failure messages, the slot read from the standin declaration,
// the slot read from the SDK declaration, and the number the test fixes.
struct Slot {
  const char* method;
  long standin;
  long sdk;
  long expected;
};
// Stringizing gives a label such as "ICoreWebView2Controller::Close". The same member name is
// looked up in the standin namespace and in the global namespace the SDK header fills, so a method
// missing from either side stops the build rather than failing at run time.
#define SLOT(Interface, method, expected) \
  Slot{#Interface "::" #method, slot_of(&standin::Interface::method), slot_of(&::Interface::method), expected}

// Each row gets two non-fatal checks, so every wrong row in a list is reported in one run. The
// first pins the SDK header to the fixed number and the second compares the standin with the
// header, and the messages say which side is wrong.
void expect_slots(const std::vector<Slot>& slots) {
  for (const auto& slot : slots) {
    EXPECT_EQ(slot.sdk, slot.expected) << "the SDK's " << slot.method;
    EXPECT_EQ(slot.standin, slot.sdk) << "the stand-in's " << slot.method;
  }
}

// QueryInterface holds slot 0, which is why AddRef is 1 and Release is 2. Every COM interface
// starts with these three, so each interface's own methods begin at 3. The options interface lists
// only its own methods.
TEST(WebView2Layout, EnvironmentAndOptionsSlots) {
  expect_slots({
      SLOT(ICoreWebView2Environment, AddRef, 1),
      SLOT(ICoreWebView2Environment, Release, 2),
      SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller, 3),
      SLOT(ICoreWebView2Environment, CreateWebResourceResponse, 4),
      SLOT(ICoreWebView2Environment, get_BrowserVersionString, 5),
      SLOT(ICoreWebView2Environment, add_NewBrowserVersionAvailable, 6),
      SLOT(ICoreWebView2Environment, remove_NewBrowserVersionAvailable, 7),
      SLOT(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments, 3),
      SLOT(ICoreWebView2EnvironmentOptions, put_AdditionalBrowserArguments, 4),
      SLOT(ICoreWebView2EnvironmentOptions, get_Language, 5),
      SLOT(ICoreWebView2EnvironmentOptions, put_Language, 6),
      SLOT(ICoreWebView2EnvironmentOptions, get_TargetCompatibleBrowserVersion, 7),
      SLOT(ICoreWebView2EnvironmentOptions, put_TargetCompatibleBrowserVersion, 8),
      SLOT(ICoreWebView2EnvironmentOptions, get_AllowSingleSignOnUsingOSPrimaryAccount, 9),
      SLOT(ICoreWebView2EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount, 10),
  });
}

// Each handler and the deferral declare a single method after the three IUnknown slots, so Invoke
// and Complete all sit at 3.
TEST(WebView2Layout, HandlerSlots) {
  expect_slots({
      SLOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke, 3),
      SLOT(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke, 3),
      SLOT(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke, 3),
      SLOT(ICoreWebView2ExecuteScriptCompletedHandler, Invoke, 3),
      SLOT(ICoreWebView2WebResourceRequestedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2WebMessageReceivedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2NavigationStartingEventHandler, Invoke, 3),
      SLOT(ICoreWebView2NewWindowRequestedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2PermissionRequestedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2Deferral, Complete, 3),
  });
}

// The controller's own methods fill slots 3 to 25 with no gap. Controller2 is checked at its first
// and last inherited slots and at the two slots it adds.
TEST(WebView2Layout, ControllerSlots) {
  expect_slots({
      SLOT(ICoreWebView2Controller, get_IsVisible, 3),
      SLOT(ICoreWebView2Controller, put_IsVisible, 4),
      SLOT(ICoreWebView2Controller, get_Bounds, 5),
      SLOT(ICoreWebView2Controller, put_Bounds, 6),
      SLOT(ICoreWebView2Controller, get_ZoomFactor, 7),
      SLOT(ICoreWebView2Controller, put_ZoomFactor, 8),
      SLOT(ICoreWebView2Controller, add_ZoomFactorChanged, 9),
      SLOT(ICoreWebView2Controller, remove_ZoomFactorChanged, 10),
      SLOT(ICoreWebView2Controller, SetBoundsAndZoomFactor, 11),
      SLOT(ICoreWebView2Controller, MoveFocus, 12),
      SLOT(ICoreWebView2Controller, add_MoveFocusRequested, 13),
      SLOT(ICoreWebView2Controller, remove_MoveFocusRequested, 14),
      SLOT(ICoreWebView2Controller, add_GotFocus, 15),
      SLOT(ICoreWebView2Controller, remove_GotFocus, 16),
      SLOT(ICoreWebView2Controller, add_LostFocus, 17),
      SLOT(ICoreWebView2Controller, remove_LostFocus, 18),
      SLOT(ICoreWebView2Controller, add_AcceleratorKeyPressed, 19),
      SLOT(ICoreWebView2Controller, remove_AcceleratorKeyPressed, 20),
      SLOT(ICoreWebView2Controller, get_ParentWindow, 21),
      SLOT(ICoreWebView2Controller, put_ParentWindow, 22),
      SLOT(ICoreWebView2Controller, NotifyParentWindowPositionChanged, 23),
      SLOT(ICoreWebView2Controller, Close, 24),
      SLOT(ICoreWebView2Controller, get_CoreWebView2, 25),
      // The continuation keeps every slot of the first and adds its own after them.
      SLOT(ICoreWebView2Controller2, get_IsVisible, 3),
      SLOT(ICoreWebView2Controller2, get_CoreWebView2, 25),
      SLOT(ICoreWebView2Controller2, get_DefaultBackgroundColor, 26),
      SLOT(ICoreWebView2Controller2, put_DefaultBackgroundColor, 27),
  });
  // The colour travels by value in one register: four bytes, alpha first.
  static_assert(sizeof(standin::COREWEBVIEW2_COLOR) == sizeof(::COREWEBVIEW2_COLOR));
  // With equal sizes, matching offsets for A and B tie the standin's colour fields to the same
  // bytes as the SDK's.
  static_assert(offsetof(standin::COREWEBVIEW2_COLOR, A) == offsetof(::COREWEBVIEW2_COLOR, A));
  static_assert(offsetof(standin::COREWEBVIEW2_COLOR, B) == offsetof(::COREWEBVIEW2_COLOR, B));
  // This pins the SDK's own layout: four bytes in total with A at offset zero, which the line
  // above carries over to the standin.
  static_assert(sizeof(::COREWEBVIEW2_COLOR) == 4 && offsetof(::COREWEBVIEW2_COLOR, A) == 0);
}

// ICoreWebView2's own methods run without a gap from 3 to 60. The host calls them by slot, so one
// extra or missing declaration in the standin would shift every row after it.
TEST(WebView2Layout, WebViewSlots) {
  expect_slots({
      SLOT(ICoreWebView2, get_Settings, 3),
      SLOT(ICoreWebView2, get_Source, 4),
      SLOT(ICoreWebView2, Navigate, 5),
      SLOT(ICoreWebView2, NavigateToString, 6),
      SLOT(ICoreWebView2, add_NavigationStarting, 7),
      SLOT(ICoreWebView2, remove_NavigationStarting, 8),
      SLOT(ICoreWebView2, add_ContentLoading, 9),
      SLOT(ICoreWebView2, remove_ContentLoading, 10),
      SLOT(ICoreWebView2, add_SourceChanged, 11),
      SLOT(ICoreWebView2, remove_SourceChanged, 12),
      SLOT(ICoreWebView2, add_HistoryChanged, 13),
      SLOT(ICoreWebView2, remove_HistoryChanged, 14),
      SLOT(ICoreWebView2, add_NavigationCompleted, 15),
      SLOT(ICoreWebView2, remove_NavigationCompleted, 16),
      SLOT(ICoreWebView2, add_FrameNavigationStarting, 17),
      SLOT(ICoreWebView2, remove_FrameNavigationStarting, 18),
      SLOT(ICoreWebView2, add_FrameNavigationCompleted, 19),
      SLOT(ICoreWebView2, remove_FrameNavigationCompleted, 20),
      SLOT(ICoreWebView2, add_ScriptDialogOpening, 21),
      SLOT(ICoreWebView2, remove_ScriptDialogOpening, 22),
      SLOT(ICoreWebView2, add_PermissionRequested, 23),
      SLOT(ICoreWebView2, remove_PermissionRequested, 24),
      SLOT(ICoreWebView2, add_ProcessFailed, 25),
      SLOT(ICoreWebView2, remove_ProcessFailed, 26),
      SLOT(ICoreWebView2, AddScriptToExecuteOnDocumentCreated, 27),
      SLOT(ICoreWebView2, RemoveScriptToExecuteOnDocumentCreated, 28),
      SLOT(ICoreWebView2, ExecuteScript, 29),
      SLOT(ICoreWebView2, CapturePreview, 30),
      SLOT(ICoreWebView2, Reload, 31),
      SLOT(ICoreWebView2, PostWebMessageAsJson, 32),
      SLOT(ICoreWebView2, PostWebMessageAsString, 33),
      SLOT(ICoreWebView2, add_WebMessageReceived, 34),
      SLOT(ICoreWebView2, remove_WebMessageReceived, 35),
      SLOT(ICoreWebView2, CallDevToolsProtocolMethod, 36),
      SLOT(ICoreWebView2, get_BrowserProcessId, 37),
      SLOT(ICoreWebView2, get_CanGoBack, 38),
      SLOT(ICoreWebView2, get_CanGoForward, 39),
      SLOT(ICoreWebView2, GoBack, 40),
      SLOT(ICoreWebView2, GoForward, 41),
      SLOT(ICoreWebView2, GetDevToolsProtocolEventReceiver, 42),
      SLOT(ICoreWebView2, Stop, 43),
      SLOT(ICoreWebView2, add_NewWindowRequested, 44),
      SLOT(ICoreWebView2, remove_NewWindowRequested, 45),
      SLOT(ICoreWebView2, add_DocumentTitleChanged, 46),
      SLOT(ICoreWebView2, remove_DocumentTitleChanged, 47),
      SLOT(ICoreWebView2, get_DocumentTitle, 48),
      SLOT(ICoreWebView2, AddHostObjectToScript, 49),
      SLOT(ICoreWebView2, RemoveHostObjectFromScript, 50),
      SLOT(ICoreWebView2, OpenDevToolsWindow, 51),
      SLOT(ICoreWebView2, add_ContainsFullScreenElementChanged, 52),
      SLOT(ICoreWebView2, remove_ContainsFullScreenElementChanged, 53),
      SLOT(ICoreWebView2, get_ContainsFullScreenElement, 54),
      SLOT(ICoreWebView2, add_WebResourceRequested, 55),
      SLOT(ICoreWebView2, remove_WebResourceRequested, 56),
      SLOT(ICoreWebView2, AddWebResourceRequestedFilter, 57),
      SLOT(ICoreWebView2, RemoveWebResourceRequestedFilter, 58),
      SLOT(ICoreWebView2, add_WindowCloseRequested, 59),
      SLOT(ICoreWebView2, remove_WindowCloseRequested, 60),
  });
}

// The settings come in get/put pairs. Each getter sits on an odd slot and its setter on the next
// even one, from 3 to 20.
TEST(WebView2Layout, SettingsSlots) {
  expect_slots({
      SLOT(ICoreWebView2Settings, get_IsScriptEnabled, 3),
      SLOT(ICoreWebView2Settings, put_IsScriptEnabled, 4),
      SLOT(ICoreWebView2Settings, get_IsWebMessageEnabled, 5),
      SLOT(ICoreWebView2Settings, put_IsWebMessageEnabled, 6),
      SLOT(ICoreWebView2Settings, get_AreDefaultScriptDialogsEnabled, 7),
      SLOT(ICoreWebView2Settings, put_AreDefaultScriptDialogsEnabled, 8),
      SLOT(ICoreWebView2Settings, get_IsStatusBarEnabled, 9),
      SLOT(ICoreWebView2Settings, put_IsStatusBarEnabled, 10),
      SLOT(ICoreWebView2Settings, get_AreDevToolsEnabled, 11),
      SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled, 12),
      SLOT(ICoreWebView2Settings, get_AreDefaultContextMenusEnabled, 13),
      SLOT(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled, 14),
      SLOT(ICoreWebView2Settings, get_AreHostObjectsAllowed, 15),
      SLOT(ICoreWebView2Settings, put_AreHostObjectsAllowed, 16),
      SLOT(ICoreWebView2Settings, get_IsZoomControlEnabled, 17),
      SLOT(ICoreWebView2Settings, put_IsZoomControlEnabled, 18),
      SLOT(ICoreWebView2Settings, get_IsBuiltInErrorPageEnabled, 19),
      SLOT(ICoreWebView2Settings, put_IsBuiltInErrorPageEnabled, 20),
  });
}

// Requests, responses and event arguments are separate interfaces, so each list restarts at slot
// 3. A deferral getter sits at a different slot in each argument interface, so each one is checked
// on its own.
TEST(WebView2Layout, ResourceAndEventArgumentSlots) {
  expect_slots({
      SLOT(ICoreWebView2WebResourceRequest, get_Uri, 3),
      SLOT(ICoreWebView2WebResourceRequest, put_Uri, 4),
      SLOT(ICoreWebView2WebResourceRequest, get_Method, 5),
      SLOT(ICoreWebView2WebResourceRequest, put_Method, 6),
      SLOT(ICoreWebView2WebResourceRequest, get_Content, 7),
      SLOT(ICoreWebView2WebResourceRequest, put_Content, 8),
      SLOT(ICoreWebView2WebResourceRequest, get_Headers, 9),
      SLOT(ICoreWebView2WebResourceResponse, get_Content, 3),
      SLOT(ICoreWebView2WebResourceResponse, put_Content, 4),
      SLOT(ICoreWebView2WebResourceResponse, get_Headers, 5),
      SLOT(ICoreWebView2WebResourceResponse, get_StatusCode, 6),
      SLOT(ICoreWebView2WebResourceResponse, put_StatusCode, 7),
      SLOT(ICoreWebView2WebResourceResponse, get_ReasonPhrase, 8),
      SLOT(ICoreWebView2WebResourceResponse, put_ReasonPhrase, 9),
      SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Request, 3),
      SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Response, 4),
      SLOT(ICoreWebView2WebResourceRequestedEventArgs, put_Response, 5),
      SLOT(ICoreWebView2WebResourceRequestedEventArgs, GetDeferral, 6),
      SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_ResourceContext, 7),
      SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_Source, 3),
      SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_WebMessageAsJson, 4),
      SLOT(ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString, 5),
      SLOT(ICoreWebView2NavigationStartingEventArgs, get_Uri, 3),
      SLOT(ICoreWebView2NavigationStartingEventArgs, get_IsUserInitiated, 4),
      SLOT(ICoreWebView2NavigationStartingEventArgs, get_IsRedirected, 5),
      SLOT(ICoreWebView2NavigationStartingEventArgs, get_RequestHeaders, 6),
      SLOT(ICoreWebView2NavigationStartingEventArgs, get_Cancel, 7),
      SLOT(ICoreWebView2NavigationStartingEventArgs, put_Cancel, 8),
      SLOT(ICoreWebView2NavigationStartingEventArgs, get_NavigationId, 9),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Uri, 3),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_NewWindow, 4),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_NewWindow, 5),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_Handled, 6),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Handled, 7),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_IsUserInitiated, 8),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, GetDeferral, 9),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_WindowFeatures, 10),
      SLOT(ICoreWebView2PermissionRequestedEventArgs, get_Uri, 3),
      SLOT(ICoreWebView2PermissionRequestedEventArgs, get_PermissionKind, 4),
      SLOT(ICoreWebView2PermissionRequestedEventArgs, get_IsUserInitiated, 5),
      SLOT(ICoreWebView2PermissionRequestedEventArgs, get_State, 6),
      SLOT(ICoreWebView2PermissionRequestedEventArgs, put_State, 7),
      SLOT(ICoreWebView2PermissionRequestedEventArgs, GetDeferral, 8),
  });
}

// StringFromGUID2 writes the braced form of 38 characters plus a terminator, which fits the
// 64-character buffer. Its hex digits come out in upper case, so each character is lowered before
// comparing with the lower-case expectations. The text is ASCII, so narrowing each wchar_t to char
// keeps it unchanged.
std::string guid_text(const GUID& id) {
  wchar_t text[64] = {};
  StringFromGUID2(id, text, 64);
  std::string narrow;
  for (const wchar_t* c = text; *c; ++c) narrow += char(lower_ascii(*c));
  return narrow;
}

// The GUIDs are held by reference to the constants themselves. The name field only labels failure
// messages.
TEST(WebView2Layout, InterfaceIds) {
  const struct {
    const char* name;
    const GUID& standin;
    const GUID& sdk;
    const char* expected;
  } cases[] = {
      {"Environment", standin::kIID_ICoreWebView2Environment, ::IID_ICoreWebView2Environment, "{b96d755e-0319-4e92-a296-23436f46a1fc}"},
      {"EnvironmentOptions", standin::kIID_ICoreWebView2EnvironmentOptions, ::IID_ICoreWebView2EnvironmentOptions, "{2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5}"},
      {"CreateEnvironmentCompletedHandler", standin::kIID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, ::IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
       "{4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d}"},
      {"CreateControllerCompletedHandler", standin::kIID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, ::IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
       "{6c4819f3-c9b7-4260-8127-c9f5bde7f68c}"},
      {"Controller", standin::kIID_ICoreWebView2Controller, ::IID_ICoreWebView2Controller, "{4d00c0d1-9434-4eb6-8078-8697a560334f}"},
      {"Controller2", standin::kIID_ICoreWebView2Controller2, ::IID_ICoreWebView2Controller2, "{c979903e-d4ca-4228-92eb-47ee3fa96eab}"},
      {"WebView", standin::kIID_ICoreWebView2, ::IID_ICoreWebView2, "{76eceacb-0462-4d94-ac83-423a6793775e}"},
      {"Settings", standin::kIID_ICoreWebView2Settings, ::IID_ICoreWebView2Settings, "{e562e4f0-d7fa-43ac-8d71-c05150499f00}"},
      {"Deferral", standin::kIID_ICoreWebView2Deferral, ::IID_ICoreWebView2Deferral, "{c10e7f7b-b585-46f0-a623-8befbf3e4ee0}"},
      {"WebResourceRequest", standin::kIID_ICoreWebView2WebResourceRequest, ::IID_ICoreWebView2WebResourceRequest, "{97055cd4-512c-4264-8b5f-e3f446cea6a5}"},
      {"WebResourceResponse", standin::kIID_ICoreWebView2WebResourceResponse, ::IID_ICoreWebView2WebResourceResponse, "{aafcc94f-fa27-48fd-97df-830ef75aaec9}"},
      {"WebResourceRequestedEventArgs", standin::kIID_ICoreWebView2WebResourceRequestedEventArgs, ::IID_ICoreWebView2WebResourceRequestedEventArgs,
       "{453e667f-12c7-49d4-be6d-ddbe7956f57a}"},
      {"WebResourceRequestedEventHandler", standin::kIID_ICoreWebView2WebResourceRequestedEventHandler, ::IID_ICoreWebView2WebResourceRequestedEventHandler,
       "{ab00b74c-15f1-4646-80e8-e76341d25d71}"},
      {"AddScriptCompletedHandler", standin::kIID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, ::IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
       "{b99369f3-9b11-47b5-bc6f-8e7895fcea17}"},
      {"ExecuteScriptCompletedHandler", standin::kIID_ICoreWebView2ExecuteScriptCompletedHandler, ::IID_ICoreWebView2ExecuteScriptCompletedHandler,
       "{49511172-cc67-4bca-9923-137112f4c4cc}"},
      {"WebMessageReceivedEventArgs", standin::kIID_ICoreWebView2WebMessageReceivedEventArgs, ::IID_ICoreWebView2WebMessageReceivedEventArgs,
       "{0f99a40c-e962-4207-9e92-e3d542eff849}"},
      {"WebMessageReceivedEventHandler", standin::kIID_ICoreWebView2WebMessageReceivedEventHandler, ::IID_ICoreWebView2WebMessageReceivedEventHandler,
       "{57213f19-00e6-49fa-8e07-898ea01ecbd2}"},
      {"NavigationStartingEventArgs", standin::kIID_ICoreWebView2NavigationStartingEventArgs, ::IID_ICoreWebView2NavigationStartingEventArgs,
       "{5b495469-e119-438a-9b18-7604f25f2e49}"},
      {"NavigationStartingEventHandler", standin::kIID_ICoreWebView2NavigationStartingEventHandler, ::IID_ICoreWebView2NavigationStartingEventHandler,
       "{9adbe429-f36d-432b-9ddc-f8881fbd76e3}"},
      {"NewWindowRequestedEventArgs", standin::kIID_ICoreWebView2NewWindowRequestedEventArgs, ::IID_ICoreWebView2NewWindowRequestedEventArgs,
       "{34acb11c-fc37-4418-9132-f9c21d1eafb9}"},
      {"NewWindowRequestedEventHandler", standin::kIID_ICoreWebView2NewWindowRequestedEventHandler, ::IID_ICoreWebView2NewWindowRequestedEventHandler,
       "{d4c185fe-c81c-4989-97af-2d3fa7ab5651}"},
      {"PermissionRequestedEventArgs", standin::kIID_ICoreWebView2PermissionRequestedEventArgs, ::IID_ICoreWebView2PermissionRequestedEventArgs,
       "{973ae2ef-ff18-4894-8fb2-3c758f046810}"},
      {"PermissionRequestedEventHandler", standin::kIID_ICoreWebView2PermissionRequestedEventHandler, ::IID_ICoreWebView2PermissionRequestedEventHandler,
       "{15e1c6a3-c72a-4df3-91d7-d097fbec6bfd}"},
  };
  // As with the slot rows, the SDK's ID is pinned to the literal and the standin's is compared
  // with the SDK's. Comparing formatted text makes a failure print both IDs in readable form.
  for (const auto& c : cases) {
    EXPECT_EQ(guid_text(c.sdk), c.expected) << "the SDK's " << c.name;
    EXPECT_EQ(guid_text(c.standin), guid_text(c.sdk)) << "the stand-in's " << c.name;
  }
}

}  // namespace
}  // namespace orv::platform::webview2
