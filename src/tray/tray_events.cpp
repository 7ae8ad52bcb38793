/*
 * Decodes the JSON payloads of the interface's tray events into plain structs. Each decoder parses
 * the text and maps its fields by name or by position through record_fields. It then checks each
 * field with a required or optional reader. Any failure yields nullopt, and the listener does
 * nothing.
 */
#include "tray/tray_events.hpp"

#include <initializer_list>
#include <limits>
#include <string_view>
#include <vector>

#include "base/json_text.hpp"

namespace orv::tray {

namespace {

// The named members of an object (null pointer when absent), or the elements of
// an array with exactly one element per field.
std::optional<std::vector<const Json*>> record_fields(const Json& payload,
                                                      std::initializer_list<std::string_view> names) {
  // An object is read by name, so key order and extra keys do not matter; an array is read by
  // position, so [true, null, "Write"] decodes as a timer payload. Any other JSON value fails.
  std::vector<const Json*> fields;
  if (payload.is_object()) {
    for (auto name : names) {
      auto it = payload.find(name);
      // A missing key becomes nullptr: required readers reject it, and optional readers treat it
      // as none.
      fields.push_back(it == payload.end() ? nullptr : &*it);
    }
    return fields;
  }
  if (payload.is_array() && payload.size() == names.size()) {
    for (const auto& element : payload) fields.push_back(&element);
    return fields;
  }
  return std::nullopt;
}

std::optional<Json> parse(const std::string& text) {
  // A parse error ends the decode with nullopt.
  JsonRead read = read_json(text, {});
  if (!read.ok()) return std::nullopt;
  return std::move(read.value);
}

std::optional<bool> required_bool(const Json* field) {
  if (!field || !field->is_boolean()) return std::nullopt;
  return field->get<bool>();
}

// Whole non-negative numbers only: a fraction or a sign makes the field invalid.
std::optional<uint64_t> required_u64(const Json* field) {
  if (!field) return std::nullopt;
  if (field->is_number_unsigned()) return field->get<uint64_t>();
  // A signed value is accepted when it is non-negative, so -3 fails while 3 passes; a float value
  // such as 1.5 matches neither branch.
  if (field->is_number_integer() && field->get<int64_t>() >= 0) return static_cast<uint64_t>(field->get<int64_t>());
  return std::nullopt;
}

// Absent or null is "none"; anything else must decode. The outer optional is
// the decoding failure.
std::optional<std::optional<uint64_t>> optional_u64(const Json* field) {
  // Example: null or a missing key gives a present outer value holding none; "abc" gives nullopt,
  // which fails the whole payload.
  if (!field || field->is_null()) return std::optional<uint64_t>{};
  auto value = required_u64(field);
  if (!value) return std::nullopt;
  return std::optional<uint64_t>{*value};
}

std::optional<std::optional<std::string>> optional_string(const Json* field) {
  if (!field || field->is_null()) return std::optional<std::string>{};
  if (!field->is_string()) return std::nullopt;
  return std::optional<std::string>{field->get<std::string>()};
}

}  // namespace

std::optional<BadgePayload> decode_badge_payload(const std::string& payload_json) {
  auto payload = parse(payload_json);
  if (!payload) return std::nullopt;
  auto fields = record_fields(*payload, {"count"});
  if (!fields) return std::nullopt;
  auto count = required_u64((*fields)[0]);
  // Counts above 4294967295 do not fit BadgePayload's uint32_t, so they reject the payload instead
  // of being truncated.
  if (!count || *count > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return BadgePayload{static_cast<uint32_t>(*count)};
}

std::optional<TimerPayload> decode_timer_payload(const std::string& payload_json) {
  auto payload = parse(payload_json);
  if (!payload) return std::nullopt;
  auto fields = record_fields(*payload, {"active", "startedAtMs", "taskTitle"});
  if (!fields) return std::nullopt;
  auto active = required_bool((*fields)[0]);
  auto started = optional_u64((*fields)[1]);
  auto title = optional_string((*fields)[2]);
  // Every field is read before the check, and one bad field, such as a numeric title, rejects the
  // whole payload.
  if (!active || !started || !title) return std::nullopt;
  return TimerPayload{*active, *started, *title};
}

std::optional<PomoPayload> decode_pomo_payload(const std::string& payload_json) {
  auto payload = parse(payload_json);
  if (!payload) return std::nullopt;
  auto fields = record_fields(*payload, {"running", "startedAtMs", "workMin", "breakMin"});
  if (!fields) return std::nullopt;
  auto running = required_bool((*fields)[0]);
  auto started = optional_u64((*fields)[1]);
  auto work = required_u64((*fields)[2]);
  auto rest = required_u64((*fields)[3]);
  // workMin and breakMin are required, while startedAtMs may be null or missing.
  if (!running || !started || !work || !rest) return std::nullopt;
  return PomoPayload{*running, *started, *work, *rest};
}

std::optional<ThemePayload> decode_theme_payload(const std::string& payload_json) {
  auto payload = parse(payload_json);
  if (!payload) return std::nullopt;
  auto fields = record_fields(*payload, {"dark"});
  if (!fields) return std::nullopt;
  auto dark = required_bool((*fields)[0]);
  if (!dark) return std::nullopt;
  return ThemePayload{*dark};
}

// The tray follows the system theme, not the interface's; decoded and ignored.
void on_theme_changed(platform::Shell&, const std::string& payload_json) { (void)decode_theme_payload(payload_json); }

}  // namespace orv::tray
