// Settings of the web engine that only its environment carries, read by the
// web processes when they start.
#pragma once

namespace orv::platform {

// The engine's garbage collector marks the heap with one helper thread a core.
// The helpers start and end for every collection: on an idle page, where the
// periodic ticks' small refetches are what leads to a collection, each one
// cost a few hundred thread wakeups spread over the cores, more than all the
// rest of the idle page. With one marker the collector still runs beside the
// page's scripts on its own thread, and no helpers start. A value the user
// set is kept.
void use_one_heap_marker_in_web_processes();

}  // namespace orv::platform
