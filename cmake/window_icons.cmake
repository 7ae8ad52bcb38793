# The packaging icons the windows show (32 and 128 pixels), compiled into the
# program as PNG bytes: the running program reads no file beside itself.
set(ORV_WINDOW_ICON_FILES ${CMAKE_SOURCE_DIR}/config/icons/32x32.png ${CMAKE_SOURCE_DIR}/config/icons/128x128.png)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORV_WINDOW_ICON_FILES})
set(ORV_WINDOW_ICONS_SOURCE ${ORV_GENERATED_DIR}/window_icons.cpp)
set(icon_arrays "")
set(icon_list "")
set(index 0)
foreach(icon IN LISTS ORV_WINDOW_ICON_FILES)
  file(READ ${icon} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND icon_arrays "const uint8_t kIcon${index}[] = {${bytes}};\n")
  string(APPEND icon_list "      {kIcon${index}, kIcon${index} + sizeof(kIcon${index})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(CONFIGURE OUTPUT ${ORV_WINDOW_ICONS_SOURCE} CONTENT "// Generated from config/icons; do not edit.
#include <cstdint>
#include <vector>

namespace orv {
namespace {
${icon_arrays}}  // namespace

std::vector<std::vector<uint8_t>> builtin_window_icons() {
  return {
${icon_list}  };
}

}  // namespace orv
" @ONLY)
