// The desktop shell as the program sees it: windows by label, the command and
// event bridge, the state store, the task runtime, threads, exit and the
// configuration folder, plus the services registered at start-up.
//
// Thread rules: every member of Shell and Window is safe to call from any
// thread. Window operations are carried over to the UI thread; those that give
// an answer wait for it. `emit` never blocks; native listeners run on the
// emitting thread. Handlers given to the shell (dispatcher, setup, window
// events, second launch, shortcut) are called on the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/app_context.hpp"
#include "base/core_types.hpp"
#include "base/geometry.hpp"
#include "platform/services.hpp"
#include "shell/state_store.hpp"
#include "shell/task_runtime.hpp"

namespace orv::platform {

// Where a window comes back to when it is restored from minimized: its frame
// in screen pixels and whether it comes back maximized.
struct NormalPlacement {
  PhysicalPosition position;
  PhysicalSize size;
  bool maximized = false;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status unminimize() = 0;
  virtual Status minimize() = 0;
  virtual Status maximize() = 0;
  virtual Status unmaximize() = 0;
  virtual Status set_focus() = 0;
  virtual Status center() = 0;
  virtual Status close() = 0;  // a close request: the window-event handler may cancel it
  virtual Status set_size(LogicalSize size) = 0;
  virtual Status set_min_size(std::optional<LogicalSize> size) = 0;
  virtual Status set_resizable(bool resizable) = 0;
  virtual Status set_theme(std::optional<Theme> theme) = 0;  // none: follow the system
  virtual Status set_position(PhysicalPosition position) = 0;
  virtual Status set_outer_size(PhysicalSize size) = 0;
  virtual Status set_decorations(bool decorated) = 0;
  virtual Status set_fullscreen(bool fullscreen) = 0;
  // The small picture over the taskbar entry (badge); none removes it.
  virtual Status set_overlay_icon(std::optional<RgbaImage> icon) = 0;

  virtual Result<bool> is_visible() = 0;
  virtual Result<bool> is_focused() = 0;
  virtual Result<bool> is_minimized() = 0;
  virtual Result<bool> is_maximized() = 0;
  virtual Result<bool> is_decorated() = 0;
  virtual Result<bool> is_fullscreen() = 0;
  virtual Result<double> scale_factor() = 0;
  virtual Result<PhysicalPosition> outer_position() = 0;
  virtual Result<PhysicalSize> outer_size() = 0;
  virtual Result<PhysicalSize> inner_size() = 0;
  virtual Result<std::string> title() = 0;
  virtual Result<std::optional<Monitor>> current_monitor() = 0;
  virtual Result<std::vector<Monitor>> available_monitors() = 0;
  // Only backends that keep a minimized window's normal frame answer it.
  virtual Result<NormalPlacement> normal_placement() { return fail("the normal placement is not known"); }

  // Waits, at most `timeout`, until the window's page has come up far enough to
  // listen to the window's focus changes (and so to its keys); true when it has.
  // For a window made just before it is shown. Off the UI thread only; on it,
  // and on backends whose pages need no wait, it answers at once.
  virtual bool wait_for_page(std::chrono::milliseconds timeout) {
    (void)timeout;
    return true;
  }
};

enum class WindowEventKind { CloseRequested, Focused, Blurred, Moved, Resized, Destroyed };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::Focused;
  // Set by the handler of a CloseRequested event to keep the window open.
  bool prevent_close = false;
};

// The one answer of a command request. Answering twice is ignored; a
// responder dropped unanswered rejects the call, so no page promise is left
// unsettled.
class Responder {
 public:
  using Sink = std::function<void(bool ok, const Json& value)>;
  Responder() = default;
  explicit Responder(Sink sink) : sink_(std::make_shared<Sink>(std::move(sink))) {}
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&& other) noexcept {
    if (this != &other) {
      drop();
      sink_ = std::move(other.sink_);
    }
    return *this;
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder() { drop(); }

  void resolve(const Json& value) { answer(true, value); }
  void reject(const Json& value) { answer(false, value); }
  bool answered() const { return !sink_; }

 private:
  void answer(bool ok, const Json& value) {
    if (!sink_) return;
    auto sink = std::move(sink_);
    sink_.reset();
    (*sink)(ok, value);
  }
  void drop() {
    if (sink_) answer(false, Json("the command ended without an answer"));
  }
  std::shared_ptr<Sink> sink_;
};

using RawBytes = std::vector<uint8_t>;

struct InvokeRequest {
  std::string command;
  std::variant<Json, RawBytes> payload = Json::object();
  std::string window_label;
  Responder responder;
};

class Shell;

// Told about every window's life by the shell (window-state persistence).
class WindowObserver {
 public:
  virtual ~WindowObserver() = default;
  virtual void on_window_created(Window&) {}
  virtual void on_window_moved(Window&) {}
  // The application is about to leave its event loop.
  virtual void on_exit(const std::vector<std::shared_ptr<Window>>&) {}
};

// The program's dispatcher: true when the command is its own (and will be
// answered exactly once); false leaves the request untouched and the shell
// rejects it with "Command {} not found".
using InvokeHandler = std::function<bool(Shell&, InvokeRequest&)>;
using SetupHandler = std::function<void(Shell&)>;
using WindowEventHandler = std::function<void(Window&, WindowEvent&)>;
// Native listeners get the payload as JSON text ("null" when there is none).
using EventHandler = std::function<void(Shell&, const std::string& payload_json)>;
using ListenerId = uint64_t;

class Shell {
 public:
  virtual ~Shell() = default;

  virtual const AppContext& context() const = 0;
  virtual std::shared_ptr<Window> window(std::string_view label) = 0;
  virtual Result<std::shared_ptr<Window>> create_window(const WindowDefinition& definition) = 0;

  // To every page (both windows) and every native listener of that name.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  virtual ListenerId listen(std::string event, EventHandler handler) = 0;
  virtual void unlisten(ListenerId id) = 0;

  virtual StateStore& state() = 0;
  virtual TaskRuntime& runtime() = 0;
  // Runs `work` on the UI thread (inline when already there); does not wait.
  virtual void run_on_ui_thread(std::function<void()> work) = 0;
  // A detached operating-system thread; false when it could not be started.
  virtual bool spawn_thread(std::function<void()> body) = 0;
  // Ends the event loop with `code`; exits at once when the loop cannot be reached.
  virtual void request_exit(int code) = 0;
  // The folder of settings.json; created on demand by the callers that write.
  virtual std::filesystem::path config_dir() = 0;
  virtual Services& services() = 0;
  virtual void add_window_observer(std::shared_ptr<WindowObserver> observer) = 0;
};

// What start-up hands the shell, in the order it is applied.
struct ShellSetup {
  // Named service set-ups, run in this order while the application is built.
  std::vector<std::pair<std::string, std::function<Status(Shell&)>>> services;
  InvokeHandler invoke_handler;
  SetupHandler setup;
  WindowEventHandler window_event_handler;
  // The user's session is ending (signing out, shutting down). While the
  // blocker answers a reason the system is asked to wait and shows it; when
  // the session ends anyway `session_ending` runs, then the window state is
  // saved. Backends without session events never call them.
  std::function<std::optional<std::string>()> session_end_blocker;
  std::function<void()> session_ending;
};

}  // namespace orv::platform
