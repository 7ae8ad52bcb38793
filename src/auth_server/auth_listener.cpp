/*
 * Runs a one-shot HTTP responder on a loopback ephemeral port. start_auth_listener binds and
 * listens, then hands the shared Listener to a spawned thread. On that thread CallbackServer
 * accepts connections and feeds each read into a RequestReader until the header block ends. It
 * then writes the Answer built from the request line. The first GET of /auth/callback that carries
 * a code and whose whole response was written stops the io_context, and serve_auth_callback emits
 * auth-callback and raises the main window; a deadline or accept error instead emits
 * auth-flow-failed.
 */
#include "base/utf8.hpp"
#include "auth_server/auth_listener.hpp"

#include <asio.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <memory>
#include <thread>
#include <tuple>

#include "net/url.hpp"
#include "session/session_events.hpp"

namespace orv::auth_server {

namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// The only path parse_callback_target accepts; any other path answers 404.
constexpr const char* kCallbackPath = "/auth/callback";
constexpr const char* kTextPlain = "text/plain; charset=utf-8";
constexpr const char* kTextHtml = "text/html; charset=utf-8";
constexpr int kBacklog = 128;
// Size of each Exchange's read chunk: one async_read_some hands RequestReader at most this many
// bytes.
constexpr size_t kReadBufferBytes = 8192;

// "Address already in use (os error 98)"
std::string os_error_text(const std::error_code& error) {
  // Trailing whitespace is trimmed so the OS error number follows the text directly.
  std::string message = error.message();
  while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) message.pop_back();
  return fmt::format("{} (os error {})", message, error.value());
}

// Covers the statuses answer_for produces; any other status gets the generic phrase.
const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Error";
  }
}

// Decodes the code points of valid UTF-8 text.
std::u32string code_points(std::string_view text) {
  // Nothing is bounds-checked, so callers must validate first: RequestReader runs is_valid_utf8 on
  // each line before method_and_target decodes it.
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    // The lead byte decides the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
    // anything else four; e.g. C3 A7 gives (0x03 << 6) | 0x27 = 0xE7.
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
    char32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += length;
  }
  return out;
}

bool is_valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t extra = 0;
    char32_t cp = 0, minimum = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    // All continuation bytes must be present: the last one sits at i + extra, which must be below
    // the size.
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below the 0x80 minimum), values past U+10FFFF
    // and UTF-16 surrogate code points.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// The Unicode White_Space property.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}


// The first two words of the request line: method and target.
std::pair<std::string, std::string> method_and_target(std::string_view line) {
  // Any Unicode whitespace separates words, so runs of spaces, tabs or CR/LF count as one break,
  // and leading whitespace is skipped.
  std::vector<std::string> words;
  std::string word;
  for (char32_t c : code_points(line)) {
    if (is_unicode_space(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
      if (words.size() == 2) break;
    } else {
      utf8::append(word, c);
    }
  }
  // A word ended by the line's end rather than by whitespace still counts.
  if (!word.empty() && words.size() < 2) words.push_back(std::move(word));
  // Pads to two entries so a short line yields an empty method or target instead of an
  // out-of-range read.
  words.resize(2);
  return {words[0], words[1]};
}

// What a request has given so far: its request line and header lines are
// taken as they come, so the exchange never waits inside one line.
struct RequestReader {
  enum class Stage { RequestLine, Headers };
  enum class Progress { NeedMore, Complete, Failed };

  Stage stage = Stage::RequestLine;
  std::string pending;  // received, not yet a whole line
  // Bytes of header lines taken so far, line endings included; the request line has its own bound
  // and is not counted here.
  size_t header_bytes = 0;
  std::string method, target;

  // Each line is the bytes up to and including a line feed, or what is left
  // at the end of the stream; Failed on invalid UTF-8 or a line past its bound.
  Progress take(bool end_of_stream) {
    for (;;) {
      // The request line may use kMaxRequestLineBytes alone; all header lines together share what
      // is left of kMaxHeaderBlockBytes.
      const size_t limit =
          stage == Stage::RequestLine ? kMaxRequestLineBytes : kMaxHeaderBlockBytes - header_bytes;
      const size_t newline = pending.find('\n');
      std::string line;
      if (newline != std::string::npos) {
        // newline + 1 is the line's length with its line feed; with a limit of 8192, an 8193-byte
        // line fails even though it is complete.
        if (newline + 1 > limit) return Progress::Failed;
        line.assign(pending, 0, newline + 1);
        pending.erase(0, newline + 1);
      } else if (pending.size() >= limit) {
        return Progress::Failed;
      } else if (end_of_stream) {
        line = std::move(pending);
        pending.clear();
      } else {
        return Progress::NeedMore;
      }
      if (!is_valid_utf8(line)) return Progress::Failed;
      if (stage == Stage::RequestLine) {
        std::tie(method, target) = method_and_target(line);
        stage = Stage::Headers;
        // Loops at once so header lines already buffered are taken in the same call.
        continue;
      }
      header_bytes += line.size();
      // Only a blank line ends the block; header contents are never examined.
      if (line.empty() || line == "\n" || line == "\r\n") return Progress::Complete;
    }
  }
};

// The answer to a whole request, and the callback it delivers once written.
struct Answer {
  std::string response;
  // Set only for the 200 answer and held until the write has finished.
  std::optional<AuthCallbackPayload> payload;
};

// The method is compared case-sensitively: a non-GET gets 405, a GET whose target is not a
// callback with a code gets 404, otherwise the success page together with the payload.
Answer answer_for(const RequestReader& request) {
  if (request.method != "GET") return {http_response(405, kTextPlain, "Method Not Allowed"), std::nullopt};
  auto payload = parse_callback_target(request.target);
  if (!payload) return {http_response(404, kTextPlain, "Not Found"), std::nullopt};
  return {http_response(200, kTextHtml, success_page()), std::move(payload)};
}

// Serves every connection at once on the responder's thread, each until its
// own time limit, so a peer that trickles its request (or hundreds of them)
// delays no other; beyond kMaxOpenConnections a new connection ends the
// oldest. Ends on the first delivered callback, at the deadline or on an
// accept error.
class CallbackServer {
 public:
  // The deadline is fixed when the server is built and also caps every connection's own timer.
  CallbackServer(asio::io_context& io, tcp::acceptor& acceptor, const ResponderTimings& timings)
      : io_(io),
        acceptor_(acceptor),
        timings_(timings),
        deadline_(Clock::now() + timings.deadline),
        deadline_timer_(io_) {}

  // The delivered callback, or nothing once the wait has failed.
  std::optional<AuthCallbackPayload> run() {
    deadline_timer_.expires_at(deadline_);
    // The deadline stops the loop with delivered_ still empty, which the caller reports as a
    // failed flow; a cancelled wait gets an error and does nothing.
    deadline_timer_.async_wait([this](const std::error_code& error) {
      if (!error) io_.stop();
    });
    accept_next();
    // Blocks this thread until a callback is delivered, the deadline passes or accept fails.
    io_.run();
    // Ends what is still going on and lets the cancelled operations finish,
    // so nothing they hold outlives the responder.
    stopping_ = true;
    std::error_code ignored;
    acceptor_.cancel(ignored);
    deadline_timer_.cancel();
    for (auto& exchange : open_) close(*exchange);
    open_.clear();
    // restart is needed after stop before poll; poll runs the handlers of the just-cancelled
    // operations, which return early because stopping_ is set or their exchange is closed,
    // releasing their shared_ptr copies.
    io_.restart();
    io_.poll();
    return std::move(delivered_);
  }

 private:
  // Everything one connection needs, owned jointly by its pending handlers so the socket, buffer
  // and response outlive every operation using them.
  struct Exchange {
    explicit Exchange(asio::io_context& io) : socket(io), timer(io) {}
    tcp::socket socket;
    asio::steady_timer timer;
    RequestReader request;
    std::array<char, kReadBufferBytes> chunk;
    Answer answer;
    // Set by close; handlers running after it return without touching the socket.
    bool closed = false;
  };
  using ExchangePtr = std::shared_ptr<Exchange>;

  void accept_next() {
    // A fresh Exchange per accept; its socket receives the accepted connection.
    auto exchange = std::make_shared<Exchange>(io_);
    acceptor_.async_accept(exchange->socket, [this, exchange](const std::error_code& error) {
      // Once run() is tearing down, a cancelled accept must neither stop the loop again nor queue
      // another accept.
      if (stopping_) return;
      if (error) {
        io_.stop();  // the wait fails at once
        return;
      }
      // Evicting the oldest caps the open count; with 64 open, the 65th connection closes the
      // first.
      if (open_.size() >= kMaxOpenConnections) {
        close(*open_.front());
        open_.pop_front();
      }
      open_.push_back(exchange);
      // Per-connection timer: io_timeout from acceptance, but never past the overall deadline.
      exchange->timer.expires_at(std::min(Clock::now() + timings_.io_timeout, deadline_));
      exchange->timer.async_wait([this, exchange](const std::error_code& timer_error) {
        // A timer cancelled by close gets an error and leaves the exchange alone.
        if (!timer_error) finish(exchange);
      });
      read_more(exchange);
      // Accepts again right away, so a slow peer never holds up the next connection.
      accept_next();
    });
  }

  void read_more(const ExchangePtr& exchange) {
    exchange->socket.async_read_some(
        asio::buffer(exchange->chunk), [this, exchange](const std::error_code& error, size_t count) {
          if (exchange->closed) return;
          // eof is not a failure: it tells take to treat the remaining bytes as the final line.
          if (error && error != asio::error::eof) return finish(exchange);
          exchange->request.pending.append(exchange->chunk.data(), count);
          switch (exchange->request.take(error == asio::error::eof)) {
            case RequestReader::Progress::NeedMore: return read_more(exchange);
            case RequestReader::Progress::Failed: return finish(exchange);
            case RequestReader::Progress::Complete: return answer(exchange);
          }
        });
  }

  void answer(const ExchangePtr& exchange) {
    exchange->answer = answer_for(exchange->request);
    // The response lives in the exchange, which this handler keeps alive, because async_write
    // reads from it until it finishes.
    asio::async_write(exchange->socket, asio::buffer(exchange->answer.response),
                      [this, exchange](const std::error_code& error, size_t) {
                        if (exchange->closed) return;
                        // Only a callback whose whole answer was written is delivered.
                        if (!error && exchange->answer.payload) {
                          delivered_ = std::move(exchange->answer.payload);
                          io_.stop();
                        }
                        finish(exchange);
                      });
  }

  // Removing an exchange already evicted from open_ does nothing, and close returns early when
  // already closed, so finish may run more than once.
  void finish(const ExchangePtr& exchange) {
    close(*exchange);
    std::erase(open_, exchange);
  }

  // Cancelling the timer and closing the socket make their pending handlers run with errors; those
  // handlers see closed and return.
  static void close(Exchange& exchange) {
    if (exchange.closed) return;
    exchange.closed = true;
    std::error_code ignored;
    exchange.timer.cancel();
    exchange.socket.shutdown(tcp::socket::shutdown_both, ignored);
    exchange.socket.close(ignored);
  }

  asio::io_context& io_;
  tcp::acceptor& acceptor_;
  ResponderTimings timings_;
  Clock::time_point deadline_;
  asio::steady_timer deadline_timer_;
  std::deque<ExchangePtr> open_;  // oldest first
  std::optional<AuthCallbackPayload> delivered_;
  bool stopping_ = false;
};

// The io_context and its acceptor share one owner, so both live until the responder thread drops
// the last reference.
struct Listener {
  asio::io_context io;
  tcp::acceptor acceptor{io};
};

// Failures of show, unminimize and set_focus are ignored; a missing main window is skipped.
void bring_main_forward(platform::Shell& shell) {
  auto window = shell.window("main");
  if (!window) return;
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_focus();
}

// Runs on the spawned thread; the acceptor is closed before any event is emitted, so no further
// connection is accepted once the flow has ended.
void serve_auth_callback(platform::Shell& shell, std::shared_ptr<Listener> listener, ResponderTimings timings) {
  auto delivered = CallbackServer(listener->io, listener->acceptor, timings).run();
  std::error_code ignored;
  listener->acceptor.close(ignored);
  if (!delivered) {
    session::emit_unit_event(shell, "auth-flow-failed");
    return;
  }
  shell.emit("auth-callback", auth_callback_json(*delivered));
  bring_main_forward(shell);
}

}  // namespace

Json auth_callback_json(const AuthCallbackPayload& payload) {
  Json json = Json::object();
  json["code"] = payload.code;
  // An absent state becomes JSON null, so the key is always present.
  json["state"] = payload.state ? Json(*payload.state) : Json(nullptr);
  return json;
}

std::optional<AuthCallbackPayload> parse_callback_target(std::string_view target) {
  // A fixed origin turns the bare request target into an absolute URL the parser accepts; e.g.
  // /auth/callback?code=abc&state=xyz gives code abc and state xyz.
  const std::string absolute = "http://127.0.0.1" + std::string(target);
  auto parsed = url::parse(absolute);
  if (!parsed || parsed->pathname() != kCallbackPath) return std::nullopt;
  std::optional<std::string> code, state;
  if (parsed->query) {
    for (auto& [name, value] : url::parse_form_urlencoded(*parsed->query)) {
      // Empty values are skipped, so code= leaves code unset; with a repeated name, the last
      // non-empty value wins.
      if (value.empty()) continue;
      if (name == "code") code = std::move(value);
      else if (name == "state") state = std::move(value);
    }
  }
  if (!code) return std::nullopt;
  return AuthCallbackPayload{std::move(*code), std::move(state)};
}

std::string http_response(int status, std::string_view content_type, std::string_view body) {
  // Content-Length is the body's byte size, e.g. 9 for Not Found; Connection: close matches the
  // server closing each connection after its answer.
  return fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nCache-Control: no-store\r\nConnection: "
      "close\r\n\r\n{}",
      status, reason_phrase(status), content_type, body.size(), body);
}

const std::string& success_page() {
  // Built once on first call and shared by every success answer.
  static const std::string page =
      "<!DOCTYPE html>\n"
      "<html lang=\"tr\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Giriş Başarılı</title>\n"
      "<style>\n"
      "html, body { margin: 0; height: 100%; font-family: system-ui, -apple-system, sans-serif; "
      "background: #0a0a0a; color: #fafafa; }\n"
      ".wrap { display: flex; align-items: center; justify-content: center; height: 100%; "
      "text-align: center; padding: 24px; }\n"
      ".card { max-width: 400px; }\n"
      ".check { font-size: 48px; margin-bottom: 16px; color: #22c55e; }\n"
      "h1 { font-size: 20px; font-weight: 600; margin: 0 0 8px; }\n"
      "p { font-size: 14px; opacity: .7; margin: 0; }\n"
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<div class=\"wrap\">\n"
      "<div class=\"card\">\n"
      "<div class=\"check\">✓</div>\n"
      "<h1>Giriş başarılı</h1>\n"
      "<p>Orvesta uygulamasına yönlendirildiniz. Bu sekmeyi kapatabilirsiniz.</p>\n"
      "</div>\n"
      "</div>\n"
      "</body>\n"
      "</html>\n";
  return page;
}

Result<uint16_t> start_auth_listener(platform::Shell& shell, const ResponderTimings& timings) {
  auto listener = std::make_shared<Listener>();
  auto& acceptor = listener->acceptor;
  std::error_code error;
  // Each step runs only if the previous one succeeded; port 0 on the loopback address lets the
  // system choose a free port reachable only from this machine.
  acceptor.open(tcp::v4(), error);
  if (!error) acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0), error);
  if (!error) acceptor.listen(kBacklog, error);
  if (error) return fail(fmt::format("Loopback listener başlatılamadı: {}", os_error_text(error)));
  // Reads back the port the system actually chose.
  const tcp::endpoint bound = acceptor.local_endpoint(error);
  if (error) return fail(fmt::format("Port okunamadı: {}", os_error_text(error)));
  acceptor.non_blocking(true, error);
  if (error) return fail(fmt::format("Listener yapılandırılamadı: {}", os_error_text(error)));

  // The thread holds a copy of listener, keeping the acceptor alive after this function returns;
  // shell is captured by reference, so it must outlive the responder thread.
  if (!shell.spawn_thread([&shell, listener, timings] { serve_auth_callback(shell, listener, timings); }))
    return fail("Loopback listener başlatılamadı: the responder thread could not be started");
  return bound.port();
}

}  // namespace orv::auth_server
