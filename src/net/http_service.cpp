/*
 * Runs a page's HTTP fetches on curl through five router calls: fetch validates the arguments and
 * registers a request id, fetch_send queues it, fetch_read_body pulls base64 chunks of the body,
 * and both cancel calls abandon it. One Engine holds every request under one mutex. A single
 * driver loop on the blocking pool moves queued requests into at most max_active curl transfers,
 * and curl's header and body callbacks answer the waiting send and read calls. Redirects are
 * followed by the engine itself, each target checked against the scope. Answers are collected in
 * an outbox under the lock and delivered after it is released.
 */
#include "net/http_service.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <curl/curl.h>
#include <fmt/core.h>
#include <sodium.h>

#include "base/ascii.hpp"
#include "shell/capability.hpp"
#include "base/curl_url.hpp"
#include "net/curl_network.hpp"

namespace orv::platform {

namespace {

// Twenty redirects are followed; the twenty-first fails the request with "too many redirects".
constexpr int kMaxRedirects = 20;

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlMultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;

// Runs curl_global_init once per process, however often the service is registered.
void ensure_curl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string encode_base64(const char* data, size_t size) {
  // ENCODED_LEN counts a terminating NUL; e.g. 4 bytes give 8 characters plus the NUL, so the
  // string starts 9 long.
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data), size,
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

Result<std::string> decode_base64(const std::string& text) {
  // Room for every 4 characters to yield 3 bytes, plus 3 spare; e.g. 8 characters give 9 bytes,
  // cut to the decoded length afterwards.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return fail("the request body is not valid base64");
  out.resize(length);
  return out;
}

// The HTTP token rule for method and header names: non-empty, only digits, ASCII letters and the
// listed punctuation.
bool is_token(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

// CR or LF would end the header line early and NUL would cut the C string handed to curl.
bool is_header_value(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Headers the transport itself manages; a page's copy is dropped as a
// browser would drop it.
bool is_transport_header(std::string_view lower_name) {
  static constexpr std::string_view names[] = {"host",    "content-length", "transfer-encoding", "connection",
                                               "keep-alive", "upgrade",     "te",                "trailer",
                                               "expect"};
  return std::find(std::begin(names), std::end(names), lower_name) != std::end(names);
}

// The statuses whose Location may be followed; 300 and 304 are not among them.
bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Follow re-sends to the Location, Manual hands the redirect head to the page, Error fails the
// request.
enum class RedirectMode { Follow, Manual, Error };

struct Header {
  std::string name, value;
};

// A JSON list of [name, value] pairs in arrival order, duplicates kept.
Json headers_json(const std::vector<Header>& headers) {
  Json out = Json::array();
  for (const auto& header : headers) out.push_back(Json::array({header.name, header.value}));
  return out;
}

// An answer collected under the lock and given after it is released, so a
// responder that calls straight back into the service cannot deadlock.
struct Answer {
  Responder responder;
  bool ok;
  Json value;
};
using Outbox = std::vector<Answer>;

// Resolves or rejects each collected answer, then empties the outbox; called only with the mutex
// released.
void deliver(Outbox& outbox) {
  for (auto& answer : outbox) {
    if (answer.ok)
      answer.responder.resolve(answer.value);
    else
      answer.responder.reject(answer.value);
  }
  outbox.clear();
}

// Moves a waiting responder into the outbox and clears it, so each waiter is answered once;
// nothing happens when none waits.
void answer_into(Outbox& outbox, std::optional<Responder>& waiter, bool ok, Json value) {
  if (!waiter) return;
  outbox.push_back(Answer{std::move(*waiter), ok, std::move(value)});
  waiter.reset();
}

class Engine;

// One page request from fetch to its last body chunk, shared by the id map, the queue and the
// active list; the driver thread and the service calls touch it under the engine mutex.
struct Request {
  uint64_t id = 0;
  Engine* engine = nullptr;

  // What is sent (a followed redirect rewrites these).
  std::string method;
  std::string url;  // normalised and in scope
  std::vector<Header> headers;
  std::string body;
  RedirectMode redirect = RedirectMode::Follow;
  int redirects = 0;

  // Set by send; a second send is refused.
  bool sent = false;
  // Set by cancel, stop or abandon; the callbacks then end the transfer and the driver takes it
  // off the multi handle.
  bool cancelled = false;
  // True once send's waiter has the head; later header lines are trailers, and reads are allowed
  // only from then on.
  bool head_sent = false;

  // The response being received.
  long status = 0;
  std::string status_text;
  std::vector<Header> response_headers;
  std::optional<std::string> location;
  bool follow_pending = false;          // the head was a redirect to follow
  std::optional<std::string> failure;   // why the transfer failed, once known

  std::string buffer;  // body bytes not yet read by the page
  // Set when the transfer ended without error; with an empty buffer the next read reports done.
  bool body_complete = false;
  // The body callback returned a pause because the buffer had reached max_buffered_bytes.
  bool paused = false;
  // A read brought a paused buffer under the limit; the driver unpauses the transfer on its next
  // pass.
  bool resume_wanted = false;

  std::optional<Responder> send_waiter;
  std::optional<Responder> read_waiter;

  // Driver thread only.
  CurlEasy easy;
  CurlList header_list;
  // Curl writes its detailed failure text here; finish prefers it over curl_easy_strerror.
  char error_buffer[CURL_ERROR_SIZE] = {};
};

using RequestPtr = std::shared_ptr<Request>;

size_t on_header(char* data, size_t size, size_t count, void* user);
size_t on_body(char* data, size_t size, size_t count, void* user);

// Owns the curl multi handle and every request; kept alive by ServiceLifetime and by the driver
// task's own shared pointer.
class Engine : public std::enable_shared_from_this<Engine> {
 public:
  explicit Engine(HttpServiceOptions options) : options_(std::move(options)), multi_(curl_multi_init()) {}

  ~Engine() {
    active_.clear();
    queue_.clear();
    requests_.clear();
  }

  // Only registers the request and answers with its id; nothing reaches the network until send.
  // Argument errors are answered before the lock is taken.
  void fetch(ServiceCall& call) {
    auto request = decode_fetch(call.args);
    if (!request) return call.responder.reject(Json(request.error()));
    std::lock_guard lock(mutex_);
    if (stopped_) return call.responder.reject(Json(stopped_text()));
    (*request)->id = next_id_++;
    (*request)->engine = this;
    requests_[(*request)->id] = *request;
    call.responder.resolve(Json((*request)->id));
  }

  // Queues a registered request and starts the driver on the blocking pool if none runs; the
  // wakeup after the lock makes a polling driver take the queue up at once.
  void send(Shell& shell, ServiceCall& call) {
    {
      std::lock_guard lock(mutex_);
      auto request = find(call.args);
      if (!request) return call.responder.reject(Json(request.error()));
      auto& r = *request;
      if (r->sent) return call.responder.reject(Json("the request was already sent"));
      // Running and waiting transfers count together; e.g. with max_active 4 and max_queued 8, the
      // send that would make thirteen is refused and its id becomes unknown.
      if (queue_.size() + active_.size() >= options_.max_active + options_.max_queued) {
        requests_.erase(r->id);
        return call.responder.reject(Json(fmt::format(
            "too many HTTP requests at once ({} running, {} waiting)", active_.size(), queue_.size())));
      }
      r->sent = true;
      r->send_waiter.emplace(std::move(call.responder));
      queue_.push_back(r);
      // Only drive clears driver_running_, under this same lock, so one driver loop runs at a
      // time.
      if (!driver_running_) {
        driver_running_ = true;
        shell.runtime().spawn_blocking([self = shared_from_this()] { self->drive(); });
      }
    }
    curl_multi_wakeup(multi_.get());
  }

  // A read is allowed only after the head was answered and only one may wait; it is answered at
  // once when bytes or the end are known, otherwise later by the body callback or finish.
  void read_body(ServiceCall& call) {
    Outbox outbox;
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      auto request = find(call.args);
      if (!request) return call.responder.reject(Json(request.error()));
      auto& r = *request;
      if (!r->head_sent) return call.responder.reject(Json("the response has not arrived yet"));
      if (r->read_waiter) return call.responder.reject(Json("a read of this body is already waiting"));
      r->read_waiter.emplace(std::move(call.responder));
      wake = answer_read(*r, outbox);
    }
    deliver(outbox);
    // Wakes the driver to unpause a transfer this read brought under the buffer limit.
    if (wake) curl_multi_wakeup(multi_.get());
  }

  // Both cancel routes end here; the driver's next pass takes a cancelled active transfer off the
  // multi handle.
  void cancel(ServiceCall& call) {
    Outbox outbox;
    {
      std::lock_guard lock(mutex_);
      auto request = find(call.args);
      // Cancelling a request that has already ended is not an error.
      if (request) abandon(**request, outbox, "request cancelled");
      call.responder.resolve(Json());
    }
    deliver(outbox);
    curl_multi_wakeup(multi_.get());
  }

  // Aborts everything; later calls fail.
  void stop() {
    Outbox outbox;
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      // Every request is marked cancelled, so its callbacks end the transfer, and any waiting send
      // or read is rejected; active_ keeps the requests until the driver removes them.
      for (auto& [id, request] : requests_) {
        request->cancelled = true;
        answer_into(outbox, request->send_waiter, false, Json(stopped_text()));
        answer_into(outbox, request->read_waiter, false, Json(stopped_text()));
      }
      requests_.clear();
      queue_.clear();
    }
    deliver(outbox);
    curl_multi_wakeup(multi_.get());
  }

  // Curl callbacks (driver thread).
  // False ends the transfer.
  bool header_line(Request& r, std::string_view line) {
    Outbox outbox;
    {
      std::lock_guard lock(mutex_);
      if (r.cancelled) return false;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
      if (r.head_sent) return true;  // trailers
      // Each status line starts a fresh head, dropping the headers of an interim or followed-up
      // one.
      if (line.starts_with("HTTP/")) {
        start_head(r, line);
      } else if (line.empty()) {
        if (r.status < 200) return true;  // an interim 1xx head; the real one follows
        // A proxy's 407 may be taken up by curl (the user's sign-in) and the
        // request sent again: its head waits until it proves final, by body
        // bytes (curl skips the body of a head it follows up) or the end.
        if (r.status == 407) return true;
        if (is_redirect_status(r.status) && r.location && r.redirect != RedirectMode::Manual) {
          if (r.redirect == RedirectMode::Follow)
            r.follow_pending = true;
          else
            r.failure = fmt::format("redirect to {} refused: the request asked for no redirects", *r.location);
          return false;  // the completion handles the rest
        }
        r.head_sent = true;
        answer_into(outbox, r.send_waiter, true, head_json(r));
      } else if ((line.front() == ' ' || line.front() == '\t') && !r.response_headers.empty()) {
        // A folded continuation line joins the previous header's value with one space.
        r.response_headers.back().value += " " + std::string(trim(line));
      } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        // Name and value lose surrounding spaces and tabs; a line without a colon is ignored.
        Header header{std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))};
        // The last Location header wins.
        if (lower_ascii(header.name) == "location") r.location = header.value;
        r.response_headers.push_back(std::move(header));
      }
    }
    deliver(outbox);
    return true;
  }

  size_t body_data(Request& r, const char* data, size_t size) {
    Outbox outbox;
    {
      std::lock_guard lock(mutex_);
      if (r.cancelled) return CURL_WRITEFUNC_ERROR;
      // Body bytes before the head was answered are expected only for a held 407; anything else
      // ends the transfer.
      if (!r.head_sent) {
        if (r.status != 407) return CURL_WRITEFUNC_ERROR;
        r.head_sent = true;  // the proxy's refusal is the answer
        answer_into(outbox, r.send_waiter, true, head_json(r));
      }
      // The check comes before appending, so one delivery may pass the limit; e.g. limit 64 KiB
      // with 60 KiB buffered takes a 16 KiB block, then pauses the next.
      if (r.buffer.size() >= options_.max_buffered_bytes) {
        r.paused = true;
        return CURL_WRITEFUNC_PAUSE;  // delivered again after the resume
      }
      r.buffer.append(data, size);
      if (r.read_waiter) answer_read(r, outbox);
    }
    deliver(outbox);
    return size;
  }

 private:
  static std::string stopped_text() { return "the HTTP service has stopped"; }

  static std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
  }

  // "HTTP/1.1 404 Not Found" gives status 404 and text "Not Found"; "HTTP/2 200" gives 200 and
  // empty text; a line with no space leaves status 0.
  static void start_head(Request& r, std::string_view status_line) {
    r.response_headers.clear();
    r.location.reset();
    r.status = 0;
    r.status_text.clear();
    const auto space = status_line.find(' ');
    if (space == std::string_view::npos) return;
    std::string_view rest = status_line.substr(space + 1);
    const auto code_end = rest.find(' ');
    const std::string code(rest.substr(0, code_end));
    r.status = std::strtol(code.c_str(), nullptr, 10);
    if (code_end != std::string_view::npos) r.status_text = std::string(trim(rest.substr(code_end + 1)));
  }

  // The url is the current one, after any followed redirects.
  static Json head_json(const Request& r) {
    return Json{{"status", r.status},
                {"statusText", r.status_text},
                {"url", r.url},
                {"headers", headers_json(r.response_headers)},
                {"rid", r.id}};
  }

  // Answers a waiting read if there is anything to say; true when a paused
  // transfer should resume. Under the lock.
  bool answer_read(Request& r, Outbox& outbox) {
    if (!r.read_waiter) return false;
    if (!r.buffer.empty()) {
      // Each read takes at most max_chunk_bytes; e.g. 100000 buffered with a 65536 limit gives one
      // chunk of 65536 and leaves 34464.
      const size_t take = std::min(r.buffer.size(), options_.max_chunk_bytes);
      std::string chunk = encode_base64(r.buffer.data(), take);
      r.buffer.erase(0, take);
      // The chunk that empties the buffer of a finished body carries done, and the request leaves
      // the id map.
      const bool done = r.body_complete && r.buffer.empty();
      answer_into(outbox, r.read_waiter, true, Json{{"chunk", std::move(chunk)}, {"done", done}});
      if (done) requests_.erase(r.id);
      // resume_wanted keeps a paused transfer from being asked to resume twice before the driver
      // acts.
      if (r.paused && r.buffer.size() < options_.max_buffered_bytes && !r.resume_wanted) {
        r.resume_wanted = true;
        return true;
      }
      return false;
    }
    // With nothing buffered, a read keeps waiting unless the body ended or failed.
    if (r.body_complete) {
      answer_into(outbox, r.read_waiter, true, Json{{"chunk", ""}, {"done", true}});
      requests_.erase(r.id);
    } else if (r.failure) {
      answer_into(outbox, r.read_waiter, false, Json(*r.failure));
      requests_.erase(r.id);
    }
    return false;
  }

  // Under the lock: the page is done with the request.
  void abandon(Request& r, Outbox& outbox, const std::string& reason) {
    r.cancelled = true;
    answer_into(outbox, r.send_waiter, false, Json(reason));
    answer_into(outbox, r.read_waiter, false, Json(reason));
    // A queued request is dropped here; an active one stays in active_ for the driver to take off
    // the multi handle.
    std::erase_if(queue_, [&](const RequestPtr& queued) { return queued.get() == &r; });
    requests_.erase(r.id);
  }

  // rid must be an unsigned JSON number naming a request still in the id map.
  Result<RequestPtr> find(const Json& args) {
    if (!args.is_object() || !args.contains("rid") || !args["rid"].is_number_unsigned())
      return fail("invalid args: rid must be a request id");
    const auto rid = args["rid"].get<uint64_t>();
    auto it = requests_.find(rid);
    if (it == requests_.end()) return fail(fmt::format("unknown HTTP request id {}", rid));
    return it->second;
  }

  // Method defaults to GET and redirect to follow; headers and body may be absent or null.
  Result<RequestPtr> decode_fetch(const Json& args) {
    if (!args.is_object()) return fail("invalid args: expected an object");
    auto request = std::make_shared<Request>();
    const auto method = args.value("method", Json("GET"));
    if (!method.is_string() || !is_token(method.get<std::string>()))
      return fail("invalid args: method must be an HTTP method name");
    request->method = method.get<std::string>();
    if (!args.contains("url") || !args["url"].is_string()) return fail("invalid args: url must be a string");
    // The URL must pass scoped_url for the configured scope; its error is returned as is.
    auto url = scoped_url(options_.scope, args["url"].get<std::string>());
    if (!url) return fail(url.error());
    request->url = *url;

    if (args.contains("headers") && !args["headers"].is_null()) {
      if (!args["headers"].is_array()) return fail("invalid args: headers must be a list of [name, value]");
      for (const auto& pair : args["headers"]) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
          return fail("invalid args: headers must be a list of [name, value]");
        Header header{pair[0].get<std::string>(), pair[1].get<std::string>()};
        if (!is_token(header.name) || !is_header_value(header.value))
          return fail(fmt::format("invalid header: {}", header.name));
        // Transport headers are skipped only after validation, so a malformed one still fails.
        if (is_transport_header(lower_ascii(header.name))) continue;
        request->headers.push_back(std::move(header));
      }
    }
    if (args.contains("body") && !args["body"].is_null()) {
      if (!args["body"].is_string()) return fail("invalid args: body must be base64 text or null");
      auto body = decode_base64(args["body"].get<std::string>());
      if (!body) return fail(body.error());
      // The limit applies to the decoded bytes, not the base64 text.
      if (body->size() > options_.max_request_body_bytes)
        return fail(fmt::format("the request body is larger than {} bytes", options_.max_request_body_bytes));
      request->body = std::move(*body);
    }
    // Upper-cases ASCII letters; e.g. "post" goes out as POST, while "custom" stays as the page
    // spelled it.
    const std::string upper_method = [&] {
      std::string out = request->method;
      for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      return out;
    }();
    // The methods a page may spell in any case go out in upper case, as a browser sends them.
    for (const char* known : {"DELETE", "GET", "HEAD", "OPTIONS", "POST", "PUT", "PATCH"})
      if (upper_method == known) request->method = known;
    // Checked after normalising, so "get" with a body is refused too.
    if ((request->method == "GET" || request->method == "HEAD") && !request->body.empty())
      return fail("a GET or HEAD request cannot have a body");

    // A value other than the three strings, including a non-string, is refused.
    const auto redirect = args.value("redirect", Json("follow"));
    if (redirect == "follow")
      request->redirect = RedirectMode::Follow;
    else if (redirect == "manual")
      request->redirect = RedirectMode::Manual;
    else if (redirect == "error")
      request->redirect = RedirectMode::Error;
    else
      return fail("invalid args: redirect must be \"follow\", \"manual\" or \"error\"");
    return request;
  }

  // Sets the easy handle up for the request as it now stands. Driver thread.
  Status configure(Request& r) {
    if (!r.easy) r.easy.reset(curl_easy_init());
    if (!r.easy) return fail("could not create an HTTP transfer");
    CURL* easy = r.easy.get();
    curl_easy_reset(easy);
    // The response state starts fresh, so a redirect's head does not carry into the next transfer.
    r.status = 0;
    r.status_text.clear();
    r.response_headers.clear();
    r.location.reset();
    r.follow_pending = false;
    r.error_buffer[0] = '\0';

    curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    // PRIVATE lets the driver map a finished easy handle back to its Request.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &r);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, r.error_buffer);
    // Keeps curl from using signals for timeouts, as transfers run off the main thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Redirects are followed here, one scope check per target, never by curl.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, options_.connect_timeout_seconds);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_limit.count()));
    // A transfer below 1 byte per second for the idle limit is aborted.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.idle_limit.count()));
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // decoded, as a browser hands it to the page
    // A proxy's tunnel answers CONNECT with a head of its own; the page's
    // head is the origin's that follows.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &r);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &r);
    // May block while a proxy configuration is discovered; configure runs only on the driver
    // thread.
    apply_network_settings(easy, r.url, options_.network_settings);
    if (options_.ca_file) curl_easy_setopt(easy, CURLOPT_CAINFO, options_.ca_file->c_str());

    if (r.method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (r.method == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
      // POST, PUT and PATCH declare their body even when empty; other methods only when they carry
      // one.
      if (!r.body.empty() || r.method == "POST" || r.method == "PUT" || r.method == "PATCH") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        // Curl does not copy POSTFIELDS; the body lives in the Request, which the active list
        // holds during the transfer.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
      }
    }

    curl_slist* list = nullptr;
    bool has_content_type = false;
    for (const auto& header : r.headers) {
      has_content_type = has_content_type || lower_ascii(header.name) == "content-type";
      // "Name;" is curl's spelling of a header with an empty value.
      const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
      list = curl_slist_append(list, line.c_str());
    }
    // Curl would otherwise add a form content type and an Expect: 100-continue of its own.
    if (!has_content_type) list = curl_slist_append(list, "Content-Type:");
    list = curl_slist_append(list, "Expect:");
    // Keeping the list in the Request keeps it alive through the transfer and frees the previous
    // one on the next configure.
    r.header_list.reset(list);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    return {};
  }

  // Under the lock: turns the redirect of the head into the next request, or a failure.
  void prepare_redirect(Request& r) {
    if (++r.redirects > kMaxRedirects) {
      r.failure = "too many redirects";
      return;
    }
    // The Location is resolved against the current URL, so a relative target such as "/next"
    // works; CURLU_URLENCODE escapes characters curl would otherwise refuse.
    CurlUrl base(curl_url());
    char* resolved_text = nullptr;
    if (!base || curl_url_set(base.get(), CURLUPART_URL, r.url.c_str(), 0) != CURLUE_OK ||
        curl_url_set(base.get(), CURLUPART_URL, r.location->c_str(), CURLU_URLENCODE) != CURLUE_OK ||
        curl_url_get(base.get(), CURLUPART_URL, &resolved_text, 0) != CURLUE_OK) {
      r.failure = fmt::format("invalid redirect location: {}", *r.location);
      return;
    }
    const std::string resolved(resolved_text);
    curl_free(resolved_text);
    auto next = scoped_url(options_.scope, resolved);
    if (!next) {
      r.failure = next.error();
      return;
    }
    if (origin_of(*next) != origin_of(r.url))
      std::erase_if(r.headers, [](const Header& h) { return lower_ascii(h.name) == "authorization"; });
    // 303 turns anything but HEAD into GET, 301 and 302 only POST; 307 and 308 keep method and
    // body.
    const bool to_get = (r.status == 303 && r.method != "HEAD") || ((r.status == 301 || r.status == 302) && r.method == "POST");
    if (to_get) {
      r.method = "GET";
      r.body.clear();
      // The headers describing the dropped body go with it.
      std::erase_if(r.headers, [](const Header& h) {
        const auto name = lower_ascii(h.name);
        return name == "content-type" || name == "content-encoding" || name == "content-language" ||
               name == "content-location";
      });
    }
    r.url = *next;
  }

  // Lower-cased scheme, host and port joined with "|"; a URL curl cannot parse is its own origin.
  static std::string origin_of(const std::string& url) {
    CurlUrl handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return url;
    std::string origin;
    for (auto part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
      char* text = nullptr;
      if (curl_url_get(handle.get(), part, &text, CURLU_DEFAULT_PORT) == CURLUE_OK && text) {
        origin += lower_ascii(text) + "|";
        curl_free(text);
      }
    }
    return origin;
  }

  // Under the lock: a transfer of `r` ended with `result`. True when it goes
  // on (a followed redirect), so the driver reconfigures and adds it again.
  bool finish(Request& r, CURLcode result, Outbox& outbox) {
    if (r.cancelled) return false;
    // A held redirect: when it resolves, the driver reconfigures and re-adds the same request with
    // the new URL.
    if (r.follow_pending) {
      prepare_redirect(r);
      if (!r.failure) return true;
    } else if (result == CURLE_OK && !r.failure) {
      r.body_complete = true;
      if (!r.head_sent) {
        r.head_sent = true;
        answer_into(outbox, r.send_waiter, true, head_json(r));
      }
      answer_read(r, outbox);
      return false;
    } else if (!r.failure) {
      // Curl's detailed text when it wrote one, else the generic text for the code.
      r.failure = r.error_buffer[0] ? std::string(r.error_buffer) : std::string(curl_easy_strerror(result));
    }
    // A failure before the head was answered rejects send and drops the request; after it, the
    // failure goes to the waiting or next read.
    if (!r.head_sent) {
      answer_into(outbox, r.send_waiter, false, Json(*r.failure));
      requests_.erase(r.id);
    } else {
      answer_read(r, outbox);
    }
    return false;
  }

  // Runs on the blocking pool while any transfer is live.
  void drive() {
    for (;;) {
      std::vector<RequestPtr> to_add, to_remove;
      std::vector<CURL*> to_resume;
      Outbox outbox;
      {
        std::lock_guard lock(mutex_);
        // Cancelled transfers leave active_ under the lock and the multi handle after it.
        for (auto& r : active_)
          if (r->cancelled) to_remove.push_back(r);
        std::erase_if(active_, [](const RequestPtr& r) { return r->cancelled; });
        // Queued requests become active in order, up to max_active; ones cancelled while waiting
        // are skipped.
        while (!queue_.empty() && active_.size() < options_.max_active) {
          auto r = queue_.front();
          queue_.pop_front();
          if (r->cancelled) continue;
          active_.push_back(r);
          to_add.push_back(r);
        }
        for (auto& r : active_) {
          if (r->resume_wanted) {
            r->resume_wanted = false;
            r->paused = false;
            to_resume.push_back(r->easy.get());
          }
        }
        // With nothing running the loop ends and clears driver_running_ under the lock, so a later
        // send starts a new driver.
        if (active_.empty() && to_remove.empty()) {
          driver_running_ = false;
          return;
        }
      }
      // Curl work runs outside the lock, since the callbacks take it.
      for (auto& r : to_remove) curl_multi_remove_handle(multi_.get(), r->easy.get());
      for (auto& r : to_add) start(r, outbox);
      for (CURL* easy : to_resume)
        if (easy) curl_easy_pause(easy, CURLPAUSE_CONT);
      deliver(outbox);

      int running = 0;
      curl_multi_perform(multi_.get(), &running);
      int left = 0;
      // Each finished transfer is matched back through PRIVATE; one no longer in active_ is
      // skipped.
      while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        Request* raw = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
        const CURLcode result = message->data.result;
        curl_multi_remove_handle(multi_.get(), message->easy_handle);
        RequestPtr r;
        bool again = false;
        {
          std::lock_guard lock(mutex_);
          auto it = std::find_if(active_.begin(), active_.end(), [&](const RequestPtr& a) { return a.get() == raw; });
          if (it == active_.end()) continue;
          r = *it;
          again = finish(*r, result, outbox);
          if (!again) active_.erase(it);
        }
        if (again) start(r, outbox);
      }
      deliver(outbox);
      // Waits up to a second for socket activity, or until curl_multi_wakeup from send, read_body,
      // cancel or stop.
      curl_multi_poll(multi_.get(), nullptr, 0, 1000, nullptr);
    }
  }

  // Configures and adds a transfer; on failure it ends the request. Driver thread.
  void start(const RequestPtr& r, Outbox& outbox) {
    Status configured = configure(*r);
    if (configured && curl_multi_add_handle(multi_.get(), r->easy.get()) == CURLM_OK) return;
    std::lock_guard lock(mutex_);
    r->failure = configured ? "could not start the HTTP transfer" : configured.error();
    answer_into(outbox, r->send_waiter, false, Json(*r->failure));
    answer_read(*r, outbox);
    requests_.erase(r->id);
    std::erase(active_, r);
  }

  HttpServiceOptions options_;
  CurlMulti multi_;  // first member destroyed last: every easy handle is gone by then
  std::mutex mutex_;
  uint64_t next_id_ = 1;
  // Requests the page can still name by id; entries go when finished, failed, refused or
  // cancelled.
  std::map<uint64_t, RequestPtr> requests_;
  // Sent requests waiting for a free transfer slot.
  std::deque<RequestPtr> queue_;
  // Requests whose transfer is on the multi handle; only the driver adds and removes them.
  std::vector<RequestPtr> active_;
  bool driver_running_ = false;
  bool stopped_ = false;
};

// False from header_line returns 0, which curl treats as an error and aborts the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* request = static_cast<Request*>(user);
  const size_t total = size * count;
  return request->engine->header_line(*request, std::string_view(data, total)) ? total : 0;
}

// body_data's byte count, pause or error code goes straight back to curl.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* request = static_cast<Request*>(user);
  return request->engine->body_data(*request, data, size * count);
}

// Ends the service when the router lets go of its handlers.
struct ServiceLifetime {
  explicit ServiceLifetime(HttpServiceOptions options) : engine(std::make_shared<Engine>(std::move(options))) {}
  ServiceLifetime(const ServiceLifetime&) = delete;
  ServiceLifetime& operator=(const ServiceLifetime&) = delete;
  // Runs when the last route handler holding the lifetime is dropped; the driver's own shared
  // pointer may keep the Engine alive a little longer.
  ~ServiceLifetime() { engine->stop(); }
  std::shared_ptr<Engine> engine;
};

}  // namespace

// Registers five routes sharing one engine; the two cancel routes behave alike.
void register_http_service(ServiceRouter& router, HttpServiceOptions options) {
  ensure_curl_initialised();
  auto lifetime = std::make_shared<ServiceLifetime>(std::move(options));
  router.add("http|fetch", [lifetime](Shell&, ServiceCall& call) { lifetime->engine->fetch(call); });
  router.add("http|fetch_send", [lifetime](Shell& shell, ServiceCall& call) { lifetime->engine->send(shell, call); });
  router.add("http|fetch_read_body", [lifetime](Shell&, ServiceCall& call) { lifetime->engine->read_body(call); });
  router.add("http|fetch_cancel", [lifetime](Shell&, ServiceCall& call) { lifetime->engine->cancel(call); });
  router.add("http|fetch_cancel_body", [lifetime](Shell&, ServiceCall& call) { lifetime->engine->cancel(call); });
}

}  // namespace orv::platform
