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

find_program(ORV_MAKENSIS makensis)
find_program(ORV_ZIP zip)
if(ORV_MAKENSIS AND ORV_ZIP)
  add_custom_command(
    OUTPUT ${ORV_WINDOWS_INSTALLER}
    COMMAND ${ORV_MAKENSIS} -V2 -DVERSION=${ORV_VERSION} -DPROGRAM=$<TARGET_FILE:orvesta>
            -DLOADER=${ORV_WEBVIEW2_LOADER} -DOUTFILE=${ORV_WINDOWS_INSTALLER} -DMAKER=${ORV_MAKER_NAME}
            ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi
    DEPENDS orvesta ${ORV_WEBVIEW2_LOADER} ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi
    COMMENT "Building the Windows installer"
    VERBATIM)
  add_custom_command(
    OUTPUT ${ORV_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${ORV_WINDOWS_PACKAGE} ${ORV_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORV_WINDOWS_PACKAGE}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:orvesta> ${ORV_WINDOWS_PACKAGE}/orvesta.exe
    COMMAND ${CMAKE_COMMAND} -E copy ${ORV_WEBVIEW2_LOADER} ${ORV_WINDOWS_PACKAGE}/WebView2Loader.dll
    COMMAND ${ORV_ZIP} -q -r -X ${ORV_WINDOWS_ZIP} ${ORV_WINDOWS_PACKAGE}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS orvesta ${ORV_WEBVIEW2_LOADER}
    COMMENT "Building the portable Windows zip"
    VERBATIM)
  add_custom_target(windows_packages ALL DEPENDS ${ORV_WINDOWS_INSTALLER} ${ORV_WINDOWS_ZIP})

  # The installer tests' Windows side: a stand-in for the running program,
  # credentials, and starting the installed program as Explorer does.
  if(TARGET orv_platform_fake)
    add_executable(packaging_test_helper ${CMAKE_SOURCE_DIR}/tests/native/win32/helper/packaging_test_helper.cpp)
    target_link_libraries(packaging_test_helper PRIVATE orv_platform_fake orv_platform_native)
    target_compile_options(packaging_test_helper PRIVATE ${ORV_WARNINGS})
    add_test(NAME windows_installer_round_trip
      COMMAND ${CMAKE_SOURCE_DIR}/packaging/windows/test-installer ${ORV_WINEPREFIX} ${ORV_WINDOWS_INSTALLER}
              ${ORV_WEBVIEW2_LOADER} $<TARGET_FILE:packaging_test_helper> ${ORV_MAKER_NAME})
    add_test(NAME windows_uninstall_while_running
      COMMAND ${CMAKE_SOURCE_DIR}/packaging/windows/test-uninstall-running ${ORV_WINEPREFIX} ${ORV_WINDOWS_INSTALLER}
              $<TARGET_FILE:packaging_test_helper>)
    # Both install into the one prefix's user profile.
    set_tests_properties(windows_installer_round_trip windows_uninstall_while_running PROPERTIES
      LABELS wine FIXTURES_REQUIRED wine RESOURCE_LOCK "wine_desktop;windows_install")
  endif()

  add_test(NAME windows_update_package_signing
    COMMAND ${CMAKE_SOURCE_DIR}/packaging/windows/test-update-package ${ORV_WINDOWS_INSTALLER})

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
