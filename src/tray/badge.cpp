/*
 * Builds the tray icon's picture and the taskbar overlay from shared tray state. A badge payload
 * stores the unread count, then refreshes the tooltip, the tray picture, the main window's overlay
 * and the launcher count. The theme watcher stores whether the theme is dark and refreshes the
 * picture after each change. refresh_tray_icon reads both values, so either path redraws the mark
 * and the dot together.
 */
#include "tray/badge.hpp"

#include <algorithm>
#include <cmath>

#include "tray/png_image.hpp"
#include "tray/tooltip.hpp"
#include "tray/tray_events.hpp"
#include "tray/tray_icons.hpp"
#include "tray/tray_state.hpp"

namespace orv::tray {

using platform::RgbaImage;
using platform::Shell;

namespace {

// Mixes the old channel toward the target by coverage and rounds. For example, old 0, target 239
// and coverage 0.5 give round(119.5) = 120.
uint8_t blend(uint8_t old_value, float target, float coverage) {
  const float mixed = std::round(float(old_value) * (1.0f - coverage) + target * coverage);
  return static_cast<uint8_t>(std::clamp(mixed, 0.0f, 255.0f));
}

}  // namespace

void draw_badge_dot(std::span<uint8_t> pixels, uint32_t width, float centre_x, float centre_y, float radius) {
  if (width == 0) return;
  // The row count comes from the buffer size, so any tail shorter than a full row is left
  // untouched.
  const size_t rows = (pixels.size() / 4) / width;
  for (size_t row = 0; row < rows; ++row) {
    for (uint32_t column = 0; column < width; ++column) {
      const float dx = float(column) - centre_x;
      const float dy = float(row) - centre_y;
      const float distance = std::sqrt(dx * dx + dy * dy);
      // Coverage is 1 up to half a pixel inside the radius and 0 from half a pixel outside it,
      // linear in between, which softens the edge.
      const float coverage = std::min(1.0f, std::max(0.0f, radius - distance + 0.5f));
      if (coverage == 0.0f) continue;
      uint8_t* pixel = &pixels[(row * width + column) * 4];
      for (int channel = 0; channel < 3; ++channel)
        pixel[channel] = blend(pixel[channel], float(kBadgeRed[channel]), coverage);
      pixel[3] = blend(pixel[3], 255.0f, coverage);
    }
  }
}

std::optional<RgbaImage> tray_icon_image(bool dark) {
  return decode_png_rgba(dark ? tray_icon_dark_png() : tray_icon_light_png());
}

RgbaImage taskbar_badge_image() {
  RgbaImage image{16, 16, std::vector<uint8_t>(16 * 16 * 4, 0)};
  draw_badge_dot(image.rgba, image.width, 7.5f, 7.5f, 7.5f);
  return image;
}

void refresh_tray_icon(Shell& shell) {
  TrayState& state = tray_state(shell);
  auto image = tray_icon_image(state.system_dark_theme.load());
  if (!image) return;  // the tray keeps its current picture
  if (state.badge_count.load() > 0) {
    const float width = float(image->width);
    // For a 32-pixel mark the radius is 7.04 and the centre is (23.96, 7.04), so the dot touches
    // the top and right edges.
    const float radius = 0.22f * width;
    draw_badge_dot(image->rgba, image->width, width - 1.0f - radius, radius, radius);
  }
  auto* tray = shell.services().tray;
  if (tray && tray->exists(std::string(kTrayId))) (void)tray->set_icon(std::string(kTrayId), *image);
}

void on_update_tray_badge(Shell& shell, const std::string& payload_json) {
  auto payload = decode_badge_payload(payload_json);
  if (!payload) return;
  tray_state(shell).badge_count.store(payload->count);
  update_tray_tooltip(shell);
  refresh_tray_icon(shell);
  auto main = shell.window("main");
  if (!main) return;
  if (payload->count > 0)
    (void)main->set_overlay_icon(taskbar_badge_image());
  else
    (void)main->set_overlay_icon(std::nullopt);
  // Docks and task managers that show a count read it from the launcher entry.
  if (auto* launcher = shell.services().launcher_badge) (void)launcher->set_count(payload->count);
}

void system_theme_watch_loop(Shell& shell) {
  TrayState& state = tray_state(shell);
  auto* source = shell.services().system_theme;
  if (!source) {
    state.system_dark_theme.store(true);
    refresh_tray_icon(shell);
    return;
  }
  for (;;) {
    const auto theme = source->current();
    // A theme that cannot be read counts as dark, as does having no theme source at all.
    state.system_dark_theme.store(!theme || *theme == platform::Theme::Dark);
    refresh_tray_icon(shell);
    if (!source->wait_for_change()) return;
  }
}

}  // namespace orv::tray
