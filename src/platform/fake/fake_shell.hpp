// An in-memory shell for native tests: windows record the operations called on
// them, emits are recorded (and reach native listeners as in the real shell),
// threads are recorded and only run when the test asks, and services are
// whatever fakes the test plugs into `services()`.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shell/event_hub.hpp"
#include "shell/shell.hpp"

namespace orv::platform {

class FakeWindow : public Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }

  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status minimize() override;
  Status maximize() override;
  Status unmaximize() override;
  Status set_focus() override;
  Status center() override;
  Status close() override;
  Status set_size(LogicalSize size) override;
  Status set_min_size(std::optional<LogicalSize> size) override;
  Status set_resizable(bool resizable) override;
  Status set_theme(std::optional<Theme> theme) override;
  Status set_position(PhysicalPosition position) override;
  Status set_outer_size(PhysicalSize size) override;
  Status set_decorations(bool decorated) override;
  Status set_fullscreen(bool fullscreen) override;
  Status set_overlay_icon(std::optional<RgbaImage> icon) override;

  Result<bool> is_visible() override;
  Result<bool> is_focused() override;
  Result<bool> is_minimized() override;
  Result<bool> is_maximized() override;
  Result<bool> is_decorated() override;
  Result<bool> is_fullscreen() override;
  Result<double> scale_factor() override;
  Result<PhysicalPosition> outer_position() override;
  Result<PhysicalSize> outer_size() override;
  Result<PhysicalSize> inner_size() override;
  Result<std::string> title() override;
  Result<std::optional<Monitor>> current_monitor() override;
  Result<std::vector<Monitor>> available_monitors() override;
  Result<NormalPlacement> normal_placement() override;
  // Recorded as "wait_for_page"; answers `page_listens` without waiting.
  bool wait_for_page(std::chrono::milliseconds timeout) override;

  // Operation names in call order ("show", "unminimize", "set_focus", ...).
  std::vector<std::string> operations() const;
  void clear_operations();
  // Makes every operation fail (the caller is expected to ignore it).
  void set_failing(bool failing) { failing_ = failing; }

  bool visible = false;
  bool focused = false;
  bool minimized = false;
  bool maximized = false;
  bool decorated = true;
  bool fullscreen = false;
  double scale = 1.0;
  PhysicalPosition position;
  PhysicalSize size{420, 520};
  std::vector<Monitor> monitors;
  std::optional<NormalPlacement> normal;  // none: the backend does not know it
  std::optional<RgbaImage> overlay_icon;
  std::optional<Theme> theme;
  bool page_listens = true;
  std::optional<std::chrono::milliseconds> page_wait;  // the last timeout asked for
  // Receives the close request of close(); tests plug the window-event handler in.
  std::function<void(FakeWindow&, WindowEvent&)> on_event;

 private:
  Status record(const std::string& operation);
  std::string label_;
  mutable std::mutex mutex_;
  std::vector<std::string> operations_;
  std::atomic<bool> failing_{false};
};

struct RecordedEmit {
  std::string event;
  Json payload;
};

class FakeShell : public Shell {
 public:
  FakeShell();
  explicit FakeShell(AppContext context);
  ~FakeShell() override;

  const AppContext& context() const override { return context_; }
  std::shared_ptr<Window> window(std::string_view label) override;
  Result<std::shared_ptr<Window>> create_window(const WindowDefinition& definition) override;
  void emit(std::string_view event, const Json& payload) override;
  ListenerId listen(std::string event, EventHandler handler) override;
  void unlisten(ListenerId id) override;
  StateStore& state() override { return state_; }
  TaskRuntime& runtime() override { return runtime_; }
  // The fake has no loop: the work runs inline on the calling thread.
  void run_on_ui_thread(std::function<void()> work) override { work(); }
  bool spawn_thread(std::function<void()> body) override;
  void request_exit(int code) override;
  std::filesystem::path config_dir() override { return config_dir_; }
  Services& services() override { return services_; }
  void add_window_observer(std::shared_ptr<WindowObserver> observer) override { observers_.push_back(std::move(observer)); }

  // ---- test controls ----
  std::shared_ptr<FakeWindow> add_window(const std::string& label);
  std::shared_ptr<FakeWindow> fake_window(const std::string& label);
  // Fires an event as if a page had emitted it: native listeners run, and it is recorded.
  void fire(std::string_view event, const Json& payload) { emit(event, payload); }
  std::vector<RecordedEmit> emits() const;
  std::vector<RecordedEmit> emits_named(std::string_view event) const;
  void clear_emits();
  size_t listener_count(std::string_view event) const { return hub_.count(event); }
  // Threads started with spawn_thread, not yet run.
  size_t spawned_thread_count() const;
  // Runs (and forgets) the recorded thread bodies, each on a real detached thread
  // when `detached`, else inline in order.
  void run_spawned_threads(bool detached = false);
  void set_thread_spawn_fails(bool fails) { thread_spawn_fails_ = fails; }
  void set_config_dir(std::filesystem::path dir) { config_dir_ = std::move(dir); }
  std::optional<int> exit_code() const { return exit_code_; }
  std::vector<std::string> created_windows() const;
  const std::vector<std::shared_ptr<WindowObserver>>& window_observers() const { return observers_; }

 private:
  AppContext context_;
  StateStore state_;
  TaskRuntime runtime_;
  EventHub hub_;
  Services services_;
  std::vector<std::shared_ptr<WindowObserver>> observers_;
  std::filesystem::path config_dir_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows_;
  std::vector<RecordedEmit> emits_;
  std::vector<std::function<void()>> threads_;
  std::vector<std::string> created_;
  bool thread_spawn_fails_ = false;
  std::optional<int> exit_code_;
};

}  // namespace orv::platform
