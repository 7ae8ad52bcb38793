// The system's connection settings (network_settings.hpp) put on one curl
// transfer: every native request to a server goes through here.
#pragma once

#include <curl/curl.h>

#include <string>

#include "platform/network_settings.hpp"

namespace orv::platform {

// Before the transfer starts (after any curl_easy_reset); may block while the
// system discovers an automatic proxy configuration.
void apply_network_settings(CURL* handle, const std::string& url, const NetworkSettingsSource& source);

}  // namespace orv::platform
