# Turns config/capability-default.json into a generated header with the
# capability's name, windows and granted service commands ("family|command"),
# so the running program carries the data without reading a file.
set(ORV_CAPABILITY_JSON ${CMAKE_SOURCE_DIR}/config/capability-default.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORV_CAPABILITY_JSON})
file(READ ${ORV_CAPABILITY_JSON} orv_capability_text)

string(JSON orv_capability_name GET "${orv_capability_text}" name)
set(orv_capability_windows "")
string(JSON orv_window_count LENGTH "${orv_capability_text}" windows)
math(EXPR orv_window_last "${orv_window_count} - 1")
foreach(i RANGE ${orv_window_last})
  string(JSON orv_window GET "${orv_capability_text}" windows ${i})
  string(APPEND orv_capability_windows "    \"${orv_window}\",\n")
endforeach()

set(orv_capability_commands "")
set(orv_seen_keys "")
string(JSON orv_family_count LENGTH "${orv_capability_text}" commands)
math(EXPR orv_family_last "${orv_family_count} - 1")
foreach(f RANGE ${orv_family_last})
  string(JSON orv_family MEMBER "${orv_capability_text}" commands ${f})
  string(JSON orv_command_count LENGTH "${orv_capability_text}" commands ${orv_family})
  math(EXPR orv_command_last "${orv_command_count} - 1")
  foreach(c RANGE ${orv_command_last})
    string(JSON orv_command GET "${orv_capability_text}" commands ${orv_family} ${c})
    set(orv_key "${orv_family}|${orv_command}")
    if(orv_key IN_LIST orv_seen_keys)
      message(FATAL_ERROR "capability-default.json grants ${orv_key} twice")
    endif()
    list(APPEND orv_seen_keys "${orv_key}")
    string(APPEND orv_capability_commands "    \"${orv_key}\",\n")
  endforeach()
endforeach()

file(CONFIGURE OUTPUT ${ORV_GENERATED_DIR}/capability_data.hpp CONTENT [=[
// Generated from config/capability-default.json; do not edit.
#pragma once

#include <string_view>

namespace orv::build {

inline constexpr std::string_view kCapabilityName = "@orv_capability_name@";
inline constexpr std::string_view kCapabilityWindows[] = {
@orv_capability_windows@};
inline constexpr std::string_view kCapabilityCommands[] = {
@orv_capability_commands@};

}  // namespace orv::build
]=] @ONLY)
