/*
 * Drives the HTTP service through the handlers it registers on a ServiceRouter, against a
 * cpp-httplib server on the loopback address. A request goes through http|fetch, which checks the
 * arguments and the scope and answers a rid, then http|fetch_send, which answers the response
 * head, then repeated http|fetch_read_body calls that answer base64 chunks until done is set; the
 * cancel keys can end it at any point. call() hands each handler a Responder that fulfils a
 * promise, so a test can block on an answer or see that one is still pending. A Gate lets the test
 * release the server's slow and streaming handlers one step at a time.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sodium.h>

#include "base/ascii.hpp"
#include "shell/capability.hpp"
#include "platform/fake/fake_shell.hpp"
#include "net/http_service.hpp"

namespace {

using orv::Json;
using namespace orv::platform;
using namespace std::chrono_literals;

// sodium_base64_ENCODED_LEN counts a terminating NUL, which the resize drops: 3 bytes take 5
// places and leave 4 characters.
std::string to_base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// Decoded data is never longer than its base64 text, so text.size() bytes are always room enough;
// length then trims the buffer to what was actually decoded.
std::string from_base64(const std::string& text) {
  std::string out(text.size(), '\0');
  size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    ADD_FAILURE() << "not base64: " << text;
  out.resize(length);
  return out;
}

// A step counter the test opens and server handlers wait on.
class Gate {
 public:
  // Steps only rise, since opening a lower step never closes a higher one; notify_all wakes every
  // waiting handler to recheck its own step.
  void open(int step) {
    std::lock_guard lock(mutex_);
    opened_ = std::max(opened_, step);
    cv_.notify_all();
  }
  // 1 << 30 is above any step a handler waits for, so every waiter is released.
  void open_all() { open(1 << 30); }
  // The predicate form rechecks after each wakeup, so a handler goes on only once its step is
  // open.
  void wait(int step) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return opened_ >= step; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int opened_ = 0;
};

// A cpp-httplib server on 127.0.0.1 and a free port, recording each request.
class LocalServer {
 public:
  // cpp-httplib logs a request once its handler has finished, so a request still blocked in a
  // handler is not yet in paths_.
  LocalServer() {
    server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
      std::lock_guard lock(mutex_);
      paths_.push_back(request.method + " " + request.path);
    });
  }
  // bind_to_any_port picks a free port before listening starts, so origin() is valid as soon as
  // start() returns.
  void start() {
    port = server.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server.listen_after_bind(); });
    // stop() only reaches a server whose loop is running.
    while (!server.is_running()) std::this_thread::yield();
  }
  // Opening the gate first releases handlers blocked in Gate::wait, so the server can stop and its
  // thread be joined.
  ~LocalServer() {
    gate.open_all();
    server.stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return paths_;
  }
  // Adds the handlers that have started to those logged; used here only to show that no request
  // reached the server, and a finished streamed handler counts in both parts.
  size_t request_count() { return requests().size() + started.load(); }

  httplib::Server server;
  int port = 0;
  Gate gate;
  std::atomic<int> started{0};  // streamed handlers are logged only when they end

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

// ok is the flag passed to the Responder; value holds the result, or the error text when ok is
// false.
struct Reply {
  bool ok = false;
  Json value;
};

class HttpServiceTest : public ::testing::Test {
 protected:
  // Every test gets these four routes: /hello answers at once, /stream sends three gated events,
  // /endless writes until the client has gone, and /slow-head holds its head until step 1 opens.
  void SetUp() override {
    server.server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello world", "text/plain");
    });
    server.server.Get("/stream", [this](const httplib::Request&, httplib::Response& res) {
      ++server.started;
      // step lives in the provider, so its nth call waits for gate step n: calls 1 to 3 write
      // "data: event n" and call 4 ends the body.
      res.set_chunked_content_provider("text/event-stream", [this, step = 0](size_t, httplib::DataSink& sink) mutable {
        ++step;
        server.gate.wait(step);
        if (step > 3) {
          sink.done();
          return true;
        }
        const std::string event = "data: event " + std::to_string(step) + "\n\n";
        return sink.write(event.data(), event.size());
      });
    });
    // Writes until the client has gone, then records that.
    server.server.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      ++server.started;
      // Returning false ends the provider once a write fails, so client_gone is fulfilled at most
      // once from here.
      res.set_chunked_content_provider("text/event-stream", [this](size_t, httplib::DataSink& sink) {
        server.gate.wait(1);
        const std::string beat = "data: beat\n\n";
        if (!sink.write(beat.data(), beat.size())) {
          client_gone.set_value();
          return false;
        }
        return true;
      });
    });
    // Nothing is sent until step 1 opens, so a send to this route stays pending.
    server.server.Get("/slow-head", [this](const httplib::Request&, httplib::Response& res) {
      ++server.started;
      server.gate.wait(1);
      res.set_content("late", "text/plain");
    });
    server.start();
  }

  // An empty scope becomes everything under the local server's origin. Each call builds a new
  // router, so the previous service is destroyed when the pointer is replaced.
  void register_service(HttpServiceOptions options = {}) {
    if (options.scope.empty()) options.scope = {server.origin() + "/*"};
    router = std::make_unique<ServiceRouter>();
    register_http_service(*router, std::move(options));
  }

  // The promise is shared with the Responder, so the handler may answer at once or later from
  // another thread, and the returned future sees either.
  std::future<Reply> call(const std::string& key, Json args) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    ServiceCall service_call{key, std::move(args), "main",
                             Responder([promise](bool ok, const Json& value) { promise->set_value({ok, value}); })};
    const ServiceHandler* handler = router->find(key);
    if (!handler) {
      ADD_FAILURE() << "no handler for " << key;
      return future;
    }
    (*handler)(shell, service_call);
    return future;
  }

  // Blocks until the handler has answered.
  Reply call_now(const std::string& key, Json args) { return call(key, std::move(args)).get(); }

  // Headers are an array of [name, value] pairs; a null body means none is sent.
  Json fetch_args(const std::string& method, const std::string& url, Json headers = Json::array(),
                  Json body = nullptr) {
    return Json{{"method", method}, {"url", url}, {"headers", std::move(headers)}, {"body", std::move(body)}};
  }

  // Answers the rid from http|fetch, or 0 after recording a failure.
  uint64_t open(Json args) {
    const Reply reply = call_now("http|fetch", std::move(args));
    EXPECT_TRUE(reply.ok) << reply.value.dump();
    return reply.ok ? reply.value.get<uint64_t>() : 0;
  }

  // Reads the body to its end.
  std::string read_all(uint64_t rid, size_t* chunks = nullptr, size_t max_chunk = SIZE_MAX) {
    std::string body;
    for (size_t n = 1;; ++n) {
      const Reply reply = call_now("http|fetch_read_body", {{"rid", rid}});
      if (!reply.ok) {
        ADD_FAILURE() << "read failed: " << reply.value.dump();
        return body;
      }
      const std::string chunk = from_base64(reply.value["chunk"].get<std::string>());
      EXPECT_LE(chunk.size(), max_chunk);
      body += chunk;
      if (reply.value["done"].get<bool>()) {
        if (chunks) *chunks = n;
        return body;
      }
    }
  }

  static std::string lower(std::string text) { return orv::lower_ascii(text); }

  // Response headers come as [name, value] pairs; names are compared in lower case, and a missing
  // header gives "".
  static std::string header(const Json& head, const std::string& name) {
    for (const auto& pair : head["headers"])
      if (lower(pair[0].get<std::string>()) == lower(name)) return pair[1].get<std::string>();
    return "";
  }

  // Destroyed in reverse: the router (and with it the service) first, then the
  // server with its threads, which may still set `client_gone`, then the shell.
  FakeShell shell;
  std::promise<void> client_gone;
  LocalServer server;
  std::unique_ptr<ServiceRouter> router;
};

// Each case sends the same two custom headers to /echo and reads the reply. The fragment is
// dropped from the reported URL, a lower-case method reaches the server in upper case, and the
// status text for 201 is "Created".
TEST_F(HttpServiceTest, SendsMethodHeadersAndBodyAndReturnsTheResponse) {
  struct Seen {
    std::string method, body, content_type, custom, accept;
    bool has_content_type = false;
  };
  auto seen = std::make_shared<Seen>();
  // seen is shared so the handler, run on a server thread, leaves its record for the test to check
  // after the reply.
  auto record = [seen](const httplib::Request& req, httplib::Response& res) {
    *seen = {req.method, req.body, req.get_header_value("Content-Type"), req.get_header_value("X-Custom"),
             req.get_header_value("Accept"), req.has_header("Content-Type")};
    res.status = 201;
    res.set_header("X-Reply", "yes");
    res.set_content("reply to " + req.method, "application/json");
  };
  server.server.Post("/echo", record);
  server.server.Put("/echo", record);
  server.server.Patch("/echo", record);
  server.server.Delete("/echo", record);
  server.server.Get("/echo", record);
  register_service();

  // The explicit length keeps the leading NUL and other raw bytes in the string; base64 carries
  // them to the server unchanged.
  const std::string binary("\x00\x01\xff\xfe text \r\n", 11);
  struct Case {
    std::string method;
    std::string body;
    std::string content_type;  // empty: none sent
  };
  const std::vector<Case> cases = {
      {"GET", "", ""},
      {"get", "", ""},
      {"POST", R"({"a":1})", "application/json"},
      {"POST", binary, ""},
      {"PUT", "x=1&y=2", "application/x-www-form-urlencoded;charset=UTF-8"},
      {"PATCH", "patch", "text/plain;charset=UTF-8"},
      {"DELETE", "", ""},
      {"POST", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.content_type);
    Json headers = Json::array({Json::array({"X-Custom", "value with  spaces"}), Json::array({"Accept", "application/json"})});
    if (!c.content_type.empty()) headers.push_back(Json::array({"Content-Type", c.content_type}));
    // An empty body is passed as null, so a bodiless POST sends none.
    const uint64_t rid = open(fetch_args(c.method, server.origin() + "/echo?q=1#frag", headers,
                                         c.body.empty() ? Json(nullptr) : Json(to_base64(c.body))));
    const Reply head = call_now("http|fetch_send", {{"rid", rid}});
    ASSERT_TRUE(head.ok) << head.value.dump();
    EXPECT_EQ(head.value["status"], 201);
    EXPECT_EQ(head.value["statusText"], "Created");
    EXPECT_EQ(head.value["url"], server.origin() + "/echo?q=1");
    EXPECT_EQ(head.value["rid"], rid);
    EXPECT_EQ(header(head.value, "x-reply"), "yes");
    EXPECT_EQ(header(head.value, "content-type"), "application/json");

    // The server always sees the method in upper case, even when "get" was given.
    const std::string upper = orv::upper_ascii(c.method);
    EXPECT_EQ(read_all(rid), "reply to " + upper);
    EXPECT_EQ(seen->method, upper);
    EXPECT_EQ(seen->body, c.body);
    EXPECT_EQ(seen->custom, "value with  spaces");
    EXPECT_EQ(seen->accept, "application/json");
    // Curl must not slip in a content type of its own.
    EXPECT_EQ(seen->has_content_type, !c.content_type.empty());
    EXPECT_EQ(seen->content_type, c.content_type);
    // The rid is forgotten once the body has been read to the end.
    EXPECT_FALSE(call_now("http|fetch_read_body", {{"rid", rid}}).ok);
  }
}

// A 204 and a HEAD reply both finish with an empty body; the HEAD reply still carries a
// content-length header.
TEST_F(HttpServiceTest, HeadRequestAndEmptyBody) {
  server.server.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  register_service();
  const uint64_t rid = open(fetch_args("GET", server.origin() + "/empty"));
  const Reply head = call_now("http|fetch_send", {{"rid", rid}});
  ASSERT_TRUE(head.ok) << head.value.dump();
  EXPECT_EQ(head.value["status"], 204);
  EXPECT_EQ(read_all(rid), "");

  const uint64_t head_rid = open(fetch_args("HEAD", server.origin() + "/hello"));
  const Reply head_reply = call_now("http|fetch_send", {{"rid", head_rid}});
  ASSERT_TRUE(head_reply.ok) << head_reply.value.dump();
  EXPECT_EQ(head_reply.value["status"], 200);
  EXPECT_FALSE(header(head_reply.value, "content-length").empty());
  EXPECT_EQ(read_all(head_rid), "");
}

// Gate step 1 is open before the send, so the first event is written once the head is out.
TEST_F(HttpServiceTest, StreamedBodyArrivesChunkByChunkWhileTheServerIsStillSending) {
  register_service();
  const uint64_t rid = open(fetch_args("GET", server.origin() + "/stream"));
  server.gate.open(1);
  const Reply head = call_now("http|fetch_send", {{"rid", rid}});
  ASSERT_TRUE(head.ok) << head.value.dump();
  EXPECT_EQ(header(head.value, "content-type"), "text/event-stream");

  // Each event is read before the server is allowed to write the next one.
  for (int step = 1; step <= 3; ++step) {
    std::string received;
    // An event such as "data: event 1\n\n" is 15 bytes, and one read may carry only part of it, so
    // reads repeat until that many bytes have arrived.
    while (received.size() < std::string("data: event 1\n\n").size()) {
      auto read = call("http|fetch_read_body", {{"rid", rid}});
      // For later steps the gate opens only after the read was issued, so that read is shown
      // waiting on data the server had not yet written.
      if (received.empty() && step > 1) server.gate.open(step);
      const Reply reply = read.get();
      ASSERT_TRUE(reply.ok) << reply.value.dump();
      ASSERT_FALSE(reply.value["done"].get<bool>()) << "step " << step;
      received += from_base64(reply.value["chunk"].get<std::string>());
    }
    EXPECT_EQ(received, "data: event " + std::to_string(step) + "\n\n");
  }
  // Step 4 makes the handler call done(), so the rest of the body is empty.
  server.gate.open(4);
  EXPECT_EQ(read_all(rid), "");
}

// A read is left pending on /endless, whose handler writes nothing while the gate is shut;
// cancelling must answer that read with an error, and the server must then see its next write
// fail.
TEST_F(HttpServiceTest, CancelMidStreamRejectsTheWaitingReadAndDropsTheConnection) {
  register_service();
  const uint64_t rid = open(fetch_args("GET", server.origin() + "/endless"));
  auto gone = client_gone.get_future();
  const Reply head = call_now("http|fetch_send", {{"rid", rid}});
  ASSERT_TRUE(head.ok) << head.value.dump();

  // A read waits: the server writes nothing until the gate opens.
  auto waiting = call("http|fetch_read_body", {{"rid", rid}});
  // A timeout at zero seconds shows the read is still unanswered when the cancel comes.
  EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout);
  const Reply cancelled = call_now("http|fetch_cancel", {{"rid", rid}});
  EXPECT_TRUE(cancelled.ok);
  const Reply read = waiting.get();
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.value, "request cancelled");

  server.gate.open(1);
  // Opening the gate lets the handler write; the write fails on the dropped connection and fulfils
  // client_gone.
  EXPECT_EQ(gone.wait_for(30s), std::future_status::ready) << "the server never saw the client go";
  EXPECT_FALSE(call_now("http|fetch_read_body", {{"rid", rid}}).ok);
  // Cancelling again (or after the end) is harmless.
  EXPECT_TRUE(call_now("http|fetch_cancel", {{"rid", rid}}).ok);
}

TEST_F(HttpServiceTest, CancelBeforeTheHeadRejectsTheSend) {
  register_service();
  for (const char* key : {"http|fetch_cancel", "http|fetch_cancel_body"}) {
    const uint64_t rid = open(fetch_args("GET", server.origin() + "/slow-head"));
    // The send is still pending, its handler held at the closed gate, when either cancel key
    // arrives; that handler is released only when the fixture's server opens every step on
    // destruction.
    auto send = call("http|fetch_send", {{"rid", rid}});
    EXPECT_TRUE(call_now(key, {{"rid", rid}}).ok);
    const Reply reply = send.get();
    EXPECT_FALSE(reply.ok) << key;
    EXPECT_EQ(reply.value, "request cancelled") << key;
  }
}

TEST_F(HttpServiceTest, CancelBodyEndsAnUnreadStream) {
  register_service();
  const uint64_t rid = open(fetch_args("GET", server.origin() + "/endless"));
  auto gone = client_gone.get_future();
  ASSERT_TRUE(call_now("http|fetch_send", {{"rid", rid}}).ok);
  // The body is never read: cancelling it alone must drop the connection the server is writing to.
  EXPECT_TRUE(call_now("http|fetch_cancel_body", {{"rid", rid}}).ok);
  server.gate.open(1);
  EXPECT_EQ(gone.wait_for(30s), std::future_status::ready);
  EXPECT_FALSE(call_now("http|fetch_read_body", {{"rid", rid}}).ok);
}

// A server that never answers, or trickles for ever, ends the request at the
// service's own limits instead of holding it until the page gives up.
TEST_F(HttpServiceTest, AServerThatHangsEndsTheRequestAtItsLimits) {
  // One byte every 200 ms, five a second, so the 1 s idle limit never fires while the 3 s total
  // limit does, after about fifteen bytes.
  server.server.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
    ++server.started;
    res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(200ms);
      return sink.write("x", 1);  // false once the client has gone: the handler ends
    });
  });
  HttpServiceOptions options;
  options.total_limit = 3s;
  options.idle_limit = 1s;
  register_service(std::move(options));

  // No head at all: nothing arrives, the idle limit ends it.
  const uint64_t silent = open(fetch_args("GET", server.origin() + "/slow-head"));
  // /slow-head never sends a head because the gate stays shut; the 1 s idle limit must end the
  // send well inside 20 s.
  auto head = call("http|fetch_send", {{"rid", silent}});
  ASSERT_EQ(head.wait_for(20s), std::future_status::ready) << "the silent request was still waiting";
  const Reply silent_reply = head.get();
  EXPECT_FALSE(silent_reply.ok);
  EXPECT_TRUE(silent_reply.value.is_string() && !silent_reply.value.get<std::string>().empty())
      << silent_reply.value.dump();

  // A byte every 200 ms is never idle for long: the total limit ends it.
  const uint64_t trickle = open(fetch_args("GET", server.origin() + "/trickle"));
  const Reply trickle_head = call_now("http|fetch_send", {{"rid", trickle}});
  ASSERT_TRUE(trickle_head.ok) << trickle_head.value.dump();
  // The 20 s bound keeps the loop finite if the total limit never fires; a body still flowing by
  // then fails the check below.
  const auto until = std::chrono::steady_clock::now() + 20s;
  Reply read;
  do {
    auto next = call("http|fetch_read_body", {{"rid", trickle}});
    ASSERT_EQ(next.wait_for(20s), std::future_status::ready) << "a read was still waiting";
    read = next.get();
  } while (read.ok && !read.value["done"].get<bool>() && std::chrono::steady_clock::now() < until);
  EXPECT_FALSE(read.ok) << "the trickling body " << (read.ok ? "ran past 20 s" : "") << read.value.dump();
}

TEST_F(HttpServiceTest, UrlsOutsideTheScopeAreRefusedBeforeAnyRequest) {
  // The second pattern admits only https subdomains of its domain.
  register_service({.scope = {server.origin() + "/allowed/*", "https://*.quillfen.com/*"}});
  // Each URL misses the scope in one way: a path outside /allowed/, a prefix without the slash, an
  // allowed URL only inside the query, another scheme, the same address written as localhost,
  // another port, an http subdomain where only https is listed, a user-info part ahead of the real
  // host, and text that is no URL.
  const std::vector<std::string> refused = {
      server.origin() + "/hello",
      server.origin() + "/allowedx",
      server.origin() + "/hello?x=" + server.origin() + "/allowed/",
      "https://127.0.0.1:" + std::to_string(server.port) + "/allowed/x",
      "http://localhost:" + std::to_string(server.port) + "/allowed/x",
      "http://127.0.0.1:1/allowed/x",  // nothing listens there: still the scope error
      "http://app.quillfen.com/",
      "https://quillfen.com@127.0.0.1:" + std::to_string(server.port) + "/allowed/",
      "not a url",
  };
  for (const auto& url : refused) {
    const Reply reply = call_now("http|fetch", fetch_args("GET", url));
    EXPECT_FALSE(reply.ok) << url;
    EXPECT_EQ(reply.value, "url not allowed on the configured scope: " + url);
  }
  // Nothing reached the server: every refusal came before a connection.
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(HttpServiceTest, ReleaseScopeRefusesTheLocalServer) {
  // Only the flavour differs between the two registrations: under "release" the local server named
  // as dev_api_url is outside the default capability's scope, under "dev-local" it is inside.
  CapabilitySettings settings{.maker_domain = "quillfen.com",
                              .error_ingest_domain = "ingest.de.crashdesk.io",
                              .flavour = "release",
                              .dev_api_url = server.origin()};
  register_service({.scope = default_capability(settings).http_scope});
  EXPECT_FALSE(call_now("http|fetch", fetch_args("GET", server.origin() + "/hello")).ok);
  EXPECT_EQ(server.request_count(), 0u);

  settings.flavour = "dev-local";
  register_service({.scope = default_capability(settings).http_scope});
  const uint64_t rid = open(fetch_args("GET", server.origin() + "/hello"));
  ASSERT_TRUE(call_now("http|fetch_send", {{"rid", rid}}).ok);
  EXPECT_EQ(read_all(rid), "hello world");
}

TEST_F(HttpServiceTest, AnInScopeHostThatIsDownGivesTheConnectionError) {
  // Port 1 is in scope but nothing listens there: fetch accepts the URL, and the send fails with a
  // connection error instead of the scope message.
  register_service({.scope = {"http://127.0.0.1:1/*"}});
  const uint64_t rid = open(fetch_args("GET", "http://127.0.0.1:1/x"));
  const Reply reply = call_now("http|fetch_send", {{"rid", rid}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value.get<std::string>().find("url not allowed"), std::string::npos) << reply.value.dump();
  EXPECT_FALSE(reply.value.get<std::string>().empty());
}

// A proxy that refuses the request and asks for a sign-in the request does
// not give: its 407 is the page's answer, head and body, also without a body.
TEST_F(HttpServiceTest, AProxysRefusalIsThePagesAnswer) {
  // The local server plays the proxy and refuses every request target it receives, whatever its
  // path.
  server.server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
    res.status = 407;
    res.set_header("Proxy-Authenticate", "Basic realm=\"corp\"");
    res.set_content("sign in first", "text/plain");
  });
  const std::string proxy = server.origin();
  // The host is under the reserved .invalid domain, which never resolves, so an answer can come
  // only through the proxy that network_settings names.
  register_service({.scope = {"http://orvesta-proxy-test.invalid/*"},
                    .network_settings = [proxy](std::string_view, std::string_view, std::string_view) {
                      NetworkSettings settings;
                      settings.proxy = proxy;
                      return settings;
                    }});
  struct Case {
    const char* method;
    const char* body;
  };
  // The HEAD case shows that a 407 without a body is still an answer, with an empty body.
  for (const Case& c : {Case{"GET", "sign in first"}, Case{"HEAD", ""}}) {
    SCOPED_TRACE(c.method);
    const uint64_t rid = open(fetch_args(c.method, "http://orvesta-proxy-test.invalid/api/app/status"));
    const Reply head = call_now("http|fetch_send", {{"rid", rid}});
    ASSERT_TRUE(head.ok) << head.value.dump();
    EXPECT_EQ(head.value["status"], 407);
    EXPECT_EQ(header(head.value, "proxy-authenticate"), "Basic realm=\"corp\"");
    EXPECT_EQ(read_all(rid), c.body);
  }
}

TEST_F(HttpServiceTest, RedirectsAreFollowedOnlyInsideTheScope) {
  LocalServer other;  // in scope for some cases, recording what reaches it
  // Starts as "unset", so an empty value afterwards shows that the handler ran and received no
  // Authorization header.
  auto other_auth = std::make_shared<std::string>("unset");
  other.server.Get("/landing", [other_auth](const httplib::Request& req, httplib::Response& res) {
    *other_auth = req.get_header_value("Authorization");
    res.set_content("other", "text/plain");
  });
  other.start();
  auto seen_method = std::make_shared<std::string>();
  auto seen_body = std::make_shared<std::string>();
  server.server.Get("/to-hello", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
  server.server.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  server.server.Post("/see-other", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/after-post", 303);
  });
  server.server.Post("/keep-method", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/after-post", 307);
  });
  auto after = [seen_method, seen_body](const httplib::Request& req, httplib::Response& res) {
    *seen_method = req.method;
    *seen_body = req.body;
    res.set_content("after", "text/plain");
  };
  server.server.Get("/after-post", after);
  server.server.Post("/after-post", after);
  const std::string to_other = other.origin() + "/landing";
  server.server.Get("/to-other", [to_other](const httplib::Request&, httplib::Response& res) { res.set_redirect(to_other); });
  server.server.Get("/to-https", [this](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("https://127.0.0.1:" + std::to_string(server.port) + "/hello");
  });

  // Scope without the other server.
  register_service();
  {
    // A same-origin redirect is followed, and the head reports the final URL.
    const uint64_t rid = open(fetch_args("GET", server.origin() + "/to-hello"));
    const Reply head = call_now("http|fetch_send", {{"rid", rid}});
    ASSERT_TRUE(head.ok) << head.value.dump();
    EXPECT_EQ(head.value["status"], 200);
    EXPECT_EQ(head.value["url"], server.origin() + "/hello");
    EXPECT_EQ(read_all(rid), "hello world");
  }
  // Both targets leave the scope, one by another port and one by https, so the send fails with the
  // scope message and the other server gets nothing.
  for (const char* path : {"/to-other", "/to-https"}) {
    const uint64_t rid = open(fetch_args("GET", server.origin() + path));
    const Reply head = call_now("http|fetch_send", {{"rid", rid}});
    EXPECT_FALSE(head.ok) << path;
    EXPECT_NE(head.value.get<std::string>().find("url not allowed on the configured scope: "), std::string::npos)
        << head.value.dump();
  }
  EXPECT_EQ(other.request_count(), 0u);
  {
    // /loop redirects to itself, so following stops at the service's redirect limit.
    const uint64_t rid = open(fetch_args("GET", server.origin() + "/loop"));
    const Reply head = call_now("http|fetch_send", {{"rid", rid}});
    EXPECT_FALSE(head.ok);
    EXPECT_EQ(head.value, "too many redirects");
  }
  // 303 turns a POST into a GET without body; 307 keeps both.
  {
    const uint64_t rid = open(fetch_args("POST", server.origin() + "/see-other",
                                         Json::array({Json::array({"Content-Type", "text/plain"})}), to_base64("payload")));
    ASSERT_TRUE(call_now("http|fetch_send", {{"rid", rid}}).ok);
    EXPECT_EQ(read_all(rid), "after");
    EXPECT_EQ(*seen_method, "GET");
    EXPECT_EQ(*seen_body, "");
  }
  {
    const uint64_t rid = open(fetch_args("POST", server.origin() + "/keep-method", Json::array(), to_base64("payload")));
    ASSERT_TRUE(call_now("http|fetch_send", {{"rid", rid}}).ok);
    EXPECT_EQ(read_all(rid), "after");
    EXPECT_EQ(*seen_method, "POST");
    EXPECT_EQ(*seen_body, "payload");
  }
  // "manual" hands the 3xx to the page; "error" fails on it.
  {
    Json args = fetch_args("GET", server.origin() + "/to-hello");
    args["redirect"] = "manual";
    const uint64_t rid = open(args);
    const Reply head = call_now("http|fetch_send", {{"rid", rid}});
    ASSERT_TRUE(head.ok);
    EXPECT_EQ(head.value["status"], 302);
    EXPECT_EQ(header(head.value, "location"), "/hello");
    read_all(rid);
    args["redirect"] = "error";
    const uint64_t error_rid = open(args);
    EXPECT_FALSE(call_now("http|fetch_send", {{"rid", error_rid}}).ok);
  }

  // With the other server in scope the cross-origin hop is made, without the credentials.
  register_service({.scope = {server.origin() + "/*", other.origin() + "/*"}});
  // The Authorization header given for the first origin is dropped on the hop to the other origin.
  const uint64_t rid = open(fetch_args("GET", server.origin() + "/to-other",
                                       Json::array({Json::array({"Authorization", "Bearer secret"})})));
  const Reply head = call_now("http|fetch_send", {{"rid", rid}});
  ASSERT_TRUE(head.ok) << head.value.dump();
  EXPECT_EQ(head.value["url"], to_other);
  EXPECT_EQ(read_all(rid), "other");
  EXPECT_EQ(*other_auth, "");
  router.reset();  // closes the kept-alive connection before `other` stops
}

TEST_F(HttpServiceTest, LimitsSimultaneousRequestsAndChunkSize) {
  // An empty scope still becomes the default in register_service. One request may run and one
  // wait, so a third send is refused at once; bodies come in chunks of at most 1000 bytes through
  // a 4096-byte buffer.
  register_service({.scope = {}, .max_active = 1, .max_queued = 1, .max_chunk_bytes = 1000, .max_buffered_bytes = 4096});
  const std::string big = [] {
    std::string out;
    // Numbers and commas up to at least 300000 bytes, so 1000-byte chunks need at least 300 reads.
    for (int i = 0; out.size() < 300000; ++i) out += std::to_string(i) + ",";
    return out;
  }();
  server.server.Get("/big", [big](const httplib::Request&, httplib::Response& res) {
    res.set_content(big, "application/octet-stream");
  });

  // One running, one waiting, the third refused.
  const uint64_t first = open(fetch_args("GET", server.origin() + "/slow-head"));
  const uint64_t second = open(fetch_args("GET", server.origin() + "/big"));
  const uint64_t third = open(fetch_args("GET", server.origin() + "/hello"));
  auto first_head = call("http|fetch_send", {{"rid", first}});
  auto second_head = call("http|fetch_send", {{"rid", second}});
  // The first send is running, held at the closed gate, and the second waits in the queue, so this
  // one exceeds both limits.
  const Reply refused = call_now("http|fetch_send", {{"rid", third}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.value.get<std::string>().find("too many HTTP requests"), std::string::npos) << refused.value.dump();
  EXPECT_EQ(second_head.wait_for(0s), std::future_status::timeout);

  // Cancelling the running one lets the waiting one through; its large body comes in small
  // chunks and survives the pauses of a small buffer.
  EXPECT_TRUE(call_now("http|fetch_cancel", {{"rid", first}}).ok);
  // Cancelling the running send frees its place; the queued /big send then runs and answers its
  // head.
  EXPECT_FALSE(first_head.get().ok);
  const Reply head = second_head.get();
  ASSERT_TRUE(head.ok) << head.value.dump();
  size_t chunks = 0;
  // With a 4096-byte buffer the transfer pauses many times, yet the whole body must arrive
  // unchanged and in chunks of at most 1000 bytes.
  EXPECT_EQ(read_all(second, &chunks, 1000), big);
  EXPECT_GE(chunks, big.size() / 1000);
}

TEST_F(HttpServiceTest, RejectsMalformedCalls) {
  register_service();
  const std::string url = server.origin() + "/hello";
  // In order: not an object, no url, a non-string url, a method with a space, a header value with
  // a line break, a header name with a space, a pair without a value, headers as an object, a body
  // on a GET, a body that is not base64, and an unknown redirect mode.
  const std::vector<Json> bad_fetches = {
      Json::array(),
      Json{{"method", "GET"}},
      Json{{"method", "GET"}, {"url", 42}},
      fetch_args("GE T", url),
      fetch_args("GET", url, Json::array({Json::array({"X-Bad", "a\r\nInjected: yes"})})),
      fetch_args("GET", url, Json::array({Json::array({"Bad Name", "v"})})),
      fetch_args("GET", url, Json::array({Json::array({"OnlyName"})})),
      fetch_args("GET", url, Json{{"X", "y"}}),
      fetch_args("GET", url, Json::array(), to_base64("body on a GET")),
      fetch_args("POST", url, Json::array(), "***not base64***"),
      Json{{"method", "GET"}, {"url", url}, {"redirect", "sometimes"}},
  };
  for (const auto& args : bad_fetches) {
    const Reply reply = call_now("http|fetch", args);
    EXPECT_FALSE(reply.ok) << args.dump();
    EXPECT_TRUE(reply.value.is_string());
  }
  // An unknown rid, a rid given as a string and a missing rid are all refused.
  for (const char* key : {"http|fetch_send", "http|fetch_read_body"}) {
    EXPECT_FALSE(call_now(key, {{"rid", 999999}}).ok) << key;
    EXPECT_FALSE(call_now(key, {{"rid", "1"}}).ok) << key;
    EXPECT_FALSE(call_now(key, Json::object()).ok) << key;
  }
  EXPECT_EQ(server.request_count(), 0u);

  // Calls on one rid must come in order: reading before the send and sending twice are refused,
  // and neither spoils the rid, which still reads to its end.
  const uint64_t rid = open(fetch_args("GET", url));
  EXPECT_FALSE(call_now("http|fetch_read_body", {{"rid", rid}}).ok) << "a read before the send";
  ASSERT_TRUE(call_now("http|fetch_send", {{"rid", rid}}).ok);
  EXPECT_FALSE(call_now("http|fetch_send", {{"rid", rid}}).ok) << "a second send";
  EXPECT_EQ(read_all(rid), "hello world");
}

TEST_F(HttpServiceTest, DroppingTheServiceAnswersEveryWaitingCall) {
  register_service();
  const uint64_t streaming = open(fetch_args("GET", server.origin() + "/endless"));
  ASSERT_TRUE(call_now("http|fetch_send", {{"rid", streaming}}).ok);
  auto read = call("http|fetch_read_body", {{"rid", streaming}});
  const uint64_t slow = open(fetch_args("GET", server.origin() + "/slow-head"));
  auto send = call("http|fetch_send", {{"rid", slow}});
  // Destroying the router stops the service while a read and a send are still pending; each must
  // be answered with an error instead of left hanging.
  router.reset();
  for (auto* future : {&read, &send}) {
    const Reply reply = future->get();
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "the HTTP service has stopped");
  }
}

}  // namespace
