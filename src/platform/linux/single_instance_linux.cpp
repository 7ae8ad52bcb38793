// Single instance over an abstract Unix socket ("\0" + identifier + "-sim-" +
// uid). Abstract names are shared by every user of the machine, hence the uid
// in the name; they are not owned by a user either, so both sides also check
// the peer's uid (SO_PEERCRED) and talk only to a process of the same user.
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "platform/shell.hpp"
#include "platform/single_instance.hpp"

namespace orv::platform {

namespace {

// A hand-over is a folder and a command line; anything longer is not ours.
constexpr size_t kMaxMessageBytes = 1 << 20;

std::string os_error_text(int code) { return fmt::format("{} (os error {})", std::strerror(code), code); }

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct SocketAddress {
  sockaddr_un address{};
  socklen_t length = 0;
};

Result<SocketAddress> abstract_address(const std::string& name) {
  SocketAddress result;
  result.address.sun_family = AF_UNIX;
  if (name.size() + 1 > sizeof(result.address.sun_path)) return fail("single-instance name too long: " + name);
  result.address.sun_path[0] = '\0';
  std::memcpy(result.address.sun_path + 1, name.data(), name.size());
  result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return result;
}

bool peer_is_same_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == ::getuid();
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Up to the first NUL or the end of the stream, all of it before `until`.
std::optional<std::string> read_message(int fd, std::chrono::steady_clock::time_point until) {
  std::string message;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd readable{fd, POLLIN, 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    ssize_t got = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return message;
    message.append(buffer, static_cast<size_t>(got));
    if (message.find('\0') != std::string::npos) return message;
    if (message.size() > kMaxMessageBytes) return std::nullopt;
  }
}

class SocketListener : public SingleInstanceListener {
 public:
  SocketListener(Shell& shell, Fd socket, SecondLaunchHandler handler, std::chrono::milliseconds read_limit)
      : shell_(shell), socket_(std::move(socket)), handler_(std::move(handler)), read_limit_(read_limit) {
    thread_ = std::thread([this] { accept_loop(); });
  }
  ~SocketListener() override {
    // Wakes the blocked accept; the loop then ends.
    stopping_ = true;
    ::shutdown(socket_.get(), SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      Fd connection(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection) {
        if (stopping_) return;
        if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE || errno == ENOBUFS ||
            errno == ENOMEM)
          continue;
        return;
      }
      serve(connection.get());
    }
  }

  void serve(int fd) {
    if (!peer_is_same_user(fd)) return;
    // A peer that never finishes its message must not hold up the next launch.
    auto message = read_message(fd, std::chrono::steady_clock::now() + read_limit_);
    if (!message) return;
    auto launch = decode_second_launch(*message);
    Shell& shell = shell_;
    shell_.run_on_ui_thread([&shell, handler = handler_, launch = std::move(launch)] {
      handler(shell, launch.arguments, launch.working_folder);
    });
  }

  Shell& shell_;
  Fd socket_;
  SecondLaunchHandler handler_;
  std::chrono::milliseconds read_limit_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace

Result<SingleInstance> acquire_single_instance(Shell& shell, const std::string& identifier,
                                               const std::vector<std::string>& arguments,
                                               SecondLaunchHandler handler,
                                               std::chrono::milliseconds read_limit) {
  auto address = abstract_address(user_single_instance_name(identifier, ::getuid()));
  if (!address) return fail(address.error());
  const auto* socket_address = reinterpret_cast<const sockaddr*>(&address->address);

  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return fail("single instance: " + os_error_text(errno));
  if (::bind(listener.get(), socket_address, address->length) == 0) {
    if (::listen(listener.get(), 16) != 0) return fail("single instance: " + os_error_text(errno));
    SingleInstance instance;
    instance.role = InstanceRole::Primary;
    instance.listener = std::make_unique<SocketListener>(shell, std::move(listener), std::move(handler), read_limit);
    return instance;
  }
  if (errno != EADDRINUSE) return fail("single instance: " + os_error_text(errno));

  // Another process holds the name: hand over to it when it is ours and listening.
  Fd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connection) return fail("single instance: " + os_error_text(errno));
  if (::connect(connection.get(), socket_address, address->length) != 0) return SingleInstance{};
  if (!peer_is_same_user(connection.get())) return SingleInstance{};
  const std::string message = encode_second_launch({working_folder_text(), arguments});
  if (!write_all(connection.get(), message)) return SingleInstance{};
  return SingleInstance{InstanceRole::HandedOver, nullptr};
}

}  // namespace orv::platform
