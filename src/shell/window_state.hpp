// Window size and position kept across runs in ".window-state.json" of the
// configuration folder: one member per window label. Read once when the
// tracker is made, applied when a window is created, written at exit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/core_types.hpp"
#include "base/geometry.hpp"
#include "shell/shell.hpp"

namespace orv::platform {

inline constexpr const char* kWindowStateFileName = ".window-state.json";

struct WindowStateRecord {
  uint32_t width = 0, height = 0;  // physical pixels
  int32_t x = 0, y = 0;
  int32_t prev_x = 0, prev_y = 0;  // the position before the window was last maximized
  bool maximized = false, visible = false, decorated = true, fullscreen = false;
  bool operator==(const WindowStateRecord&) const = default;
};

using WindowStates = std::vector<std::pair<std::string, WindowStateRecord>>;  // file order

// A missing, unreadable or malformed file is no saved state.
WindowStates read_window_state_file(const std::filesystem::path& file);
// Pretty-printed JSON, two-space indent, fields in record order.
std::string serialize_window_states(const WindowStates& states);
// Written to a temporary file beside it and renamed over it; creates the folder.
Status write_window_state_file(const std::filesystem::path& file, const WindowStates& states);

// One per application. Calls come from the UI thread; a mutex keeps it sound
// from others too.
class WindowStateTracker {
 public:
  WindowStateTracker(std::filesystem::path file, std::vector<std::string> excluded_labels);

  // Applies the saved record, if any: decorations, size, position (when it is
  // on a monitor), maximized, fullscreen, and show + focus when it was visible.
  // A saved hidden state never hides a window.
  void on_window_created(Window& window);
  // Remembers the position while the window is not maximized (prev_x/prev_y).
  void on_window_moved(Window& window);
  // Captures every tracked window and writes the file. Records of windows not
  // open now are kept as they were read.
  Status save(const std::vector<std::shared_ptr<Window>>& windows);

 private:
  bool excluded(const std::string& label) const;
  // Replaces the label's record or adds it at the end (mutex held).
  void save_record(const std::string& label, const WindowStateRecord& record);

  std::filesystem::path file_;
  std::vector<std::string> excluded_labels_;
  std::mutex mutex_;
  WindowStates states_;
  std::vector<std::pair<std::string, PhysicalPosition>> normal_positions_;
};

}  // namespace orv::platform
