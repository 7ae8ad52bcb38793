/*
 * Reads the proxy and the revocation choice for one URL from a settings source and sets them on a
 * curl handle.
 */
#include "platform/curl_network.hpp"

#include <memory>

namespace orv::platform {

namespace {

struct UrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return {};
  std::string value(text);
  curl_free(text);
  return value;
}

}  // namespace

void apply_network_settings(CURL* handle, const std::string& url, const NetworkSettingsSource& source) {
  if (!source) return;
  std::unique_ptr<CURLU, UrlCleanup> parsed(curl_url());
  // A URL curl cannot parse fails in the transfer itself, with curl's message.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return;
  const NetworkSettings settings =
      source(url, url_part(parsed.get(), CURLUPART_SCHEME), url_part(parsed.get(), CURLUPART_HOST));
  if (settings.proxy) curl_easy_setopt(handle, CURLOPT_PROXY, settings.proxy->c_str());
  if (settings.revocation_best_effort) curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_REVOKE_BEST_EFFORT));
}

}  // namespace orv::platform
