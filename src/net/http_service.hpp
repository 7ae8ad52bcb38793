// The pages' HTTP service: requests sent natively over libcurl, held to the
// capability's URL scope, with the response body streamed back in chunks.
// web/shell/bridge/http.ts is its page side; both follow these shapes exactly.
//
//   "http|fetch"            {method, url, headers: [[name, value], ...], body: base64 | null,
//                            redirect?: "follow" | "manual" | "error"}
//                           -> rid (number). Checks the URL against the scope and validates the
//                           request; nothing touches the network yet.
//   "http|fetch_send"       {rid} -> {status, statusText, url, headers: [[name, value], ...], rid}
//                           once the final response's head has arrived. Redirects are followed
//                           here (at most 20) when `redirect` is "follow", and every target is
//                           checked against the scope first: a target outside it fails the
//                           request with the scope error and is never contacted. "manual" answers
//                           the 3xx itself; "error" fails on it.
//   "http|fetch_read_body"  {rid} -> {chunk: base64, done: bool}: the bytes that have arrived
//                           since the last read (at most `max_chunk_bytes`), waiting for some when
//                           none are buffered; {chunk: "", done: true} at the end, after which
//                           the rid is forgotten. One read at a time per request.
//   "http|fetch_cancel"     {rid} -> null: aborts the request; a waiting send or read rejects
//                           with "request cancelled".
//   "http|fetch_cancel_body" {rid} -> null: the page no longer wants the body; the transfer
//                           ends and the rid is forgotten.
//
// Failures are message strings. At most `max_active` transfers run at once; further sends
// wait in order, at most `max_queued` of them, and beyond that a send fails. A transfer
// whose unread body reaches `max_buffered_bytes` is paused until the page reads.
//
// All transfers share one curl multi handle, driven by a single closure on the shell's
// blocking pool while any transfer is live (it returns when none is left).
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/network_settings.hpp"
#include "shell/service_router.hpp"

namespace orv::platform {

struct HttpServiceOptions {
  std::vector<std::string> scope;  // the capability's URL patterns
  size_t max_active = 6;
  size_t max_queued = 64;
  size_t max_chunk_bytes = 64 * 1024;
  size_t max_buffered_bytes = 1024 * 1024;
  size_t max_request_body_bytes = 64 * 1024 * 1024;
  long connect_timeout_seconds = 30;
  // Every request ends at these, whatever the page does: the whole exchange
  // within the total, and no stretch of the idle limit without a byte (a body
  // the page has not read yet is paused, which does not count as idle).
  std::chrono::milliseconds total_limit{std::chrono::seconds(300)};
  std::chrono::seconds idle_limit{60};
  // The system's proxy for each request (system_network_settings); none
  // leaves curl's defaults.
  NetworkSettingsSource network_settings{};
  std::optional<std::filesystem::path> ca_file{};  // extra trust anchors (tests)
};

// Adds the five "http|..." service commands. The service lives as long as
// the router's handlers; destroying them aborts every request still open, so
// destroy the router before the shell whose runtime carries the transfers.
void register_http_service(ServiceRouter& router, HttpServiceOptions options);

}  // namespace orv::platform
