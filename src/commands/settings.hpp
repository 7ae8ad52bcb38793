// The user's settings file (settings.json in the configuration folder).
#pragma once

#include "platform/shell.hpp"

namespace orv::settings {

// Loads the settings file, moving an older stored access token into the
// credential store; never fails (problems give the defaults). The record
// itself is declared with its decoder beside the implementation.
void load_settings_at_startup(platform::Shell& shell, bool* auto_start);

// Makes the start-at-sign-in entry match `enabled`; reports nothing.
void apply_auto_start(platform::Shell& shell, bool enabled);

}  // namespace orv::settings
