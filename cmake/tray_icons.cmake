# The two tray marks from config/icons/ as byte arrays compiled into the core,
# regenerated whenever a PNG changes.
set(ORV_TRAY_ICON_SOURCE ${ORV_GENERATED_DIR}/tray_icons.cpp)
set(ORV_TRAY_ICON_FILES
  dark ${CMAKE_SOURCE_DIR}/config/icons/tray-dark.png
  light ${CMAKE_SOURCE_DIR}/config/icons/tray-light.png)

set(tray_icon_code "// Generated from config/icons/ by cmake/tray_icons.cmake.\n#include \"tray/tray_icons.hpp\"\n\nnamespace orv::tray {\n")
list(LENGTH ORV_TRAY_ICON_FILES tray_icon_count)
math(EXPR tray_icon_last "${tray_icon_count} - 1")
foreach(index RANGE 0 ${tray_icon_last} 2)
  math(EXPR path_index "${index} + 1")
  list(GET ORV_TRAY_ICON_FILES ${index} variant)
  list(GET ORV_TRAY_ICON_FILES ${path_index} path)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
  file(READ ${path} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND tray_icon_code
    "\nnamespace {\nconst uint8_t k_${variant}[] = {${bytes}};\n}\n"
    "std::span<const uint8_t> tray_icon_${variant}_png() { return k_${variant}; }\n")
endforeach()
string(APPEND tray_icon_code "\n}  // namespace orv::tray\n")
file(CONFIGURE OUTPUT ${ORV_TRAY_ICON_SOURCE} CONTENT "${tray_icon_code}")
