# Microsoft's WebView2 SDK package, fetched by scripts/setup-webview2-sdk into
# a cache outside the tree (ORV_WEBVIEW2_SDK names its folder; without it the
# script is run here). The program compiles against the package's WebView2.h
# and ships its x64 WebView2Loader.dll: a build without them stops here, so no
# setup or zip is ever made without the loader.
set(ORV_WEBVIEW2_SDK "" CACHE PATH "The Microsoft.Web.WebView2 package folder (scripts/setup-webview2-sdk --path)")
if(NOT ORV_WEBVIEW2_SDK)
  execute_process(
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/setup-webview2-sdk --path
    OUTPUT_VARIABLE fetched ERROR_VARIABLE fetch_error RESULT_VARIABLE fetch_result
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT fetch_result EQUAL 0)
    message(FATAL_ERROR "The WebView2 SDK package could not be had, so there is no WebView2Loader.dll to ship "
                        "and no WebView2.h to build against:\n${fetch_error}")
  endif()
  set(ORV_WEBVIEW2_SDK ${fetched} CACHE PATH "The Microsoft.Web.WebView2 package folder" FORCE)
endif()
set(ORV_WEBVIEW2_INCLUDE ${ORV_WEBVIEW2_SDK}/build/native/include)
set(ORV_WEBVIEW2_LOADER ${ORV_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll)
foreach(file IN ITEMS ${ORV_WEBVIEW2_INCLUDE}/WebView2.h ${ORV_WEBVIEW2_LOADER})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "ORV_WEBVIEW2_SDK (${ORV_WEBVIEW2_SDK}) is not a complete Microsoft.Web.WebView2 package: "
                        "${file} is missing (scripts/setup-webview2-sdk fetches it)")
  endif()
endforeach()
get_filename_component(ORV_WEBVIEW2_SDK_VERSION ${ORV_WEBVIEW2_SDK} NAME)
message(STATUS "WebView2 SDK ${ORV_WEBVIEW2_SDK_VERSION}: ${ORV_WEBVIEW2_SDK}")

add_library(orv_webview2_sdk INTERFACE)
target_include_directories(orv_webview2_sdk SYSTEM INTERFACE
  ${CMAKE_SOURCE_DIR}/src/platform/win32/webview2/include_shim ${ORV_WEBVIEW2_INCLUDE})
