// The program's version ("1.1.0"): the build setting ORV_VERSION, compiled
// into each executable on its own so a second build of another version costs
// one small file.
#pragma once

namespace orv {

const char* app_version();

}  // namespace orv
