// The desktop shell as every backend has it: the window registry, events to
// pages and native listeners, the hop to the UI thread, threads, exit, the
// configuration folder, the start-up steps and the routing of page messages.
// A backend derives from ShellBase with its window type and supplies only the
// hooks at the bottom: whether the caller is on the UI thread, posting to it,
// making a window, running and quitting the loop, and its own start-up steps.
//
// The window type `W` derives from Window and std::enable_shared_from_this<W>
// and has `frame_key()` (the key its bridge script was given) and
// `evaluate(std::string script)` (runs a script in its page, from any thread).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/desktop_shell.hpp"
#include "shell/event_hub.hpp"
#include "platform/known_folders.hpp"

namespace orv::platform {

template <class W>
class ShellBase : public Shell {
 public:
  ShellBase(AppContext context, DesktopShellParts parts, DesktopShellOptions options)
      : context_(std::move(context)),
        parts_(std::move(parts)),
        options_(std::move(options)),
        runtime_(std::max(4u, std::thread::hardware_concurrency()), 64),
        bridge_(parts_.setup.invoke_handler, std::move(parts_.service_commands), parts_.permission_check) {}

  const AppContext& context() const override { return context_; }

  std::shared_ptr<Window> window(std::string_view label) override {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second;
  }

  Result<std::shared_ptr<Window>> create_window(const WindowDefinition& definition) override {
    return on_ui([&]() -> Result<std::shared_ptr<Window>> {
      auto created = build_window(definition);
      if (!created) return fail(created.error());
      return std::shared_ptr<Window>(*created);
    });
  }

  void emit(std::string_view event, const Json& payload) override {
    // Pages first: a native listener that emits in turn (deep link -> navigate)
    // must not overtake the event it reacts to.
    const std::string script = bridge_event_script(event, payload);
    for (auto& window : all_windows()) window->evaluate(script);
    hub_.dispatch(*this, event, payload.dump());
  }

  // To one window's page only (its focus changes).
  void emit_to_page(W& window, std::string_view event, const Json& payload) {
    window.evaluate(bridge_event_script(event, payload));
  }

  ListenerId listen(std::string event, EventHandler handler) override { return hub_.add(std::move(event), std::move(handler)); }
  void unlisten(ListenerId id) override { hub_.remove(id); }
  StateStore& state() override { return state_; }
  TaskRuntime& runtime() override { return runtime_; }

  void run_on_ui_thread(std::function<void()> work) override {
    if (is_ui_thread())
      work();
    else
      post_to_ui_thread(std::move(work));
  }

  // Runs `work` on the UI thread and gives its value (inline when already there).
  template <class F>
  auto on_ui(F work) -> std::invoke_result_t<F> {
    using T = std::invoke_result_t<F>;
    if (is_ui_thread()) return work();
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    post_to_ui_thread([promise, work = std::move(work)]() mutable {
      if constexpr (std::is_void_v<T>) {
        work();
        promise->set_value();
      } else {
        promise->set_value(work());
      }
    });
    return future.get();
  }

  bool spawn_thread(std::function<void()> body) override {
    try {
      std::thread(std::move(body)).detach();
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  // Before the loop runs there is nothing to leave: the process ends at once.
  void request_exit(int code) override {
    exit_code_ = code;
    if (!loop_running_) {
      before_immediate_exit();
      std::fflush(nullptr);
      std::_Exit(code);
    }
    run_on_ui_thread([this] {
      save_window_state();
      quit_loop(exit_code_.load());
    });
  }

  // Tells the observers the windows' last state, as at exit (the end of a
  // session saves it too, in case the process is ended right after).
  void save_window_state() {
    std::vector<std::shared_ptr<Window>> windows;
    for (auto& window : all_windows()) windows.push_back(window);
    for (auto& observer : observers_) observer->on_exit(windows);
  }

  std::filesystem::path config_dir() override {
    auto root = user_config_root();
    if (!root) return ".";
    return *root / context_.identity.identifier;
  }

  Services& services() override { return services_; }
  void add_window_observer(std::shared_ptr<WindowObserver> observer) override { observers_.push_back(std::move(observer)); }

  // The application's start: the backend's own preparation, the services in
  // order, the web views' preparation, the windows made at start-up, then the
  // loop with the program's setup as its first work. A failed step ends it
  // with the step's reason.
  Result<int> run() {
    if (auto status = prepare_toolkit(); !status) return fail(status.error());
    for (auto& [name, set_up] : parts_.setup.services) {
      auto status = set_up(*this);
      if (!status) return fail("setting up the " + name + " service failed: " + status.error());
    }
    if (auto status = prepare_web_views(); !status) return fail(status.error());
    for (const auto& definition : context_.windows) {
      if (!definition.create_at_startup) continue;
      auto created = build_window(definition);
      if (!created) return fail(created.error());
    }
    schedule_setup([this] {
      if (parts_.setup.setup) parts_.setup.setup(*this);
    });
    loop_running_ = true;
    run_loop();
    loop_running_ = false;
    return exit_code_.load();
  }

  void handle_window_event(W& window, WindowEvent& event) {
    if (parts_.setup.window_event_handler) parts_.setup.window_event_handler(window, event);
  }
  void window_moved(W& window) {
    for (auto& observer : observers_) observer->on_window_moved(window);
  }
  void forget_window(const std::string& label) {
    std::lock_guard lock(windows_mutex_);
    windows_.erase(label);
  }

 protected:
  // --- The backend's hooks ---
  virtual bool is_ui_thread() const = 0;
  // Runs `work` on the UI thread later, in posting order; any thread.
  virtual void post_to_ui_thread(std::function<void()> work) = 0;
  // Makes the window and its view (UI thread), adding it to the registry with
  // add_window once it can take events. The label is known to be free.
  virtual Result<std::shared_ptr<W>> make_window(const WindowDefinition& definition) = 0;
  // Runs the loop on the calling thread until quit_loop.
  virtual void run_loop() = 0;
  virtual void quit_loop(int code) = 0;
  // Before the services are set up, and after them before the windows.
  virtual Status prepare_toolkit() { return {}; }
  virtual Status prepare_web_views() { return {}; }
  // The program's setup, queued as the loop's first work.
  virtual void schedule_setup(std::function<void()> work) { post_to_ui_thread(std::move(work)); }
  // What must not outlive a process that ends without leaving its loop.
  virtual void before_immediate_exit() {}

  // A window of a new label: made, told to the observers, shown if asked for.
  Result<std::shared_ptr<W>> build_window(const WindowDefinition& definition) {
    if (window(definition.label)) return fail("a window labelled " + definition.label + " already exists");
    auto made = make_window(definition);
    if (!made) return made;
    for (auto& observer : observers_) observer->on_window_created(**made);
    if (definition.visible) (*made)->show();
    return made;
  }

  void add_window(std::shared_ptr<W> window) {
    std::lock_guard lock(windows_mutex_);
    windows_[window->label()] = std::move(window);
  }

  std::vector<std::shared_ptr<W>> all_windows() {
    std::lock_guard lock(windows_mutex_);
    std::vector<std::shared_ptr<W>> list;
    for (auto& [label, window] : windows_) list.push_back(window);
    return list;
  }

  std::shared_ptr<W> find_window(std::string_view label) {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second;
  }

  // A message from `window`'s page, for the bridge; the answer goes back to
  // that page.
  void route_page_message(W& window, const std::string& text) {
    auto target = window.shared_from_this();
    bridge_.handle(*this, window.label(), window.frame_key(), text, [target](uint64_t id, bool ok, const Json& value) {
      target->evaluate(bridge_reply_script(id, ok, value));
    });
  }

  // Declared first so it goes last: tasks and windows may still use a service.
  Services services_;
  AppContext context_;
  DesktopShellParts parts_;
  DesktopShellOptions options_;
  StateStore state_;
  TaskRuntime runtime_;
  EventHub hub_;
  Bridge bridge_;
  std::vector<std::shared_ptr<WindowObserver>> observers_;
  std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<W>> windows_;
  std::atomic<int> exit_code_{0};
  std::atomic<bool> loop_running_{false};
};

}  // namespace orv::platform
