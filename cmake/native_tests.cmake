# The GoogleTest suites: every *_test.cpp file under tests/native/<folder>/.
# A file named *_linux_test.cpp tests the Linux backend (or needs an OpenSSL
# test server, as TLS behaviour is tested on Linux, or Linux file
# system behaviour: names that are not UTF-8, HOME as the profile) and builds only
# there, *_win32_test.cpp only in the Windows build; the rest test portable
# code and build for both (the Windows binaries run under Wine).
if(NOT WIN32)
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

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
  if(WIN32)
    set_target_properties(test_${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ORV_WINE_RUN}")
    # Discovery runs under Wine too, so it needs the fixture's prefix; it is
    # done at build time, after which every case is its own CTest test.
    # The Win32 service tests share the user's registry keys, hot keys and
    # desktop, so they run one at a time.
    set(serial)
    if(name STREQUAL "win32")
      set(serial RESOURCE_LOCK wine_desktop)
    endif()
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 120
      PROPERTIES LABELS wine FIXTURES_REQUIRED wine ${serial})
  else()
    # Listing the cases runs the test program; under the sanitizers on a busy
    # machine that can take longer than CTest's default of 5 s.
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS native)
  endif()
endfunction()

# Every suite folder under tests/native/ goes into one test program, so a
# build compiles each test once and links (statically, on Windows) a single
# program instead of one per folder; CTest still runs every case in a process
# of its own. Two folders are programs of their own on Windows: the Win32
# service tests, which run one at a time (test_win32.exe), and the shell's run
# test, which finds the stand-in runtime as the loader beside itself
# (test_win32_shell_run.exe, in the stand-in's folder).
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
