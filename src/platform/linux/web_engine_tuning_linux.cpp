#include "platform/linux/web_engine_tuning_linux.hpp"

#include <glib.h>

namespace orv::platform {

void use_one_heap_marker_in_web_processes() {
  // Inherited by every web process started after this; the engine reads its
  // options from variables named JSC_ and the option.
  g_setenv("JSC_numberOfGCMarkers", "1", FALSE);
}

}  // namespace orv::platform
