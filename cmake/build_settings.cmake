# Loads config/build-settings.cmake and writes them into a generated header.
include(${CMAKE_SOURCE_DIR}/config/build-settings.cmake)
set(ORV_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${ORV_GENERATED_DIR})
# A C++ literal for the boolean settings.
if(ORV_ALLOW_AUTOMATION)
  set(ORV_ALLOW_AUTOMATION_LITERAL true)
else()
  set(ORV_ALLOW_AUTOMATION_LITERAL false)
endif()
configure_file(${CMAKE_SOURCE_DIR}/config/build_settings.hpp.in ${ORV_GENERATED_DIR}/build_settings.hpp @ONLY)
