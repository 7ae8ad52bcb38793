// The volume watcher: every 2 s re-lists the volumes and emits
// volume-mounted / volume-unmounted. Body of a thread that never returns.
#pragma once

#include "shell/shell.hpp"

namespace orv::file_ops {

[[noreturn]] void volume_watch_loop(platform::Shell& shell);

}  // namespace orv::file_ops
