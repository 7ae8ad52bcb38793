/*
 * Returns the version string fixed at build time; building without ORV_APP_VERSION fails.
 */
#include "app_version.hpp"

#ifndef ORV_APP_VERSION
#error "ORV_APP_VERSION must name the program's version"
#endif

namespace orv {

const char* app_version() { return ORV_APP_VERSION; }

}  // namespace orv
