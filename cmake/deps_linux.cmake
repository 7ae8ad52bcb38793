# Libraries of the Linux build: Debian packages found through pkg-config.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(fmt REQUIRED)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET openssl)
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(NOTIFY REQUIRED IMPORTED_TARGET libnotify)
pkg_check_modules(XSS REQUIRED IMPORTED_TARGET xscrnsaver x11)
pkg_check_modules(KEYBINDER REQUIRED IMPORTED_TARGET keybinder-3.0)
pkg_check_modules(DBUSMENU REQUIRED IMPORTED_TARGET dbusmenu-glib-0.4)
pkg_check_modules(ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
# UTS #46 processing of URL hosts (platform/idna.hpp).
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(BLKID REQUIRED IMPORTED_TARGET blkid)
# Test-only local HTTP servers.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# Libraries every portable module may use (no OS or toolkit headers here).
add_library(orv_portable_deps INTERFACE)
target_link_libraries(orv_portable_deps INTERFACE
  nlohmann_json::nlohmann_json fmt::fmt PkgConfig::CURL PkgConfig::XXHASH PkgConfig::BROTLI
  PkgConfig::PNG PkgConfig::SODIUM Threads::Threads)
target_compile_definitions(orv_portable_deps INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_include_directories(orv_portable_deps INTERFACE ${CMAKE_SOURCE_DIR}/src ${ORV_GENERATED_DIR})

add_library(orv_test_deps INTERFACE)
target_link_libraries(orv_test_deps INTERFACE PkgConfig::HTTPLIB PkgConfig::OPENSSL)
