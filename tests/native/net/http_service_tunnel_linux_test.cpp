// The pages' HTTP service to an HTTPS origin through a proxy that tunnels
// (CONNECT), as a company proxy carries every HTTPS request.
#include <httplib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sodium.h>

#include "session/test_tls.hpp"
#include "base/ascii.hpp"
#include "net/http_service.hpp"
#include "platform/fake/fake_shell.hpp"

namespace {

using namespace std::chrono_literals;
using orv::Json;
using namespace orv::platform;

// Takes one connection at a time: reads a CONNECT head, answers it, and
// relays bytes both ways until either side closes. Every wait is bounded by
// short polls that also watch for the end of the test.
class TunnellingProxy {
 public:
  TunnellingProxy() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~TunnellingProxy() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }
  int port() const { return port_; }
  std::vector<std::string> targets() {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  bool readable(int fd) {
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, 50) > 0;
  }

  void serve() {
    while (!stopping_) {
      if (!readable(listener_)) continue;
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      tunnel(client);
      ::close(client);
    }
  }

  void tunnel(int client) {
    std::string head;
    char buffer[16384];
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
      if (stopping_ || std::chrono::steady_clock::now() > deadline) return;
      if (!readable(client)) continue;
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      head.append(buffer, size_t(got));
    }
    const std::string request_line = head.substr(0, head.find("\r\n"));
    {
      std::lock_guard lock(mutex_);
      targets_.push_back(request_line);
    }
    const auto colon = request_line.rfind(':');
    if (!request_line.starts_with("CONNECT 127.0.0.1:") || colon == std::string::npos) return;
    const int upstream_port = std::atoi(request_line.c_str() + colon + 1);
    const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(upstream_port));
    if (upstream < 0 || ::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (upstream >= 0) ::close(upstream);
      return;
    }
    const std::string established = "HTTP/1.1 200 Connection established\r\nVia: 1.1 corp-proxy\r\n\r\n";
    ::send(client, established.data(), established.size(), MSG_NOSIGNAL);
    while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
      pollfd both[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
      if (::poll(both, 2, 50) <= 0) continue;
      bool open = true;
      for (int i = 0; i < 2 && open; ++i) {
        if (!(both[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t got = ::recv(both[i].fd, buffer, sizeof buffer, 0);
        open = got > 0 && ::send(both[1 - i].fd, buffer, size_t(got), MSG_NOSIGNAL) == got;
      }
      if (!open) break;
    }
    ::close(upstream);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> targets_;
};

std::string chunk_bytes(const std::string& text) {
  std::string bytes(text.size(), '\0');
  size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return "(not base64)";
  bytes.resize(length);
  return bytes;
}

// The head the page gets for a GET, and the body it reads.
struct PageView {
  std::optional<Json> head;
  std::string body;
  std::string failure;
};

PageView fetch_through_tunnel(const std::string& url, HttpServiceOptions options) {
  FakeShell shell;
  PageView seen;
  ServiceRouter router;
  register_http_service(router, std::move(options));
  auto call = [&](const char* key, Json args) -> std::optional<Json> {
    auto answered = std::make_shared<std::promise<std::pair<bool, Json>>>();
    auto future = answered->get_future();
    ServiceCall service_call{key, std::move(args), "main",
                             Responder([answered](bool ok, const Json& value) { answered->set_value({ok, value}); })};
    (*router.find(key))(shell, service_call);
    if (future.wait_for(15s) != std::future_status::ready) {
      seen.failure = std::string(key) + ": no answer";
      return std::nullopt;
    }
    auto [ok, value] = future.get();
    if (!ok) {
      seen.failure = std::string(key) + ": " + value.dump();
      return std::nullopt;
    }
    return value;
  };
  const auto rid = call("http|fetch", Json{{"method", "GET"}, {"url", url}, {"headers", Json::array()}, {"body", nullptr}});
  if (!rid) return seen;
  seen.head = call("http|fetch_send", Json{{"rid", *rid}});
  if (!seen.head) return seen;
  for (;;) {
    const auto read = call("http|fetch_read_body", Json{{"rid", *rid}});
    if (!read) return seen;
    seen.body += chunk_bytes((*read)["chunk"].get<std::string>());
    if ((*read)["done"].get<bool>()) return seen;
  }
}

std::string head_header(const Json& head, const std::string& name) {
  for (const auto& pair : head["headers"])
    if (orv::lower_ascii(pair[0].get<std::string>()) == name) return pair[1].get<std::string>();
  return "";
}

// The tunnel's own "200 Connection established" is the proxy's, not the
// origin's: the page gets the origin's status, headers and body.
TEST(HttpServiceTunnel, ThePageGetsTheOriginsAnswerNotTheTunnels) {
  orv::testing_support::TestCertificate certificate;
  httplib::SSLServer origin(certificate.certificate.c_str(), certificate.key.c_str());
  origin.Get("/api/app/status", [](const httplib::Request&, httplib::Response& response) {
    response.status = 201;
    response.set_header("X-Origin", "yes");
    response.set_content("from the origin", "text/plain");
  });
  const int origin_port = origin.bind_to_any_port("127.0.0.1");
  ASSERT_GT(origin_port, 0);
  std::thread serving([&] { origin.listen_after_bind(); });
  TunnellingProxy proxy;

  const std::string base = "https://127.0.0.1:" + std::to_string(origin_port);
  HttpServiceOptions options;
  options.scope = {base + "/*"};
  options.connect_timeout_seconds = 10;
  options.total_limit = 10s;
  options.ca_file = certificate.certificate;
  const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
  options.network_settings = [proxy_url](std::string_view, std::string_view, std::string_view) {
    NetworkSettings settings;
    settings.proxy = proxy_url;
    return settings;
  };
  const PageView seen = proxy.port() > 0 ? fetch_through_tunnel(base + "/api/app/status", options) : PageView{};
  const auto targets = proxy.targets();

  origin.stop();
  serving.join();
  ASSERT_GT(proxy.port(), 0);
  ASSERT_TRUE(seen.head.has_value()) << seen.failure;
  EXPECT_EQ((*seen.head)["status"], 201);
  EXPECT_EQ(head_header(*seen.head, "x-origin"), "yes");
  EXPECT_EQ(head_header(*seen.head, "via"), "") << "the tunnel's head reached the page";
  EXPECT_EQ(seen.body, "from the origin");
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0], "CONNECT 127.0.0.1:" + std::to_string(origin_port) + " HTTP/1.1");
}

}  // namespace
