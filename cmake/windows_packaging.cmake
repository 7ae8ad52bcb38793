# The Windows program's resources (icon, manifest, version block) and its
# packages: the per-user NSIS installer and a portable zip, both with the
# WebView2 SDK's WebView2Loader.dll beside the program (cmake/webview2_sdk.cmake).
string(REPLACE "." "," ORV_VERSION_COMMAS "${ORV_VERSION},0")
set(ORV_VERSION_QUAD "${ORV_VERSION}.0")
set(ORV_ICON_FILE ${CMAKE_SOURCE_DIR}/config/icons/icon.ico)
set(ORV_MANIFEST_FILE ${ORV_GENERATED_DIR}/orvesta.exe.manifest)
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/orvesta.exe.manifest ${ORV_MANIFEST_FILE} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/orvesta.rc ${ORV_GENERATED_DIR}/orvesta.rc @ONLY)
target_sources(orvesta PRIVATE ${ORV_GENERATED_DIR}/orvesta.rc)
set_property(SOURCE ${ORV_GENERATED_DIR}/orvesta.rc APPEND PROPERTY OBJECT_DEPENDS ${ORV_ICON_FILE} ${ORV_MANIFEST_FILE})

set(ORV_WINDOWS_PACKAGE orvesta-${ORV_VERSION}-windows-x86_64)
set(ORV_WINDOWS_INSTALLER ${CMAKE_BINARY_DIR}/${ORV_WINDOWS_PACKAGE}-setup.exe)
set(ORV_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/${ORV_WINDOWS_PACKAGE}.zip)

# What the packages ship: the program stripped of its symbols and debug
# information, which stay beside the build in orvesta.exe.debug (named by the
# shipped program's .gnu_debuglink) for symbolising crash reports:
#   x86_64-w64-mingw32-addr2line -f -e windows-package/orvesta.exe ADDRESS
set(ORV_PACKAGE_DIR ${CMAKE_BINARY_DIR}/windows-package)
set(ORV_SHIPPED_PROGRAM ${ORV_PACKAGE_DIR}/orvesta.exe)
set(ORV_PROGRAM_DEBUG_FILE ${ORV_PACKAGE_DIR}/orvesta.exe.debug)
find_program(ORV_OBJCOPY ${ORV_MINGW_TRIPLET}-objcopy REQUIRED)

# Signing: with a certificate configured, the shipped program, the
# uninstaller and the setup are signed as they are made.
set(ORV_SIGN_PROGRAM_COMMAND)
set(ORV_NSIS_SIGN_DEFINE)
if(ORV_SIGNING_PKCS12 OR ORV_SIGNING_PASSWORD_FILE)
  if(NOT ORV_SIGNING_PKCS12 OR NOT ORV_SIGNING_PASSWORD_FILE)
    message(FATAL_ERROR "Signing needs both ORV_SIGNING_PKCS12 and ORV_SIGNING_PASSWORD_FILE")
  endif()
  find_program(ORV_OSSLSIGNCODE osslsigncode)
  if(NOT ORV_OSSLSIGNCODE)
    message(FATAL_ERROR "Signing needs osslsigncode (scripts/setup-windows installs it)")
  endif()
  # makensis signs through a command of one argument, the file.
  set(ORV_SIGN_WRAPPER ${CMAKE_BINARY_DIR}/sign-windows-file)
  file(WRITE ${ORV_SIGN_WRAPPER}
    "#!/bin/sh\nexec '${CMAKE_SOURCE_DIR}/packaging/windows/sign-file' '${ORV_SIGNING_PKCS12}' '${ORV_SIGNING_PASSWORD_FILE}' \"$1\"\n")
  file(CHMOD ${ORV_SIGN_WRAPPER} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(ORV_SIGN_PROGRAM_COMMAND COMMAND ${ORV_SIGN_WRAPPER} orvesta.exe.new)
  set(ORV_NSIS_SIGN_DEFINE -DSIGN=${ORV_SIGN_WRAPPER})
endif()

add_custom_command(
  OUTPUT ${ORV_SHIPPED_PROGRAM} ${ORV_PROGRAM_DEBUG_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORV_PACKAGE_DIR}
  COMMAND ${ORV_OBJCOPY} --only-keep-debug $<TARGET_FILE:orvesta> orvesta.exe.debug
  # The link holds the debug file's name and checksum.
  COMMAND ${ORV_OBJCOPY} --strip-all --add-gnu-debuglink=orvesta.exe.debug $<TARGET_FILE:orvesta> orvesta.exe.new
  ${ORV_SIGN_PROGRAM_COMMAND}
  COMMAND ${CMAKE_COMMAND} -E rename orvesta.exe.new orvesta.exe
  WORKING_DIRECTORY ${ORV_PACKAGE_DIR}
  DEPENDS orvesta
  COMMENT "Stripping the shipped program (debug information in windows-package/orvesta.exe.debug)"
  VERBATIM)
add_custom_target(windows_shipped_program DEPENDS ${ORV_SHIPPED_PROGRAM} ${ORV_PROGRAM_DEBUG_FILE})

find_program(ORV_MAKENSIS makensis)
find_program(ORV_ZIP zip)
if(ORV_MAKENSIS AND ORV_ZIP)
  add_custom_command(
    OUTPUT ${ORV_WINDOWS_INSTALLER}
    COMMAND ${ORV_MAKENSIS} -V2 -DVERSION=${ORV_VERSION} -DPROGRAM=${ORV_SHIPPED_PROGRAM}
            -DLOADER=${ORV_WEBVIEW2_LOADER} -DOUTFILE=${ORV_WINDOWS_INSTALLER} -DMAKER=${ORV_MAKER_NAME}
            -DICON=${ORV_ICON_FILE} -DWEBVIEW2_PAGE=${ORV_WEBVIEW2_DOWNLOAD_PAGE} ${ORV_NSIS_SIGN_DEFINE}
            ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi
    DEPENDS ${ORV_SHIPPED_PROGRAM} ${ORV_WEBVIEW2_LOADER} ${ORV_ICON_FILE} ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi
    COMMENT "Building the Windows installer"
    VERBATIM)
  add_custom_command(
    OUTPUT ${ORV_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${ORV_WINDOWS_PACKAGE} ${ORV_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORV_WINDOWS_PACKAGE}
    COMMAND ${CMAKE_COMMAND} -E copy ${ORV_SHIPPED_PROGRAM} ${ORV_WINDOWS_PACKAGE}/orvesta.exe
    COMMAND ${CMAKE_COMMAND} -E copy ${ORV_WEBVIEW2_LOADER} ${ORV_WINDOWS_PACKAGE}/WebView2Loader.dll
    COMMAND ${ORV_ZIP} -q -r -X ${ORV_WINDOWS_ZIP} ${ORV_WINDOWS_PACKAGE}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS ${ORV_SHIPPED_PROGRAM} ${ORV_WEBVIEW2_LOADER}
    COMMENT "Building the portable Windows zip"
    VERBATIM)
  add_custom_target(windows_packages ALL DEPENDS ${ORV_WINDOWS_INSTALLER} ${ORV_WINDOWS_ZIP})

  # The installer tests' Windows side: a stand-in for the running program,
  # credentials, and starting the installed program as Explorer does.
  if(TARGET orv_platform_fake)
    add_executable(packaging_test_helper ${CMAKE_SOURCE_DIR}/tests/native/win32/helper/packaging_test_helper.cpp)
    target_link_libraries(packaging_test_helper PRIVATE orv_platform_fake orv_platform_native)
    target_compile_options(packaging_test_helper PRIVATE ${ORV_WARNINGS})
    set(helper $<TARGET_FILE:packaging_test_helper>)
    set(tests ${CMAKE_SOURCE_DIR}/packaging/windows)
    add_test(NAME windows_installer_round_trip
      COMMAND ${tests}/test-installer ${ORV_WINEPREFIX} ${ORV_WINDOWS_INSTALLER}
              ${ORV_WEBVIEW2_LOADER} ${helper} ${ORV_MAKER_NAME} ${ORV_SHIPPED_PROGRAM})
    add_test(NAME windows_uninstall_while_running
      COMMAND ${tests}/test-uninstall-running ${ORV_WINEPREFIX} ${ORV_WINDOWS_INSTALLER} ${helper})
    add_test(NAME windows_install_over_running_program
      COMMAND ${tests}/test-install-running ${ORV_WINEPREFIX} ${ORV_WINDOWS_INSTALLER} ${ORV_WEBVIEW2_LOADER}
              ${helper} ${ORV_SHIPPED_PROGRAM} $<TARGET_FILE:orvesta>)
    add_test(NAME windows_registered_silent_uninstall
      COMMAND ${tests}/test-registered-uninstall ${ORV_WINEPREFIX} ${ORV_WINDOWS_INSTALLER} ${helper})
    add_test(NAME windows_setup_runtime_check
      COMMAND ${tests}/test-runtime-check ${ORV_WINEPREFIX} ${ORV_WINDOWS_INSTALLER} ${helper}
              ${ORV_WEBVIEW2_DOWNLOAD_PAGE})
    add_test(NAME windows_setup_carries_program_icon
      COMMAND ${tests}/test-setup-icon ${ORV_WINEPREFIX} ${ORV_WINDOWS_INSTALLER} ${helper} ${ORV_ICON_FILE})
    # All install into the one prefix's user profile.
    set_tests_properties(windows_installer_round_trip windows_uninstall_while_running
      windows_install_over_running_program windows_registered_silent_uninstall windows_setup_runtime_check
      windows_setup_carries_program_icon PROPERTIES
      LABELS wine FIXTURES_REQUIRED wine RESOURCE_LOCK "wine_desktop;windows_install")
  endif()

  add_test(NAME windows_update_package_signing
    COMMAND ${CMAKE_SOURCE_DIR}/packaging/windows/test-update-package ${ORV_WINDOWS_INSTALLER})
  add_test(NAME windows_packages_ship_stripped_program
    COMMAND ${CMAKE_SOURCE_DIR}/packaging/windows/test-shipped-program $<TARGET_FILE:orvesta> ${ORV_SHIPPED_PROGRAM}
            ${ORV_PROGRAM_DEBUG_FILE} ${ORV_WINDOWS_ZIP} ${ORV_WINDOWS_INSTALLER})
  add_test(NAME windows_packaging_signing
    COMMAND ${CMAKE_SOURCE_DIR}/packaging/windows/test-signing ${ORV_SHIPPED_PROGRAM} ${ORV_WEBVIEW2_LOADER}
            ${ORV_MAKER_NAME})

  # The update tests' setups, in update-tests/: this installer around a
  # stand-in program of each version, and a setup that fails at once.
  if(TARGET test_win32)
    set(update_tests ${CMAKE_BINARY_DIR}/update-tests)
    set(update_setups)
    foreach(version 1.1.0 1.2.0)
      string(REPLACE "." "_" tag ${version})
      add_executable(update_stand_in_${tag} ${CMAKE_SOURCE_DIR}/tests/native/win32/helper/update_stand_in.cpp)
      target_compile_definitions(update_stand_in_${tag} PRIVATE ORV_STAND_IN_VERSION="${version}")
      target_compile_options(update_stand_in_${tag} PRIVATE ${ORV_WARNINGS})
      set(setup ${update_tests}/orvesta-${version}-setup.exe)
      add_custom_command(
        OUTPUT ${setup}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${update_tests}
        COMMAND ${ORV_MAKENSIS} -V1 -DVERSION=${version} -DPROGRAM=$<TARGET_FILE:update_stand_in_${tag}>
                -DLOADER=${ORV_WEBVIEW2_LOADER} -DOUTFILE=${setup} -DMAKER=${ORV_MAKER_NAME}
                ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi
        DEPENDS update_stand_in_${tag} ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi
        VERBATIM)
      list(APPEND update_setups ${setup})
    endforeach()
    set(setup ${update_tests}/failing-setup.exe)
    add_custom_command(
      OUTPUT ${setup}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${update_tests}
      COMMAND ${ORV_MAKENSIS} -V1 -DOUTFILE=${setup} ${CMAKE_SOURCE_DIR}/tests/native/win32/helper/failing-setup.nsi
      DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/win32/helper/failing-setup.nsi
      VERBATIM)
    list(APPEND update_setups ${setup})
    add_custom_target(update_test_setups DEPENDS ${update_setups})
    add_dependencies(test_win32 update_test_setups win32_test_helper)
  endif()
else()
  message(WARNING "makensis or zip is missing: no Windows installer or zip (scripts/setup installs nsis and zip)")
endif()

# The resource tests (in the main test program) read the built program.
if(TARGET test_native)
  add_dependencies(test_native orvesta)
  target_link_libraries(test_native PRIVATE version)
endif()

# The shell's run test finds the stand-in runtime as the loader beside itself.
if(TARGET test_win32_shell_run)
  set_target_properties(test_win32_shell_run PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/webview2-standin)
  add_dependencies(test_win32_shell_run webview2_standin)
endif()
