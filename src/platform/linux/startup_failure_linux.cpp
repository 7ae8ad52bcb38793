#include "platform/startup_failure.hpp"

namespace orv::platform {

// Started from a desktop entry, standard error goes to the session's log.
void report_startup_failure(const std::string&) {}

}  // namespace orv::platform
