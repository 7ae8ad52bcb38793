/*
 * Implements the fake window and the fake shell. A window logs each operation name under its mutex
 * and fails every operation while set_failing is on. It changes its public state fields only when
 * the operation succeeded, and its queries answer from those fields. The shell keeps windows by
 * label and records emits before passing them to its event hub, so native listeners run as in the
 * real shell. It holds spawned thread bodies until run_spawned_threads runs them.
 */
#include "platform/fake/fake_shell.hpp"

#include <thread>

namespace orv::platform {

Status FakeWindow::record(const std::string& operation) {
  {
    std::lock_guard lock(mutex_);
    // The name is logged even while failing, so tests see attempted operations as well as
    // successful ones.
    operations_.push_back(operation);
  }
  if (failing_) return fail("fake window " + label_ + ": " + operation + " failed");
  return {};
}

std::vector<std::string> FakeWindow::operations() const {
  std::lock_guard lock(mutex_);
  return operations_;
}

void FakeWindow::clear_operations() {
  std::lock_guard lock(mutex_);
  operations_.clear();
}

bool FakeWindow::wait_for_page(std::chrono::milliseconds timeout) {
  (void)record("wait_for_page");
  page_wait = timeout;
  return page_listens;
}

Status FakeWindow::show() {
  auto status = record("show");
  if (status) visible = true;
  return status;
}
Status FakeWindow::hide() {
  auto status = record("hide");
  if (status) visible = false;
  return status;
}
Status FakeWindow::unminimize() {
  auto status = record("unminimize");
  if (status) minimized = false;
  return status;
}
Status FakeWindow::minimize() {
  auto status = record("minimize");
  if (status) minimized = true;
  return status;
}
Status FakeWindow::maximize() {
  auto status = record("maximize");
  if (status) maximized = true;
  return status;
}
Status FakeWindow::unmaximize() {
  auto status = record("unmaximize");
  if (status) maximized = false;
  return status;
}
Status FakeWindow::set_focus() {
  auto status = record("set_focus");
  if (status) focused = true;
  return status;
}
Status FakeWindow::center() { return record("center"); }
Status FakeWindow::close() {
  auto status = record("close");
  if (!status) return status;
  // on_event may set prevent_close to keep the window; with no handler and no veto, the window
  // becomes hidden and logs "destroyed". The call succeeds either way once the close itself was
  // recorded.
  WindowEvent event{WindowEventKind::CloseRequested};
  if (on_event) on_event(*this, event);
  if (!event.prevent_close) {
    visible = false;
    record("destroyed");
  }
  return {};
}
Status FakeWindow::set_size(LogicalSize new_size) {
  auto status = record("set_size");
  // The logical size is scaled to physical and truncated; for example, 301 by 400 at scale 1.5
  // gives 451 by 600.
  if (status) size = {static_cast<uint32_t>(new_size.width * scale),
                      static_cast<uint32_t>(new_size.height * scale)};
  return status;
}
// Only logged; no state field follows min size or resizable.
Status FakeWindow::set_min_size(std::optional<LogicalSize>) { return record("set_min_size"); }
Status FakeWindow::set_resizable(bool) { return record("set_resizable"); }
Status FakeWindow::set_theme(std::optional<Theme> new_theme) {
  auto status = record("set_theme");
  if (status) theme = new_theme;
  return status;
}
Status FakeWindow::set_position(PhysicalPosition new_position) {
  auto status = record("set_position");
  if (status) position = new_position;
  return status;
}
Status FakeWindow::set_outer_size(PhysicalSize new_size) {
  auto status = record("set_outer_size");
  if (status) size = new_size;
  return status;
}
Status FakeWindow::set_decorations(bool value) {
  auto status = record("set_decorations");
  if (status) decorated = value;
  return status;
}
Status FakeWindow::set_fullscreen(bool value) {
  auto status = record("set_fullscreen");
  if (status) fullscreen = value;
  return status;
}
Status FakeWindow::set_overlay_icon(std::optional<RgbaImage> icon) {
  auto status = record("set_overlay_icon");
  if (status) overlay_icon = std::move(icon);
  return status;
}

template <class T>
static Result<T> answer_unless(bool failing, const std::string& what, T value) {
  // Queries log no operation: they fail while failing, otherwise answer the given value.
  if (failing) return fail("fake window: " + what + " failed");
  return value;
}

Result<bool> FakeWindow::is_visible() { return answer_unless(failing_, "is_visible", bool(visible)); }
Result<bool> FakeWindow::is_focused() { return answer_unless(failing_, "is_focused", bool(focused)); }
Result<bool> FakeWindow::is_minimized() { return answer_unless(failing_, "is_minimized", bool(minimized)); }
Result<bool> FakeWindow::is_maximized() { return answer_unless(failing_, "is_maximized", bool(maximized)); }
Result<bool> FakeWindow::is_decorated() { return answer_unless(failing_, "is_decorated", bool(decorated)); }
Result<bool> FakeWindow::is_fullscreen() { return answer_unless(failing_, "is_fullscreen", bool(fullscreen)); }
Result<double> FakeWindow::scale_factor() { return answer_unless(failing_, "scale_factor", scale); }
Result<PhysicalPosition> FakeWindow::outer_position() { return answer_unless(failing_, "outer_position", position); }
Result<PhysicalSize> FakeWindow::outer_size() { return answer_unless(failing_, "outer_size", size); }
Result<PhysicalSize> FakeWindow::inner_size() { return answer_unless(failing_, "inner_size", size); }
Result<std::string> FakeWindow::title() { return answer_unless(failing_, "title", label_); }
Result<std::optional<Monitor>> FakeWindow::current_monitor() {
  // The first monitor stands for the current one; with no monitors the answer is an empty
  // optional, unless the window is failing.
  std::optional<Monitor> first;
  if (!monitors.empty()) first = monitors.front();
  return answer_unless(failing_, "current_monitor", first);
}
Result<std::vector<Monitor>> FakeWindow::available_monitors() {
  return answer_unless(failing_, "available_monitors", monitors);
}
Result<NormalPlacement> FakeWindow::normal_placement() {
  // A missing placement fails with its own message before the failing flag is looked at.
  if (!normal) return fail("fake window: no normal placement");
  return answer_unless(failing_, "normal_placement", *normal);
}

FakeShell::FakeShell() : FakeShell(AppContext{}) {}

FakeShell::FakeShell(AppContext context)
    : context_(std::move(context)), runtime_(2, 4), config_dir_(std::filesystem::temp_directory_path()) {
  // A context with an empty identifier gets a default identity, package name and deep-link scheme,
  // so a default-built shell still has them; the config folder starts as the system temp folder.
  if (context_.identity.identifier.empty()) {
    context_.identity = {"Orvesta", "1.1.0", "com.quillfen.mirvane"};
    context_.package_name = "mirvane-desktop";
    context_.deep_link_schemes = {"mirvane"};
  }
}

// Drains the runtime in the destructor body, before any member is destroyed.
FakeShell::~FakeShell() { runtime_.drain(); }

std::shared_ptr<Window> FakeShell::window(std::string_view label) { return fake_window(std::string(label)); }

std::shared_ptr<FakeWindow> FakeShell::fake_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  // An unknown label answers null rather than creating a window; add_window is the call that
  // creates one.
  return it == windows_.end() ? nullptr : it->second;
}

std::shared_ptr<FakeWindow> FakeShell::add_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto& slot = windows_[label];
  // An existing label keeps its window, so calling this twice returns the same object.
  if (!slot) slot = std::make_shared<FakeWindow>(label);
  return slot;
}

Result<std::shared_ptr<Window>> FakeShell::create_window(const WindowDefinition& definition) {
  {
    std::lock_guard lock(mutex_);
    // Labels added through add_window count as taken too; a taken label fails and is not listed in
    // created_windows.
    if (windows_.count(definition.label)) return fail("a window labelled " + definition.label + " exists");
    created_.push_back(definition.label);
  }
  auto window = add_window(definition.label);
  // Only the definition's visibility is applied to the new window.
  window->visible = definition.visible;
  return std::shared_ptr<Window>(window);
}

std::vector<std::string> FakeShell::created_windows() const {
  std::lock_guard lock(mutex_);
  return created_;
}

void FakeShell::emit(std::string_view event, const Json& payload) {
  {
    std::lock_guard lock(mutex_);
    // Recorded under the lock but dispatched after it is released, so a listener that emits again
    // is recorded after this emit and does not deadlock on the mutex.
    emits_.push_back({std::string(event), payload});
  }
  hub_.dispatch(*this, event, payload.dump());
}

ListenerId FakeShell::listen(std::string event, EventHandler handler) {
  return hub_.add(std::move(event), std::move(handler));
}

void FakeShell::unlisten(ListenerId id) { hub_.remove(id); }

bool FakeShell::spawn_thread(std::function<void()> body) {
  std::lock_guard lock(mutex_);
  // While spawning is set to fail, the body is dropped and false returned; otherwise it is only
  // queued, and nothing runs yet.
  if (thread_spawn_fails_) return false;
  threads_.push_back(std::move(body));
  return true;
}

size_t FakeShell::spawned_thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void FakeShell::run_spawned_threads(bool detached) {
  std::vector<std::function<void()>> bodies;
  {
    std::lock_guard lock(mutex_);
    // Swapping the queue out under the lock lets running bodies spawn more; those are queued for
    // the next call rather than run now.
    bodies.swap(threads_);
  }
  for (auto& body : bodies) {
    // Detached bodies run on real threads that the shell neither joins nor tracks.
    if (detached)
      std::thread(std::move(body)).detach();
    else
      body();
  }
}

void FakeShell::request_exit(int code) {
  std::lock_guard lock(mutex_);
  // Only remembers the code, nothing stops, and a later call overwrites it.
  exit_code_ = code;
}

std::vector<RecordedEmit> FakeShell::emits() const {
  std::lock_guard lock(mutex_);
  return emits_;
}

std::vector<RecordedEmit> FakeShell::emits_named(std::string_view event) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedEmit> named;
  // Copies the matching records in emit order.
  for (const auto& e : emits_)
    if (e.event == event) named.push_back(e);
  return named;
}

void FakeShell::clear_emits() {
  std::lock_guard lock(mutex_);
  emits_.clear();
}

}  // namespace orv::platform
