// Opening URLs with the user's default handler and folders in the file manager.
// Safe from any thread; neither call waits for the opened program.
#pragma once

#include <memory>

#include "platform/services.hpp"

namespace orv::platform {

std::unique_ptr<Opener> make_opener();

}  // namespace orv::platform
