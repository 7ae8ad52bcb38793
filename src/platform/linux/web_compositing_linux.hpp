// Whether the web views composite their pages with GL. WebKitGTK composites
// with GL and paints with Skia on top of it; where the machine has no GPU, Mesa
// runs that GL on the processor (llvmpipe), and a frame costs several times
// what WebKit's own non-composited drawing costs. The views therefore draw
// without compositing where only a software GL can exist, and keep WebKit's
// default wherever a GPU may be there.
#pragma once

#include <string>
#include <vector>

namespace orv::platform {

// What the choice reads of the machine; tests give their own.
class GraphicsProbe {
 public:
  virtual ~GraphicsProbe() = default;
  // The names in `folder`; none when it does not exist or cannot be read.
  virtual std::vector<std::string> entries(const std::string& folder) const = 0;
  // Whether this process may open the device `path` for reading and writing.
  virtual bool can_open(const std::string& path) const = 0;
};

enum class WebCompositing { WebKitDefault, Off };

// Off only when no GPU can serve this process: no DRM render node it can open
// (Mesa drives every GPU through one; a card node alone is a display without
// rendering, such as simpledrm) and no NVIDIA control device (NVIDIA's own
// driver renders without a render node).
WebCompositing choose_web_compositing(const GraphicsProbe& probe);

// This machine's /dev.
const GraphicsProbe& system_graphics_probe();

}  // namespace orv::platform
