// The WebView2 interfaces, IDs and types from Microsoft's WebView2.h, the
// header of the SDK package the build takes (cmake/webview2_sdk.cmake), and
// the loader's documented entry point, which the program looks up at run time.
#pragma once

#include <objidl.h>
#include <windows.h>

#include <WebView2.h>

namespace orv::platform::webview2 {

using CreateEnvironmentWithOptionsFn = decltype(&::CreateCoreWebView2EnvironmentWithOptions);
inline constexpr const char* kCreateEnvironmentExport = "CreateCoreWebView2EnvironmentWithOptions";

}  // namespace orv::platform::webview2
