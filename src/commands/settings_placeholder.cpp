#include "commands/settings.hpp"

namespace orv::settings {

// Replaced by the settings file module.
void load_settings_at_startup(platform::Shell&, bool* auto_start) {
  if (auto_start) *auto_start = false;
}
void apply_auto_start(platform::Shell&, bool) {}

}  // namespace orv::settings
