# Libraries of the Windows build: static libraries cross-built into
# ORV_MINGW_PREFIX by scripts/setup-windows, mingw-w64's zlib, and the
# header-only libraries taken from the build machine's Debian packages.
if(NOT ORV_MINGW_PREFIX OR NOT EXISTS ${ORV_MINGW_PREFIX}/.complete)
  message(FATAL_ERROR "ORV_MINGW_PREFIX must name the prefix scripts/setup-windows built")
endif()
find_package(Threads REQUIRED)
# Found under the prefix, which the toolchain file puts among the find roots.
find_package(fmt REQUIRED CONFIG)
find_package(GTest REQUIRED CONFIG)

# Header-only libraries: copied out of /usr/include so that the cross compiler
# never sees the build machine's own system headers.
set(ORV_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${ORV_HOST_HEADERS})
foreach(header IN ITEMS nlohmann asio asio.hpp xxhash.h)
  if(NOT EXISTS /usr/include/${header})
    message(FATAL_ERROR "/usr/include/${header} is missing (scripts/setup installs it)")
  endif()
  file(COPY /usr/include/${header} DESTINATION ${ORV_HOST_HEADERS})
endforeach()

# Static archives only (brotli installs its import libraries beside them).
function(orv_static_library name)
  find_library(ORV_LIB_${name} NAMES lib${name}-static.a lib${name}.a PATHS ${ORV_MINGW_PREFIX}/lib
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
endfunction()
foreach(lib IN ITEMS curl brotlidec brotlicommon png16 sodium)
  orv_static_library(${lib})
endforeach()
find_library(ORV_LIB_z NAMES libz.a z REQUIRED)

# XXH3 compiled once for everyone.
file(WRITE ${CMAKE_BINARY_DIR}/generated/xxhash_impl.c
  "#define XXH_IMPLEMENTATION\n#define XXH_STATIC_LINKING_ONLY\n#include <xxhash.h>\n")
add_library(orv_xxhash STATIC ${CMAKE_BINARY_DIR}/generated/xxhash_impl.c)
target_include_directories(orv_xxhash SYSTEM PUBLIC ${ORV_HOST_HEADERS})

include(${CMAKE_CURRENT_LIST_DIR}/webview2_sdk.cmake)

# What the libraries and the Win32 backend need from the system (mswsock:
# AcceptEx, which asynchronous accepts use).
add_library(orv_win32_system_libs INTERFACE)
target_link_libraries(orv_win32_system_libs INTERFACE orv_webview2_sdk
  ws2_32 mswsock crypt32 bcrypt secur32 iphlpapi advapi32 shell32 ole32 uuid user32 credui cfgmgr32 setupapi
  dbghelp)

add_library(orv_portable_deps INTERFACE)
target_include_directories(orv_portable_deps SYSTEM INTERFACE ${ORV_MINGW_PREFIX}/include ${ORV_HOST_HEADERS})
target_include_directories(orv_portable_deps INTERFACE ${CMAKE_SOURCE_DIR}/src ${ORV_GENERATED_DIR})
target_compile_definitions(orv_portable_deps INTERFACE
  ASIO_STANDALONE ASIO_NO_DEPRECATED CURL_STATICLIB SODIUM_STATIC
  # Windows 10 interfaces, Unicode entry points, no min/max macros.
  _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
target_link_libraries(orv_portable_deps INTERFACE
  fmt::fmt orv_xxhash ${ORV_LIB_curl} ${ORV_LIB_brotlidec} ${ORV_LIB_brotlicommon} ${ORV_LIB_png16}
  ${ORV_LIB_sodium} ${ORV_LIB_z} Threads::Threads orv_win32_system_libs)

# Test-only local HTTP servers (cpp-httplib's single header).
add_library(orv_test_deps INTERFACE)
target_link_libraries(orv_test_deps INTERFACE ws2_32)
