// Single instance over an abstract Unix socket named from the identifier, the
// user id and the desktop session (see single_instance_linux.hpp). Abstract
// names are shared by every user of the machine and owned by none, so both
// sides check the peer's uid (SO_PEERCRED) and talk only to a process of the
// same user; a second launch gives the whole hand-over a time limit, so a
// name held by someone else (or an instance that does not answer) cannot stop
// it from starting. Where the session's runtime folder is the user's alone,
// the instance also listens on a path socket in it, which launches try first:
// a name squatted by another user then still leads to the one instance.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "platform/linux/single_instance_linux.hpp"
#include "shell/shell.hpp"
#include "platform/single_instance.hpp"

namespace orv::platform {

namespace {

using Clock = std::chrono::steady_clock;

// A hand-over is a folder and a command line; anything longer is not ours.
constexpr size_t kMaxMessageBytes = 1 << 20;
// Hand-overs being received at once; a new one beyond this drops the oldest,
// so a crowd of slow peers cannot keep a real launch out.
constexpr size_t kMaxPendingHandOvers = 128;
// Room for a burst of launches while the listener thread is busy.
constexpr int kListenBacklog = 128;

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

// A path socket's address; none when the path does not fit.
std::optional<SocketAddress> path_address(const std::string& path) {
  SocketAddress result;
  result.address.sun_family = AF_UNIX;
  if (path.size() + 1 > sizeof(result.address.sun_path)) return std::nullopt;
  std::memcpy(result.address.sun_path, path.c_str(), path.size() + 1);
  result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return result;
}

// The runtime folder when it is this user's alone: a folder (not a link to
// one), ours, closed to everyone else. Empty when it is not.
std::string private_runtime_folder(const std::string& folder) {
  if (folder.empty() || folder.front() != '/') return {};
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 077) != 0)
    return {};
  return folder;
}

bool peer_is_same_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == ::getuid();
}

// SO_SNDTIMEO bounds both a blocking connect on a Unix socket (a full listen
// queue) and a send; 0 would mean no limit, so at least 1 µs is set.
bool set_send_time_limit(int fd, Clock::time_point until) {
  const auto left = std::chrono::ceil<std::chrono::microseconds>(until - Clock::now());
  if (left.count() <= 0) return false;
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(left.count() / 1'000'000);
  limit.tv_usec = static_cast<suseconds_t>(left.count() % 1'000'000);
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit)) == 0;
}

bool connect_before(int fd, const SocketAddress& address, Clock::time_point until) {
  for (;;) {
    if (!set_send_time_limit(fd, until)) return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0) return true;
    if (errno == EISCONN) return true;  // an interrupted connect that completed
    if (errno != EINTR) return false;   // EAGAIN: the queue stayed full until the limit
  }
}

bool send_all_before(int fd, std::string_view data, Clock::time_point until) {
  while (!data.empty()) {
    if (!set_send_time_limit(fd, until)) return false;
    ssize_t written = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (written <= 0) return false;
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// One hand-over being received: what has come so far, and until when the
// rest may come.
struct PendingHandOver {
  Fd connection;
  std::string message;
  Clock::time_point until;
};

enum class Receipt { Waiting, Complete, Dropped };

// Takes what the peer has sent without waiting: complete at the first NUL or
// the end of the stream.
Receipt receive_available(PendingHandOver& pending) {
  char buffer[4096];
  for (;;) {
    ssize_t got = ::recv(pending.connection.get(), buffer, sizeof(buffer), MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Receipt::Waiting;
    if (got < 0) return Receipt::Dropped;
    if (got == 0) return Receipt::Complete;
    pending.message.append(buffer, static_cast<size_t>(got));
    if (pending.message.find('\0') != std::string::npos) return Receipt::Complete;
    if (pending.message.size() > kMaxMessageBytes) return Receipt::Dropped;
  }
}

bool is_socket(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// "[host]:number[.screen]" as host:number; "unix" and no host are both the
// local server.
std::string x_display_name(const std::string& display) {
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return display;
  std::string host = display.substr(0, colon);
  if (host == "unix") host.clear();
  std::string number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  return host + ":" + number;
}

// A path in one spelling: "." parts and repeated or trailing "/" dropped.
// Only the text is changed, nothing is resolved on the disk.
std::string normal_path(const std::string& path) {
  if (path.empty()) return path;
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// A D-Bus address ("transport:key=value,...;...") without the server's guid,
// which names the same bus with or without it, and with its path values in
// one spelling.
std::string normal_bus_address(const std::string& address) {
  std::string normal;
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(address.find(';', start), address.size());
    std::string_view entry(address.data() + start, end - start);
    const size_t colon = entry.find(':');
    if (colon == std::string_view::npos) {
      normal += entry;
    } else {
      normal += entry.substr(0, colon + 1);
      bool first = true;
      size_t at = colon + 1;
      while (at <= entry.size()) {
        const size_t comma = std::min(entry.find(',', at), entry.size());
        std::string_view pair = entry.substr(at, comma - at);
        at = comma + 1;
        if (pair.empty() || pair.starts_with("guid=")) continue;
        if (!first) normal += ',';
        first = false;
        if (pair.starts_with("path=")) {
          normal += "path=";
          normal += normal_path(std::string(pair.substr(5)));
        } else {
          normal += pair;
        }
      }
    }
    if (end >= address.size()) break;
    normal += ';';
    start = end + 1;
  }
  return normal;
}

// The path socket in the private runtime folder, which no other user can
// take. Its lock file says who owns it: only the holder of the lock binds
// (removing a socket a crashed instance left) and removes it when it goes.
struct PathSocket {
  Fd socket;
  Fd lock;
  std::string path;
};

std::optional<PathSocket> own_path_socket(const std::string& folder, const std::string& name,
                                          const SocketAddress& address) {
  PathSocket owned;
  owned.path = address.address.sun_path;
  owned.lock = Fd(::open((folder + "/" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!owned.lock || ::flock(owned.lock.get(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
  struct stat info {};
  if (::lstat(owned.path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode) || ::unlink(owned.path.c_str()) != 0) return std::nullopt;
  }
  owned.socket = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!owned.socket) return std::nullopt;
  if (::bind(owned.socket.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0 ||
      ::listen(owned.socket.get(), kListenBacklog) != 0)
    return std::nullopt;
  return owned;
}

// Serves every hand-over connection at once from one thread, each with its
// own time limit: a peer that trickles its message holds up no other. It
// listens on the abstract name, the path socket, or both.
class SocketListener : public SingleInstanceListener {
 public:
  SocketListener(Shell& shell, std::vector<Fd> sockets, std::optional<PathSocket> path_socket, Fd wake,
                 SecondLaunchHandler handler, std::chrono::milliseconds read_limit)
      : shell_(shell),
        sockets_(std::move(sockets)),
        path_socket_(std::move(path_socket)),
        wake_(std::move(wake)),
        handler_(std::move(handler)),
        read_limit_(read_limit) {
    thread_ = std::thread([this] { serve_loop(); });
  }
  ~SocketListener() override {
    const uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof(one));
    if (thread_.joinable()) thread_.join();
    // Still holding the lock: no new owner has bound the path yet.
    if (path_socket_) ::unlink(path_socket_->path.c_str());
  }

 private:
  void serve_loop() {
    std::deque<PendingHandOver> pending;  // oldest first, so also in order of their limits
    std::vector<pollfd> polled;
    std::optional<Clock::time_point> accept_paused_until;
    for (;;) {
      const auto now = Clock::now();
      std::erase_if(pending, [&](const PendingHandOver& each) { return each.until <= now; });
      if (accept_paused_until && *accept_paused_until <= now) accept_paused_until.reset();

      polled.assign({{wake_.get(), POLLIN, 0}});
      for (int socket : listening()) polled.push_back({accept_paused_until ? -1 : socket, POLLIN, 0});
      const size_t first_pending = polled.size();
      for (const auto& each : pending) polled.push_back({each.connection.get(), POLLIN, 0});
      std::optional<Clock::time_point> next_limit = accept_paused_until;
      if (!pending.empty()) next_limit = next_limit ? std::min(*next_limit, pending.front().until) : pending.front().until;
      const int timeout =
          next_limit ? static_cast<int>(std::max<int64_t>(
                           0, std::chrono::ceil<std::chrono::milliseconds>(*next_limit - now).count()))
                     : -1;
      const int ready = ::poll(polled.data(), polled.size(), timeout);
      if (ready < 0 && errno != EINTR) return;
      if (ready <= 0) continue;
      if (polled[0].revents != 0) return;  // the listener is going

      std::vector<bool> finished(pending.size(), false);
      for (size_t i = 0; i < pending.size(); ++i) {
        if (polled[first_pending + i].revents == 0) continue;
        const Receipt receipt = receive_available(pending[i]);
        if (receipt == Receipt::Complete) deliver(pending[i].message);
        finished[i] = receipt != Receipt::Waiting;
      }
      size_t index = 0;
      std::erase_if(pending, [&](const PendingHandOver&) { return finished[index++]; });

      const std::vector<int> sockets = listening();
      for (size_t i = 0; i < sockets.size(); ++i) {
        const short events = polled[1 + i].revents;
        if (events & (POLLERR | POLLNVAL)) return;
        if ((events & POLLIN) && !accept_waiting(sockets[i], pending))
          accept_paused_until = Clock::now() + std::chrono::milliseconds(100);
      }
    }
  }

  // Takes every waiting connection; false when the process is out of file
  // descriptors or memory for the moment.
  bool accept_waiting(int socket, std::deque<PendingHandOver>& pending) {
    for (;;) {
      Fd connection(::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!connection) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return !(errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM);
      }
      if (!peer_is_same_user(connection.get())) continue;
      PendingHandOver arrived{std::move(connection), {}, Clock::now() + read_limit_};
      // A launch has usually written its whole message by now.
      const Receipt receipt = receive_available(arrived);
      if (receipt == Receipt::Complete) deliver(arrived.message);
      if (receipt != Receipt::Waiting) continue;
      if (pending.size() >= kMaxPendingHandOvers) pending.pop_front();
      pending.push_back(std::move(arrived));
    }
  }

  void deliver(const std::string& message) {
    auto launch = decode_second_launch(message);
    Shell& shell = shell_;
    shell_.run_on_ui_thread([&shell, handler = handler_, launch = std::move(launch)] {
      handler(shell, launch.arguments, launch.working_folder);
    });
  }

  std::vector<int> listening() const {
    std::vector<int> sockets;
    for (const auto& each : sockets_) sockets.push_back(each.get());
    if (path_socket_) sockets.push_back(path_socket_->socket.get());
    return sockets;
  }

  Shell& shell_;
  std::vector<Fd> sockets_;
  std::optional<PathSocket> path_socket_;
  Fd wake_;  // an eventfd: written when the listener goes
  SecondLaunchHandler handler_;
  std::chrono::milliseconds read_limit_;
  std::thread thread_;
};

}  // namespace

DesktopSession current_desktop_session() {
  DesktopSession session;
  // Compared as text afterwards: every value in one spelling first.
  session.runtime_folder = normal_path(environment("XDG_RUNTIME_DIR"));
  if (std::string wayland = environment("WAYLAND_DISPLAY"); !wayland.empty()) {
    session.display = normal_path(wayland.front() == '/' || session.runtime_folder.empty()
                                      ? wayland
                                      : session.runtime_folder + "/" + wayland);
  } else if (std::string x_display = environment("DISPLAY"); !x_display.empty()) {
    session.display = x_display_name(x_display);
  }
  session.session_bus = normal_bus_address(environment("DBUS_SESSION_BUS_ADDRESS"));
  if (session.session_bus.empty() && !session.runtime_folder.empty() && is_socket(session.runtime_folder + "/bus"))
    session.session_bus = "unix:path=" + session.runtime_folder + "/bus";
  return session;
}

std::string session_single_instance_name(std::string_view identifier, uint32_t user_id,
                                         const DesktopSession& session) {
  // NUL cannot occur in an environment value, so it keeps the parts apart.
  std::string parts = session.runtime_folder;
  parts += '\0';
  parts += session.display;
  parts += '\0';
  parts += session.session_bus;
  unsigned char digest[16];
  [[maybe_unused]] static const int initialised = sodium_init();
  crypto_generichash(digest, sizeof(digest), reinterpret_cast<const unsigned char*>(parts.data()), parts.size(),
                     nullptr, 0);
  std::string name = single_instance_name(identifier) + "-" + std::to_string(user_id) + "-";
  for (unsigned char byte : digest) name += fmt::format("{:02x}", byte);
  return name;
}

namespace {

// Hands the message to the instance at `address` when it is ours and takes
// it whole before `until`.
bool hand_over(const SocketAddress& address, const std::string& message, Clock::time_point until) {
  Fd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connection) return false;
  if (!connect_before(connection.get(), address, until)) return false;
  if (!peer_is_same_user(connection.get())) return false;
  return send_all_before(connection.get(), message, until);
}

Result<SingleInstance> primary(Shell& shell, std::vector<Fd> sockets, std::optional<PathSocket> path_socket,
                               SecondLaunchHandler handler, std::chrono::milliseconds read_limit) {
  Fd wake(::eventfd(0, EFD_CLOEXEC));
  if (!wake) return fail("single instance: " + os_error_text(errno));
  SingleInstance instance;
  instance.role = InstanceRole::Primary;
  instance.listener = std::make_unique<SocketListener>(shell, std::move(sockets), std::move(path_socket),
                                                       std::move(wake), std::move(handler), read_limit);
  return instance;
}

}  // namespace

Result<SingleInstance> acquire_single_instance(Shell& shell, const std::string& identifier,
                                               const std::vector<std::string>& arguments,
                                               SecondLaunchHandler handler,
                                               std::chrono::milliseconds read_limit) {
  const DesktopSession session = current_desktop_session();
  const std::string name = session_single_instance_name(identifier, ::getuid(), session);
  auto address = abstract_address(name);
  if (!address) return fail(address.error());
  const auto* socket_address = reinterpret_cast<const sockaddr*>(&address->address);

  // Where the session has a runtime folder of this user's alone, the instance
  // also listens on a path socket in it: another user can squat the abstract
  // name (it is a digest of values anyone can work out), never that path.
  const std::string folder = private_runtime_folder(session.runtime_folder);
  const std::optional<SocketAddress> path =
      folder.empty() ? std::nullopt : path_address(folder + "/" + name + ".sock");
  const auto until = Clock::now() + kHandOverSendLimit;
  const std::string message = encode_second_launch({working_folder_text(), arguments});
  if (path && hand_over(*path, message, until)) return SingleInstance{InstanceRole::HandedOver, nullptr};

  // Non-blocking: the listener thread takes connections only as poll reports them.
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener) return fail("single instance: " + os_error_text(errno));
  if (::bind(listener.get(), socket_address, address->length) == 0) {
    if (::listen(listener.get(), kListenBacklog) != 0) return fail("single instance: " + os_error_text(errno));
    std::vector<Fd> sockets;
    sockets.push_back(std::move(listener));
    return primary(shell, std::move(sockets), path ? own_path_socket(folder, name, *path) : std::nullopt,
                   std::move(handler), read_limit);
  }
  if (errno != EADDRINUSE) return fail("single instance: " + os_error_text(errno));

  // Another process holds the name: hand over to it when it is ours and takes
  // the whole message in time.
  if (hand_over(*address, message, until)) return SingleInstance{InstanceRole::HandedOver, nullptr};
  // Held by another user or by an instance that does not answer: run as an
  // instance of our own, reachable through the path socket when there is one.
  if (path) {
    if (auto owned = own_path_socket(folder, name, *path))
      return primary(shell, {}, std::move(owned), std::move(handler), read_limit);
  }
  return SingleInstance{};
}

}  // namespace orv::platform
