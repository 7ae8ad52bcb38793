#include "net/curl_network.hpp"

#include "base/curl_url.hpp"

namespace orv::platform {

void apply_network_settings(CURL* handle, const std::string& url, const NetworkSettingsSource& source) {
  if (!source) return;
  CurlUrl parsed(curl_url());
  // A URL curl cannot parse fails in the transfer itself, with curl's message.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return;
  const NetworkSettings settings =
      source(url, url_part(parsed.get(), CURLUPART_SCHEME).value_or(""), url_part(parsed.get(), CURLUPART_HOST).value_or(""));
  if (settings.proxy) curl_easy_setopt(handle, CURLOPT_PROXY, settings.proxy->c_str());
  if (settings.proxy && !settings.proxy->empty() && settings.proxy_sign_in) {
    // With more than one method curl sends nothing until the proxy's 407 names
    // its choice; the empty name and password stand for the signed-in user.
    curl_easy_setopt(handle, CURLOPT_PROXYAUTH, long(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM));
    curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, ":");
  }
  if (settings.revocation_best_effort) curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_REVOKE_BEST_EFFORT));
}

}  // namespace orv::platform
