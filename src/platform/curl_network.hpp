// The system's connection settings (network_settings.hpp) put on one curl
// transfer: every native request to a server goes through here.
#pragma once

#include <curl/curl.h>

#include <string>

namespace orv::platform {

// Before the transfer starts (after any curl_easy_reset); may block while the
// system discovers an automatic proxy configuration.
void apply_system_network_settings(CURL* handle, const std::string& url);

}  // namespace orv::platform
