/*
 * Saves and restores each window's size, place and mode as one JSON object keyed by window label.
 * The free functions convert between the file and an ordered list of records, refusing the whole
 * file on any bad member. They write through a temporary file and a rename. WindowStateTracker
 * loads the list once and applies a record when its window is created. It tracks each window's
 * last unmaximized position as it moves, and on save it merges the live window state into the list
 * under its mutex before writing.
 */
#include "shell/window_state.hpp"

#include <algorithm>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <system_error>

#include <fmt/format.h>

#include "base/json_text.hpp"
#include "base/small_file.hpp"

namespace orv::platform {
namespace {

// A few windows' records; a file far beyond that is not one we wrote.
constexpr uint64_t kMaxWindowStateBytes = 1 << 20;

// Accepts only a JSON integer that fits T. For uint32_t, -1 fails the lower bound and 5000000000
// fails the upper one, so an out-of-range value is refused rather than wrapped.
template <class T>
std::optional<T> integer_field(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  // An unsigned number is read as uint64_t, so values above the int64_t range survive and only the
  // upper bound applies on this path.
  if (it->is_number_unsigned()) {
    auto value = it->get<uint64_t>();
    if (value > static_cast<uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(value);
  }
  auto value = it->get<int64_t>();
  if (value < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
      value > static_cast<int64_t>(std::numeric_limits<T>::max()))
    return std::nullopt;
  return static_cast<T>(value);
}

std::optional<bool> bool_field(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// All ten fields are required. A member lacking any of them, or holding one of the wrong kind,
// decodes to nothing.
std::optional<WindowStateRecord> decode_record(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto width = integer_field<uint32_t>(value, "width");
  auto height = integer_field<uint32_t>(value, "height");
  auto x = integer_field<int32_t>(value, "x");
  auto y = integer_field<int32_t>(value, "y");
  auto prev_x = integer_field<int32_t>(value, "prev_x");
  auto prev_y = integer_field<int32_t>(value, "prev_y");
  auto maximized = bool_field(value, "maximized");
  auto visible = bool_field(value, "visible");
  auto decorated = bool_field(value, "decorated");
  auto fullscreen = bool_field(value, "fullscreen");
  if (!width || !height || !x || !y || !prev_x || !prev_y || !maximized || !visible || !decorated || !fullscreen)
    return std::nullopt;
  return WindowStateRecord{*width, *height, *x, *y, *prev_x, *prev_y, *maximized, *visible, *decorated, *fullscreen};
}

Json encode_record(const WindowStateRecord& record) {
  Json object = Json::object();
  object["width"] = record.width;
  object["height"] = record.height;
  object["x"] = record.x;
  object["y"] = record.y;
  object["prev_x"] = record.prev_x;
  object["prev_y"] = record.prev_y;
  object["maximized"] = record.maximized;
  object["visible"] = record.visible;
  object["decorated"] = record.decorated;
  object["fullscreen"] = record.fullscreen;
  return object;
}

const WindowStateRecord* find_record(const WindowStates& states, const std::string& label) {
  for (const auto& [name, record] : states)
    if (name == label) return &record;
  return nullptr;
}

// A saved position is used only when the window would overlap a monitor, so a
// monitor unplugged since the last run does not leave it out of sight. With
// no monitor list to go by, the position is trusted.
bool position_usable(Window& window, const WindowStateRecord& record, PhysicalPosition position) {
  auto monitors = window.available_monitors();
  if (!monitors || monitors->empty()) return true;
  int64_t left = position.x;
  int64_t top = position.y;
  int64_t right = left + std::max<int64_t>(record.width, 1);
  int64_t bottom = top + std::max<int64_t>(record.height, 1);
  for (const auto& monitor : *monitors) {
    int64_t m_left = monitor.position.x;
    int64_t m_top = monitor.position.y;
    int64_t m_right = m_left + monitor.size.width;
    int64_t m_bottom = m_top + monitor.size.height;
    if (left < m_right && right > m_left && top < m_bottom && bottom > m_top) return true;
  }
  return false;
}

std::string temporary_name(const std::filesystem::path& file) {
  // One generator and one mutex are shared by all calls. They give each temporary file a random
  // 16-digit hex suffix, so two writes do not pick the same name.
  static std::mt19937_64 generator{std::random_device{}()};
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  return fmt::format("{}.tmp-{:016x}", file.filename().string(), generator());
}

}  // namespace

WindowStates read_window_state_file(const std::filesystem::path& file) {
  auto text = read_small_file(file, kMaxWindowStateBytes);
  // Any read failure, including a file over the 1 MiB limit, yields an empty list.
  if (!text) return {};
  JsonRead read = read_json(*text, {});
  if (!read.ok() || !read.value.is_object()) return {};
  const Json& document = read.value;
  WindowStates states;
  for (const auto& [label, value] : document.items()) {
    auto record = decode_record(value);
    if (!record) return {};  // one bad member makes the whole file unusable
    states.emplace_back(label, *record);
  }
  return states;
}

std::string serialize_window_states(const WindowStates& states) {
  Json document = Json::object();
  for (const auto& [label, record] : states) document[label] = encode_record(record);
  return document.dump(2);
}

Status write_window_state_file(const std::filesystem::path& file, const WindowStates& states) {
  std::error_code error;
  if (file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) return fail(fmt::format("window state: cannot create {}: {}", file.parent_path().string(), error.message()));
  }
  // The temporary sits in the target's folder, so the rename below replaces the old file only
  // after the whole new text has been written.
  std::filesystem::path temporary = file.parent_path() / temporary_name(file);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return fail(fmt::format("window state: cannot write {}", temporary.string()));
    out << serialize_window_states(states);
    // Flushing before the stream check catches a write error before the rename. After such an
    // error, the incomplete temporary is removed.
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(temporary, error);
      return fail(fmt::format("window state: cannot write {}", temporary.string()));
    }
  }
  std::filesystem::rename(temporary, file, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return fail(fmt::format("window state: cannot replace {}: {}", file.string(), error.message()));
  }
  return {};
}

WindowStateTracker::WindowStateTracker(std::filesystem::path file, std::vector<std::string> excluded_labels)
    : file_(std::move(file)), excluded_labels_(std::move(excluded_labels)) {
  // Records of excluded labels are dropped on load, so the next save writes the file without them.
  for (auto& [label, record] : read_window_state_file(file_))
    if (!excluded(label)) states_.emplace_back(std::move(label), record);
}

bool WindowStateTracker::excluded(const std::string& label) const {
  return std::find(excluded_labels_.begin(), excluded_labels_.end(), label) != excluded_labels_.end();
}

void WindowStateTracker::on_window_created(Window& window) {
  if (excluded(window.label())) return;
  WindowStateRecord record;
  {
    std::lock_guard lock(mutex_);
    const auto* saved = find_record(states_, window.label());
    // A window with no saved record keeps the geometry it was created with.
    if (!saved) return;
    record = *saved;
  }
  // Each step is independent: one the window refuses does not stop the rest.
  (void)window.set_decorations(record.decorated);
  // A zero width or height, as in a default record, leaves the size alone.
  if (record.width > 0 && record.height > 0) (void)window.set_outer_size({record.width, record.height});
  // A maximized window is placed where it was before, so it maximizes on that
  // monitor and returns there when restored.
  PhysicalPosition position = record.maximized ? PhysicalPosition{record.prev_x, record.prev_y}
                                               : PhysicalPosition{record.x, record.y};
  if (position_usable(window, record, position)) (void)window.set_position(position);
  // Maximized and fullscreen are set both ways, so a window created maximized or fullscreen
  // returns to normal when the record says it was not.
  if (record.maximized) {
    (void)window.maximize();
  } else if (auto maximized = window.is_maximized(); maximized && *maximized) {
    (void)window.unmaximize();
  }
  if (record.fullscreen) {
    (void)window.set_fullscreen(true);
  } else if (auto fullscreen = window.is_fullscreen(); fullscreen && *fullscreen) {
    (void)window.set_fullscreen(false);
  }
  if (record.visible) {
    (void)window.show();
    (void)window.set_focus();
  }
}

void WindowStateTracker::on_window_moved(Window& window) {
  if (excluded(window.label())) return;
  auto maximized = window.is_maximized();
  // Only a position taken while the window is known not to be maximized is kept. If the maximized
  // state cannot be read, the move is ignored.
  if (!maximized || *maximized) return;
  auto position = window.outer_position();
  if (!position) return;
  std::lock_guard lock(mutex_);
  for (auto& [label, remembered] : normal_positions_) {
    if (label == window.label()) {
      remembered = *position;
      return;
    }
  }
  normal_positions_.emplace_back(window.label(), *position);
}

void WindowStateTracker::save_record(const std::string& label, const WindowStateRecord& record) {
  for (auto& [name, existing] : states_) {
    if (name == label) {
      existing = record;
      return;
    }
  }
  states_.emplace_back(label, record);
}

Status WindowStateTracker::save(const std::vector<std::shared_ptr<Window>>& windows) {
  // The records are built and copied under the mutex, and the file is written after the lock is
  // released.
  WindowStates snapshot;
  {
    std::lock_guard lock(mutex_);
    for (const auto& window : windows) {
      if (!window || excluded(window->label())) continue;
      auto size = window->outer_size();
      auto position = window->outer_position();
      auto maximized = window->is_maximized();
      auto visible = window->is_visible();
      auto decorated = window->is_decorated();
      auto fullscreen = window->is_fullscreen();
      // A window that cannot be asked keeps what was saved before.
      if (!size || !position || !maximized || !visible || !decorated || !fullscreen) continue;

      // prev_x and prev_y start as the current position. They are replaced below only for a
      // maximized window.
      WindowStateRecord record{size->width, size->height, position->x, position->y, position->x, position->y,
                               *maximized, *visible, *decorated, *fullscreen};
      // A minimized window's own frame is the small placeholder the system
      // parks off screen; the place it returns to is what the next run wants.
      if (auto minimized = window->is_minimized(); minimized && *minimized) {
        // With the normal placement at hand, size, position and maximized all come from it, and
        // the remembered moves are not consulted. Without it, the window falls through to the
        // ordinary path.
        if (auto normal = window->normal_placement()) {
          record.width = normal->size.width;
          record.height = normal->size.height;
          record.x = record.prev_x = normal->position.x;
          record.y = record.prev_y = normal->position.y;
          record.maximized = normal->maximized;
          save_record(window->label(), record);
          continue;
        }
      }
      std::optional<PhysicalPosition> normal;
      for (const auto& [label, remembered] : normal_positions_)
        if (label == window->label()) normal = remembered;
      // A maximized frame's position is not the place to restore. The restore place comes from the
      // last unmaximized move seen this run, else from the saved record, else it stays the frame's
      // position. For example, a window moved to (100, 50) and then maximized saves prev_x 100 and
      // prev_y 50.
      if (*maximized) {
        if (normal) {
          record.prev_x = normal->x;
          record.prev_y = normal->y;
        } else if (const auto* saved = find_record(states_, window->label())) {
          record.prev_x = saved->prev_x;
          record.prev_y = saved->prev_y;
        }
      }

      save_record(window->label(), record);
    }
    snapshot = states_;
  }
  return write_window_state_file(file_, snapshot);
}

}  // namespace orv::platform
