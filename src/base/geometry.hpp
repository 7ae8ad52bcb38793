// Plain geometry and image records shared by the shell and its services.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv::platform {

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
};

struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

struct Monitor {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition work_position;  // the area left by panels and taskbars
  PhysicalSize work_size;
  double scale_factor = 1.0;
};

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes, row by row
};

enum class Theme { Light, Dark };

}  // namespace orv::platform
