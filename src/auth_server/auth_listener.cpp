#include "lib/utf8.hpp"
#include "auth_server/auth_listener.hpp"

#include <asio.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <thread>

#include "lib/url.hpp"
#include "session/session_events.hpp"

namespace orv::auth_server {

namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr const char* kCallbackPath = "/auth/callback";
constexpr const char* kTextPlain = "text/plain; charset=utf-8";
constexpr const char* kTextHtml = "text/html; charset=utf-8";
constexpr int kBacklog = 128;
constexpr size_t kReadBufferBytes = 8192;

// "Address already in use (os error 98)"
std::string os_error_text(const std::error_code& error) {
  std::string message = error.message();
  while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) message.pop_back();
  return fmt::format("{} (os error {})", message, error.value());
}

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
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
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
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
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

void append_utf8(std::string& out, char32_t cp) { utf8::append(out, cp); }

// The first two words of the request line: method and target.
std::pair<std::string, std::string> method_and_target(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (char32_t c : code_points(line)) {
    if (is_unicode_space(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
      if (words.size() == 2) break;
    } else {
      append_utf8(word, c);
    }
  }
  if (!word.empty() && words.size() < 2) words.push_back(std::move(word));
  words.resize(2);
  return {words[0], words[1]};
}

// One accepted connection, read and written until one point in time for the
// whole exchange, so a peer that trickles its request byte by byte cannot hold
// the one-at-a-time responder. The waits run the responder's own io_context
// until then and cancel the operation when it has not finished.
class Connection {
 public:
  Connection(asio::io_context& io, tcp::socket& socket, Clock::time_point until)
      : io_(io), socket_(socket), until_(until) {}

  enum class LineStatus { Ok, Failed };

  // Bytes up to and including the first line feed, or to the end of the
  // stream; Failed on a read error, a time-out, invalid UTF-8 or more than
  // `limit` bytes without a line feed.
  LineStatus read_line(size_t limit, std::string& line) {
    line.clear();
    for (;;) {
      const size_t newline = pending_.find('\n');
      if (newline != std::string::npos) {
        if (newline + 1 > limit) return LineStatus::Failed;
        line.assign(pending_, 0, newline + 1);
        pending_.erase(0, newline + 1);
        return is_valid_utf8(line) ? LineStatus::Ok : LineStatus::Failed;
      }
      if (pending_.size() >= limit) return LineStatus::Failed;
      std::array<char, kReadBufferBytes> chunk;
      auto got = read_some(chunk);
      if (!got) return LineStatus::Failed;
      if (*got == 0) {  // end of stream: what was read is the line
        line = std::move(pending_);
        pending_.clear();
        return is_valid_utf8(line) ? LineStatus::Ok : LineStatus::Failed;
      }
      pending_.append(chunk.data(), *got);
    }
  }

  bool write_all(std::string_view data) {
    std::optional<std::error_code> result;
    asio::async_write(socket_, asio::buffer(data.data(), data.size()),
                      [&](const std::error_code& error, size_t) { result = error; });
    if (!wait(result)) return false;
    return !*result;
  }

 private:
  // 0 at the end of the stream; none on an error or a time-out.
  std::optional<size_t> read_some(std::array<char, kReadBufferBytes>& chunk) {
    std::optional<std::error_code> result;
    size_t got = 0;
    socket_.async_read_some(asio::buffer(chunk), [&](const std::error_code& error, size_t count) {
      result = error;
      got = count;
    });
    if (!wait(result)) return std::nullopt;
    if (*result == asio::error::eof) return 0;
    if (*result) return std::nullopt;
    return got;
  }

  bool wait(std::optional<std::error_code>& result) {
    io_.restart();
    if (Clock::now() < until_) io_.run_until(until_);
    if (result) return true;
    std::error_code ignored;
    socket_.cancel(ignored);
    io_.restart();
    io_.run();  // lets the cancelled handler finish
    return false;
  }

  asio::io_context& io_;
  tcp::socket& socket_;
  Clock::time_point until_;
  std::string pending_;
};

// Answers one connection; the payload when a callback was delivered, i.e.
// its whole 200 response was written.
std::optional<AuthCallbackPayload> handle_callback_connection(asio::io_context& io, tcp::socket& socket,
                                                               Clock::time_point until) {
  std::error_code error;
  socket.non_blocking(false, error);
  if (error) return std::nullopt;
  Connection connection(io, socket, until);

  std::string request_line;
  if (connection.read_line(kMaxRequestLineBytes, request_line) != Connection::LineStatus::Ok) return std::nullopt;
  auto [method, target] = method_and_target(request_line);

  size_t header_bytes = 0;
  for (;;) {
    std::string header;
    if (connection.read_line(kMaxHeaderBlockBytes - header_bytes, header) != Connection::LineStatus::Ok)
      return std::nullopt;
    header_bytes += header.size();
    if (header.empty() || header == "\n" || header == "\r\n") break;
  }

  if (method != "GET") {
    (void)connection.write_all(http_response(405, kTextPlain, "Method Not Allowed"));
    return std::nullopt;
  }
  auto payload = parse_callback_target(target);
  if (!payload) {
    (void)connection.write_all(http_response(404, kTextPlain, "Not Found"));
    return std::nullopt;
  }
  if (!connection.write_all(http_response(200, kTextHtml, success_page()))) return std::nullopt;
  return payload;
}

struct Listener {
  asio::io_context io;
  tcp::acceptor acceptor{io};
};

void bring_main_forward(platform::Shell& shell) {
  auto window = shell.window("main");
  if (!window) return;
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_focus();
}

void serve_auth_callback(platform::Shell& shell, std::shared_ptr<Listener> listener, ResponderTimings timings) {
  const auto deadline = Clock::now() + timings.deadline;
  for (;;) {
    tcp::socket socket(listener->io);
    std::error_code error;
    listener->acceptor.accept(socket, error);
    if (error == asio::error::would_block || error == asio::error::try_again || error == asio::error::interrupted) {
      if (Clock::now() >= deadline) break;
      std::this_thread::sleep_for(timings.poll);
      continue;
    }
    if (error) break;
    // The responder's deadline also ends a connection in progress.
    const auto until = std::min(Clock::now() + timings.io_timeout, deadline);
    if (auto payload = handle_callback_connection(listener->io, socket, until)) {
      std::error_code ignored;
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      socket.close(ignored);
      listener->acceptor.close(ignored);
      shell.emit("auth-callback", auth_callback_json(*payload));
      bring_main_forward(shell);
      return;
    }
    // A stream of connections must not keep the responder past its deadline.
    if (Clock::now() >= deadline) break;
  }
  std::error_code ignored;
  listener->acceptor.close(ignored);
  session::emit_unit_event(shell, "auth-flow-failed");
}

}  // namespace

Json auth_callback_json(const AuthCallbackPayload& payload) {
  Json json = Json::object();
  json["code"] = payload.code;
  json["state"] = payload.state ? Json(*payload.state) : Json(nullptr);
  return json;
}

std::optional<AuthCallbackPayload> parse_callback_target(std::string_view target) {
  const std::string absolute = "http://127.0.0.1" + std::string(target);
  auto parsed = url::parse(absolute);
  if (!parsed || parsed->pathname() != kCallbackPath) return std::nullopt;
  std::optional<std::string> code, state;
  if (parsed->query) {
    for (auto& [name, value] : url::parse_form_urlencoded(*parsed->query)) {
      if (value.empty()) continue;
      if (name == "code") code = std::move(value);
      else if (name == "state") state = std::move(value);
    }
  }
  if (!code) return std::nullopt;
  return AuthCallbackPayload{std::move(*code), std::move(state)};
}

std::string http_response(int status, std::string_view content_type, std::string_view body) {
  return fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nCache-Control: no-store\r\nConnection: "
      "close\r\n\r\n{}",
      status, reason_phrase(status), content_type, body.size(), body);
}

const std::string& success_page() {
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
  acceptor.open(tcp::v4(), error);
  if (!error) acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0), error);
  if (!error) acceptor.listen(kBacklog, error);
  if (error) return fail(fmt::format("Loopback listener başlatılamadı: {}", os_error_text(error)));
  const tcp::endpoint bound = acceptor.local_endpoint(error);
  if (error) return fail(fmt::format("Port okunamadı: {}", os_error_text(error)));
  acceptor.non_blocking(true, error);
  if (error) return fail(fmt::format("Listener yapılandırılamadı: {}", os_error_text(error)));

  if (!shell.spawn_thread([&shell, listener, timings] { serve_auth_callback(shell, listener, timings); }))
    return fail("Loopback listener başlatılamadı: the responder thread could not be started");
  return bound.port();
}

}  // namespace orv::auth_server
