# The GoogleTest suites: every *_test.cpp file under tests/native/<folder>/.
# A file named *_linux_test.cpp tests the Linux backend (or needs an OpenSSL
# test server, as TLS behaviour is tested on Linux, or Linux file
# system behaviour: names that are not UTF-8, HOME as the profile) and builds only
# there, *_win32_test.cpp only in the Windows build; the rest test portable
# code and build for both (the Windows binaries run under Wine).
if(NOT WIN32)
  find_package(GTest REQUIRED)
endif()

if(WIN32)
  # One Wine prefix and one wineserver for the whole run: the server stays up
  # between tests (each Wine start is then quick) and ends after the last one.
  set(ORV_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(ORV_WINE_RUN ${CMAKE_SOURCE_DIR}/cmake/wine-run --prefix ${ORV_WINEPREFIX})
  add_test(NAME wine_session_start COMMAND ${CMAKE_SOURCE_DIR}/cmake/wine-session start ${ORV_WINEPREFIX})
  add_test(NAME wine_session_stop COMMAND ${CMAKE_SOURCE_DIR}/cmake/wine-session stop ${ORV_WINEPREFIX})
  set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine LABELS wine)
  set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine LABELS wine)
endif()

# Every native test binary, without the program itself (the sanitizer build needs no more).
add_custom_target(native_tests)

# What the portable tests expect of the system they run on.
if(WIN32)
  add_library(orv_test_platform_facts STATIC ${CMAKE_SOURCE_DIR}/tests/native/platform_facts_win32.cpp)
else()
  add_library(orv_test_platform_facts STATIC ${CMAKE_SOURCE_DIR}/tests/native/platform_facts_linux.cpp)
endif()
configure_file(${CMAKE_SOURCE_DIR}/tests/native/test_paths.cpp.in ${ORV_GENERATED_DIR}/test_paths.cpp @ONLY)
target_sources(orv_test_platform_facts PRIVATE ${ORV_GENERATED_DIR}/test_paths.cpp)
target_include_directories(orv_test_platform_facts PRIVATE ${CMAKE_SOURCE_DIR}/tests/native)
target_compile_options(orv_test_platform_facts PRIVATE ${ORV_WARNINGS})

# -Og on Windows: at -O0 mingw-w64's g++ 12 emits its own copy of the inline
# std::type_info::operator==, which the static libstdc++ also defines.
if(WIN32)
  set(ORV_TEST_CODE_OPTIMISATION -Og)
else()
  set(ORV_TEST_CODE_OPTIMISATION -O0)
endif()

# The cases of a test program are split into shards by GoogleTest itself
# (every case in exactly one shard, in turn), and each shard is one CTest test:
# one program start for a few dozen cases. A start is costly beside most
# cases: the dynamic loader takes some 0.1 s for the GTK and WebKit libraries,
# the sanitizers more, and Wine over a second, all of which one start per
# case paid some 550 times a build. A failing shard's output names its failing cases.
set(ORV_TEST_SHARDS 12 CACHE STRING "CTest tests each native test program is split into")
function(orv_test_shards name count)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${name}_shard_${index} COMMAND test_${name})
    set_tests_properties(${name}_shard_${index} PROPERTIES ${ARGN}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${count};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

function(orv_native_test_binary name sources)
  add_executable(test_${name} ${sources})
  add_dependencies(native_tests test_${name})
  target_link_libraries(test_${name} PRIVATE orv_version orv_core orv_assets orv_platform_fake orv_platform_native
    GTest::gtest GTest::gmock GTest::gtest_main orv_test_deps orv_test_platform_facts)
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/native)
  # The test code itself is compiled with little optimisation (the code
  # under test keeps the build's): it runs briefly, and -O2 more than doubled
  # the compile time of the GoogleTest and JSON heavy test files.
  target_compile_options(test_${name} PRIVATE ${ORV_WARNINGS} ${ORV_TEST_CODE_OPTIMISATION})
  orv_precompile_headers(test_${name} <gtest/gtest.h> <gmock/gmock.h>)
  if(ORV_UNITY_BUILD)
    # One translation unit per suite folder (the UNITY_GROUP set below).
    set_target_properties(test_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endif()
  if(WIN32)
    set_target_properties(test_${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ORV_WINE_RUN}")
    # The Win32 service tests share the user's registry keys, hot keys and
    # desktop, so they run one at a time, in one program start.
    if(name STREQUAL "win32")
      orv_test_shards(${name} 1 LABELS wine FIXTURES_REQUIRED wine RESOURCE_LOCK wine_desktop)
    elseif(name STREQUAL "win32_shell_run")
      orv_test_shards(${name} 1 LABELS wine FIXTURES_REQUIRED wine)
    else()
      orv_test_shards(${name} ${ORV_TEST_SHARDS} LABELS wine FIXTURES_REQUIRED wine)
    endif()
  else()
    orv_test_shards(${name} ${ORV_TEST_SHARDS} LABELS native)
  endif()
endfunction()

# Every suite folder under tests/native/ goes into one test program, so a
# build compiles each test once and links (statically, on Windows) a single
# program instead of one per folder. Two folders are programs of their own on Windows: the Win32
# service tests, which run one at a time (test_win32.exe), and the shell's run
# test, which finds the stand-in runtime as the loader beside itself
# (test_win32_shell_run.exe, in the stand-in's folder).

# The test files of one folder compile as one translation unit: most of a
# test file's compile time goes into instantiating the same GoogleTest, JSON
# and standard library templates, which a folder's unit then does once.
# The files of a folder therefore share one scope: two files whose helpers
# (in an anonymous namespace, static, or a using declaration) have the same
# name, or a file whose headers define macros that break its neighbours
# (X11's Status, Bool, None), do not compile together. A file of the first
# kind is listed here and compiles alone (a clash in a new file is fixed by
# renaming the helper or by adding the file to this list); one that includes
# the X11 headers compiles alone without being listed.
set(ORV_TEST_FILES_COMPILED_ALONE
  file_ops/mounted_filesystems_linux_test.cpp  # MiB, as copy_worker_test.cpp
  platform/update_install_linux_test.cpp  # read_file, as feed_test.cpp
  webview2/webview2_host_win32_test.cpp  # kOrigin, as web_content_test.cpp
  win32/single_instance_win32_test.cpp)  # wide, as autostart_win32_test.cpp
list(TRANSFORM ORV_TEST_FILES_COMPILED_ALONE PREPEND ${CMAKE_SOURCE_DIR}/tests/native/)
# A file that includes the X11 headers is found by its includes, wherever it lives.
file(GLOB_RECURSE ORV_ALL_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/*.cpp)
foreach(source IN LISTS ORV_ALL_TEST_SOURCES)
  file(STRINGS ${source} x11_includes REGEX "^#include <X11/")
  if(x11_includes)
    list(APPEND ORV_TEST_FILES_COMPILED_ALONE ${source})
  endif()
endforeach()
set_source_files_properties(${ORV_TEST_FILES_COMPILED_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

set(ORV_NATIVE_TEST_SOURCES "")
set(ORV_WIN32_TEST_SOURCES "")
set(ORV_WIN32_SHELL_RUN_TEST_SOURCES "")
file(GLOB ORV_TEST_DIRS LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/*)
foreach(dir IN LISTS ORV_TEST_DIRS)
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  get_filename_component(name ${dir} NAME)
  file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(WIN32)
    list(FILTER test_sources EXCLUDE REGEX "_linux_test\\.cpp$")
  else()
    list(FILTER test_sources EXCLUDE REGEX "_win32_test\\.cpp$")
  endif()
  set_source_files_properties(${test_sources} PROPERTIES UNITY_GROUP ${name})
  if(WIN32 AND name STREQUAL "win32")
    list(APPEND ORV_WIN32_TEST_SOURCES ${test_sources})
  elseif(WIN32 AND name STREQUAL "win32_shell_run")
    list(APPEND ORV_WIN32_SHELL_RUN_TEST_SOURCES ${test_sources})
  else()
    list(APPEND ORV_NATIVE_TEST_SOURCES ${test_sources})
  endif()
endforeach()
orv_native_test_binary(native "${ORV_NATIVE_TEST_SOURCES}")
if(ORV_WIN32_TEST_SOURCES)
  orv_native_test_binary(win32 "${ORV_WIN32_TEST_SOURCES}")
endif()
if(ORV_WIN32_SHELL_RUN_TEST_SOURCES)
  orv_native_test_binary(win32_shell_run "${ORV_WIN32_SHELL_RUN_TEST_SOURCES}")
endif()

if(WIN32)
  # The second process of the Win32 service tests, beside their binary.
  add_executable(win32_test_helper ${CMAKE_SOURCE_DIR}/tests/native/win32/helper/win32_test_helper.cpp)
  target_link_libraries(win32_test_helper PRIVATE orv_platform_fake orv_platform_native)
  target_compile_options(win32_test_helper PRIVATE ${ORV_WARNINGS})
  add_dependencies(test_win32 win32_test_helper)
endif()

if(WIN32)
  # The stand-in WebView2 runtime the host is tested against, as the loader
  # DLL in a folder of its own (never beside the program).
  add_library(webview2_standin SHARED ${CMAKE_SOURCE_DIR}/tests/native/webview2/standin/webview2_standin.cpp)
  set_target_properties(webview2_standin PROPERTIES OUTPUT_NAME WebView2Loader PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/webview2-standin)
  target_include_directories(webview2_standin PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(webview2_standin PRIVATE ole32 shlwapi user32)
  target_link_options(webview2_standin PRIVATE -static)
  target_compile_options(webview2_standin PRIVATE ${ORV_WARNINGS})
  add_dependencies(test_native webview2_standin)
endif()
