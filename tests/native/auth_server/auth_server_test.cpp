#include <gtest/gtest.h>

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "auth_server/auth_listener.hpp"
#include "app/dispatcher.hpp"
#include "platform/fake/fake_shell.hpp"

namespace {

using namespace std::chrono_literals;
using asio::ip::tcp;
using orv::Json;
using orv::auth_server::ResponderTimings;

// A test client: one connection, bounded waits.
class Client {
 public:
  explicit Client(uint16_t port) : socket_(io_) {
    socket_.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  }
  void send(const std::string& bytes) { asio::write(socket_, asio::buffer(bytes)); }
  void finish_sending() { socket_.shutdown(tcp::socket::shutdown_send); }
  // Everything until the peer closes, or nullopt when it does not within `limit`.
  std::optional<std::string> read_all(std::chrono::milliseconds limit = 10s) {
    std::string received;
    std::array<char, 4096> chunk;
    bool done = false;
    std::function<void()> next = [&] {
      socket_.async_read_some(asio::buffer(chunk), [&](const std::error_code& error, size_t count) {
        received.append(chunk.data(), count);
        if (error) {
          done = true;
          return;
        }
        next();
      });
    };
    next();
    io_.run_for(limit);
    if (!done) {
      socket_.close();
      io_.restart();
      io_.run();
      return std::nullopt;
    }
    return received;
  }

 private:
  asio::io_context io_;
  tcp::socket socket_;
};

std::string get(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

std::string status_line(const std::string& response) { return response.substr(0, response.find("\r\n")); }

class ResponderTest : public ::testing::Test {
 protected:
  ResponderTest() { main = shell.add_window("main"); }
  // The responder threads use the shell: they end (by callback or deadline)
  // before it goes.
  ~ResponderTest() override { finish(); }

  uint16_t start(ResponderTimings timings = fast()) { return start_on(shell, timings); }
  uint16_t start_on(orv::platform::FakeShell& target, ResponderTimings timings) {
    auto port = orv::auth_server::start_auth_listener(target, timings);
    EXPECT_TRUE(port) << (port ? "" : port.error());
    EXPECT_EQ(target.spawned_thread_count(), 1u);
    run_responder(target);
    return port.value_or(0);
  }
  // Each responder body on a thread of its own that the test can join.
  void run_responder(orv::platform::FakeShell& target) {
    runners.emplace_back([&target] { target.run_spawned_threads(/*detached=*/false); });
    while (target.spawned_thread_count() != 0) std::this_thread::sleep_for(1ms);
  }
  void finish() {
    for (auto& runner : runners)
      if (runner.joinable()) runner.join();
  }
  static ResponderTimings fast() { return {30s, 2s}; }

  std::string exchange(uint16_t port, const std::string& request) {
    Client client(port);
    client.send(request);
    return client.read_all().value_or("<no close>");
  }

  Json delivered(uint16_t port, const std::string& target) {
    const std::string response = exchange(port, get(target));
    EXPECT_EQ(status_line(response), "HTTP/1.1 200 OK") << target;
    finish();
    auto emits = shell.emits_named("auth-callback");
    return emits.size() == 1 ? emits[0].payload : Json("none");
  }
  static bool refuses_connections(uint16_t port) {
    asio::io_context io;
    tcp::socket socket(io);
    std::error_code error;
    socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), error);
    return error == asio::error::connection_refused;
  }

  orv::platform::FakeShell shell;
  std::shared_ptr<orv::platform::FakeWindow> main;
  std::vector<std::thread> runners;
};

TEST_F(ResponderTest, CallbackIsAnsweredDeliveredAndTheMainWindowComesForward) {
  const uint16_t port = start();
  ASSERT_NE(port, 0);
  const std::string response = exchange(port, get("/auth/callback?code=abc&state=xyz"));
  const std::string& page = orv::auth_server::success_page();
  EXPECT_EQ(response, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                          std::to_string(page.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" +
                          page);
  finish();
  auto emits = shell.emits_named("auth-callback");
  ASSERT_EQ(emits.size(), 1u);
  EXPECT_EQ(emits[0].payload.dump(), R"({"code":"abc","state":"xyz"})");
  EXPECT_EQ(main->operations(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  EXPECT_TRUE(shell.emits_named("auth-flow-failed").empty());
  EXPECT_TRUE(refuses_connections(port));
}

TEST_F(ResponderTest, SuccessPageIsTheTurkishPageAndItsLengthIsInBytes) {
  const std::string& page = orv::auth_server::success_page();
  EXPECT_NE(page.find("<html lang=\"tr\">"), std::string::npos);
  EXPECT_NE(page.find("<title>Giriş Başarılı</title>"), std::string::npos);
  EXPECT_NE(page.find("<div class=\"check\">✓</div>"), std::string::npos);
  EXPECT_NE(page.find("<h1>Giriş başarılı</h1>"), std::string::npos);
  EXPECT_NE(page.find("<p>Orvesta uygulamasına yönlendirildiniz. Bu sekmeyi kapatabilirsiniz.</p>"),
            std::string::npos);
  const std::string response = orv::auth_server::http_response(200, "text/html; charset=utf-8", page);
  const std::string header = "Content-Length: " + std::to_string(page.size()) + "\r\n";
  EXPECT_NE(response.find(header), std::string::npos);
  EXPECT_GT(page.size(), std::u8string_view(u8"✓ış").size());  // bytes, not characters
  EXPECT_EQ(response.substr(response.find("\r\n\r\n") + 4), page);
}

TEST_F(ResponderTest, RequestsThatAreNotACallbackGetAnAnswerAndTheWaitGoesOn) {
  const uint16_t port = start();
  struct Case {
    std::string request;
    std::string status;
  };
  const std::vector<Case> cases = {
      {get("/auth/callback?state=xyz"), "HTTP/1.1 404 Not Found"},
      {get("/auth/callback?code=&state=xyz"), "HTTP/1.1 404 Not Found"},
      {get("/Auth/callback?code=c"), "HTTP/1.1 404 Not Found"},
      {get("/auth/callback/?code=c"), "HTTP/1.1 404 Not Found"},
      {get("/?code=c"), "HTTP/1.1 404 Not Found"},
      {"GET\r\n\r\n", "HTTP/1.1 404 Not Found"},
      {get("//[::1/auth/callback?code=c"), "HTTP/1.1 404 Not Found"},
      {"get /auth/callback?code=c HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
      {"POST /auth/callback?code=c HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
  };
  for (const auto& c : cases) {
    const std::string response = exchange(port, c.request);
    EXPECT_EQ(status_line(response), c.status) << c.request;
    const bool not_found = c.status.ends_with("Not Found");
    EXPECT_EQ(response.substr(response.find("\r\n\r\n") + 4), not_found ? "Not Found" : "Method Not Allowed");
    EXPECT_NE(response.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
  }
  // A client that closes without sending anything has an empty method: 405.
  {
    Client client(port);
    client.finish_sending();
    EXPECT_EQ(status_line(client.read_all().value_or("")), "HTTP/1.1 405 Method Not Allowed");
  }
  EXPECT_TRUE(shell.emits().empty());
  EXPECT_TRUE(main->operations().empty());
  EXPECT_EQ(delivered(port, "/auth/callback?code=late").dump(), R"({"code":"late","state":null})");
}

struct QueryCase {
  const char* name;
  std::string target;
  std::string payload;
};

class CallbackQuery : public ResponderTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(CallbackQuery, IsDecodedAsFormData) {
  const uint16_t port = start();
  EXPECT_EQ(delivered(port, GetParam().target).dump(), GetParam().payload);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallbackQuery,
    ::testing::Values(QueryCase{"emptyCodeThenCode", "/auth/callback?code=&code=z", R"({"code":"z","state":null})"},
                      QueryCase{"plusAndPercent", "/auth/callback?code=a+b%21", R"({"code":"a b!","state":null})"},
                      QueryCase{"codeAlone", "/auth/callback?code=c", R"({"code":"c","state":null})"},
                      QueryCase{"dotSegment", "/auth/./callback?code=c", R"({"code":"c","state":null})"},
                      QueryCase{"emptyStateIsNull", "/auth/callback?code=c&state=", R"({"code":"c","state":null})"},
                      QueryCase{"laterPairWins", "/auth/callback?state=s1&code=1&&code=2&state=s2",
                                R"({"code":"2","state":"s2"})"},
                      QueryCase{"fragmentIgnored", "/auth/callback?code=c&state=s#code=x",
                                R"({"code":"c","state":"s"})"},
                      QueryCase{"invalidUtf8Replaced", "/auth/callback?code=%FFx", "{\"code\":\"\xEF\xBF\xBDx\",\"state\":null}"},
                      QueryCase{"otherNamesIgnored", "/auth/callback?x=1&code=c&codes=2", R"({"code":"c","state":null})"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(ResponderTest, SilentClientIsDroppedAfterTheTimeOut) {
  const uint16_t port = start({30s, 200ms});
  Client silent(port);
  std::this_thread::sleep_for(20ms);  // let the responder take the silent one first
  Client next(port);
  next.send(get("/auth/callback?code=c"));
  EXPECT_EQ(silent.read_all(), std::optional<std::string>(""));  // closed without an answer
  EXPECT_EQ(status_line(next.read_all().value_or("")), "HTTP/1.1 200 OK");
  finish();
  EXPECT_EQ(shell.emits_named("auth-callback").size(), 1u);
}

// Sends a whole callback request one byte at a time, each byte well inside
// the time a single read may take, until the responder closes.
void trickle(Client& client, std::chrono::milliseconds gap, std::optional<std::string>& answer) {
  try {
    for (char byte : get("/auth/callback?code=slow")) {
      client.send(std::string(1, byte));
      std::this_thread::sleep_for(gap);
    }
  } catch (const std::exception&) {
    // Closed by the responder mid-request.
  }
  answer = client.read_all();
}

TEST_F(ResponderTest, ATricklingClientIsDroppedWhenItsWholeRequestTakesTooLong) {
  // About 45 bytes 40 ms apart: every read finishes fast, the request does not.
  const uint16_t port = start({30s, 300ms});
  std::optional<std::string> slow_answer;
  Client slow_client(port);  // connected first, so it is taken first
  std::thread slow([&] { trickle(slow_client, 40ms, slow_answer); });
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(status_line(exchange(port, get("/auth/callback?code=fast"))), "HTTP/1.1 200 OK");
  slow.join();
  finish();
  EXPECT_EQ(slow_answer, std::optional<std::string>(""));  // closed without an answer
  auto delivered_codes = shell.emits_named("auth-callback");
  ASSERT_EQ(delivered_codes.size(), 1u);
  EXPECT_EQ(delivered_codes[0].payload["code"], Json("fast"));
}

// Hundreds of local clients that send their requests a byte at a time (more
// than the responder serves at once): the browser's callback is answered all
// the same, while each of them is still within its 5 s.
TEST_F(ResponderTest, TheCallbackIsAnsweredWhileHundredsOfClientsTrickle) {
  const uint16_t port = start({60s, 5s});
  const size_t crowd = 300;
  asio::io_context io;
  std::vector<std::unique_ptr<tcp::socket>> tricklers;
  for (size_t i = 0; i < crowd; ++i) {
    auto socket = std::make_unique<tcp::socket>(io);
    std::optional<std::error_code> connected;
    socket->async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port),
                          [&](const std::error_code& error) { connected = error; });
    io.restart();
    io.run_for(10s);  // a full accept queue: the responder has stopped taking connections
    if (!connected || *connected) break;
    tricklers.push_back(std::move(socket));
  }
  EXPECT_EQ(tricklers.size(), crowd) << "the responder stopped taking connections";
  std::atomic<bool> stop{false};
  std::jthread trickle([&] {
    const std::string request = get("/auth/callback?code=slow");
    for (size_t sent = 0; !stop && sent < request.size(); ++sent) {
      for (auto& socket : tricklers) {
        std::error_code ignored;  // the responder may have ended this one
        asio::write(*socket, asio::buffer(&request[sent], 1), ignored);
      }
      std::this_thread::sleep_for(100ms);  // the pace of a slow client
    }
  });
  std::string answer;
  try {
    answer = exchange(port, get("/auth/callback?code=real"));
  } catch (const std::exception& error) {
    answer = std::string("<no connection: ") + error.what() + ">";
  }
  stop = true;
  trickle.join();
  tricklers.clear();
  finish();
  EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
  auto delivered_codes = shell.emits_named("auth-callback");
  ASSERT_EQ(delivered_codes.size(), 1u);
  EXPECT_EQ(delivered_codes[0].payload["code"], Json("real"));
}

TEST_F(ResponderTest, TheDeadlineEndsAConnectionInProgress) {
  // Each read may take 5 s, so only the 200 ms deadline can end this one.
  const uint16_t port = start({200ms, 5s});
  std::optional<std::string> slow_answer;
  Client slow_client(port);
  trickle(slow_client, 40ms, slow_answer);
  finish();
  EXPECT_EQ(slow_answer, std::optional<std::string>(""));
  EXPECT_TRUE(shell.emits_named("auth-callback").empty());
  EXPECT_EQ(shell.emits_named("auth-flow-failed").size(), 1u);
  EXPECT_TRUE(main->operations().empty());
}

TEST_F(ResponderTest, OversizedOrMalformedRequestsAreDroppedWithoutAnAnswer) {
  const uint16_t port = start();
  const std::string long_target = "/auth/callback?code=" + std::string(orv::auth_server::kMaxRequestLineBytes, 'c');
  std::string many_headers;
  while (many_headers.size() <= orv::auth_server::kMaxHeaderBlockBytes) many_headers += "X-Filler: " + std::string(100, 'f') + "\r\n";
  const std::vector<std::string> requests = {
      "GET " + long_target + " HTTP/1.1\r\n\r\n",
      std::string(orv::auth_server::kMaxRequestLineBytes + 1, 'G'),  // no line feed at all
      "GET /auth/callback?code=c HTTP/1.1\r\n" + many_headers + "\r\n",
      "GET /auth/callback?code=\xFF HTTP/1.1\r\n\r\n",
      "GET /auth/callback?code=c HTTP/1.1\r\nX-Bad: \xC3\x28\r\n\r\n",
  };
  for (const auto& request : requests) {
    Client client(port);
    try {
      client.send(request);
    } catch (const std::exception&) {
      // The responder may close while a long request is still being sent.
    }
    EXPECT_EQ(client.read_all().value_or("<no close>"), "") << request.substr(0, 40);
  }
  EXPECT_TRUE(shell.emits().empty());
  // Lines just inside the bounds are still served.
  const std::string fitting = "/auth/callback?code=" + std::string(orv::auth_server::kMaxRequestLineBytes - 40, 'c');
  Json payload = delivered(port, fitting);
  EXPECT_EQ(payload["code"].get<std::string>().size(), orv::auth_server::kMaxRequestLineBytes - 40);
}

TEST_F(ResponderTest, NoCallbackBeforeTheDeadlineFailsTheFlowOnce) {
  const uint16_t port = start({150ms, 2s});
  // A rejected request does not end the wait, and does not extend it either.
  EXPECT_EQ(status_line(exchange(port, get("/nope"))), "HTTP/1.1 404 Not Found");
  finish();
  EXPECT_EQ(shell.emits_named("auth-flow-failed").size(), 1u);
  EXPECT_TRUE(shell.emits_named("auth-flow-failed")[0].payload.is_null());
  EXPECT_TRUE(shell.emits_named("auth-callback").empty());
  EXPECT_TRUE(main->operations().empty());
  EXPECT_TRUE(refuses_connections(port));
}

TEST_F(ResponderTest, TwoRespondersRunSideBySide) {
  const uint16_t first = start();
  const uint16_t second = start();
  EXPECT_NE(first, second);
  EXPECT_EQ(status_line(exchange(second, get("/auth/callback?code=two"))), "HTTP/1.1 200 OK");
  EXPECT_EQ(status_line(exchange(first, get("/auth/callback?code=one"))), "HTTP/1.1 200 OK");
  finish();
  EXPECT_EQ(shell.emits_named("auth-callback").size(), 2u);
}

TEST_F(ResponderTest, MissingMainWindowIsNotAnError) {
  orv::platform::FakeShell bare;
  const uint16_t port = start_on(bare, fast());
  EXPECT_EQ(status_line(exchange(port, get("/auth/callback?code=c"))), "HTTP/1.1 200 OK");
  finish();
  EXPECT_EQ(bare.emits_named("auth-callback").size(), 1u);
  EXPECT_TRUE(refuses_connections(port));
}

TEST_F(ResponderTest, CommandAnswersThePortOrTheThreadFailure) {
  Json answer;
  orv::platform::InvokeRequest request{"start_auth_listener", Json::object(), "main",
                                       orv::platform::Responder([&](bool ok, const Json& value) {
                                         EXPECT_TRUE(ok);
                                         answer = value;
                                       })};
  ASSERT_TRUE(orv::invoke_handler(shell, request));
  ASSERT_TRUE(answer.is_number_unsigned()) << answer.dump();
  ASSERT_GE(answer.get<int>(), 1);
  ASSERT_LE(answer.get<int>(), 65535);
  EXPECT_EQ(shell.spawned_thread_count(), 1u);
  run_responder(shell);  // the default 300 s responder
  // Hand it a callback so the thread ends within the test.
  EXPECT_EQ(delivered(static_cast<uint16_t>(answer.get<int>()), "/auth/callback?code=c").dump(),
            R"({"code":"c","state":null})");

  orv::platform::FakeShell no_threads;
  no_threads.set_thread_spawn_fails(true);
  auto port = orv::auth_server::start_auth_listener(no_threads, fast());
  ASSERT_FALSE(port);
  EXPECT_TRUE(port.error().starts_with("Loopback listener başlatılamadı: "));
}

TEST(CallbackTarget, ParsesOnlyTheCallbackPath) {
  EXPECT_FALSE(orv::auth_server::parse_callback_target(""));
  EXPECT_FALSE(orv::auth_server::parse_callback_target("/auth/callback"));
  EXPECT_FALSE(orv::auth_server::parse_callback_target("/auth/callback?state=s"));
  EXPECT_FALSE(orv::auth_server::parse_callback_target("/auth/callback%3Fcode=c"));
  auto payload = orv::auth_server::parse_callback_target("/auth/../auth/callback?code=%E2%9C%93");
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->code, "✓");
  EXPECT_EQ(orv::auth_server::http_response(404, "text/plain; charset=utf-8", "Not Found"),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 9\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\n\r\nNot Found");
}

}  // namespace
