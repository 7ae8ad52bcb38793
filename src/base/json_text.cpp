#include "base/json_text.hpp"

#include <fmt/format.h>

#include <optional>
#include <utility>

namespace orv {

namespace {

// Stands in for an unpaired surrogate escape while the library reads the text:
// a noncharacter, kept for a program's internal use, so a page never means it.
constexpr std::string_view kSurrogateMarkEscape = "\\uFDD0";
constexpr std::string_view kSurrogateMark = "\xEF\xB7\x90";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::optional<unsigned> hex4(std::string_view text, size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    value <<= 4;
    if (c >= '0' && c <= '9')
      value |= unsigned(c - '0');
    else if (c >= 'a' && c <= 'f')
      value |= unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      value |= unsigned(c - 'A' + 10);
    else
      return std::nullopt;
  }
  return value;
}

// A copy of `text` with every unpaired surrogate escape inside a string
// replaced by the mark (same length), or none when there is no such escape.
std::optional<std::string> mark_lone_surrogates(std::string_view text) {
  std::optional<std::string> marked;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      if (c == '"') in_string = true;
      continue;
    }
    if (c == '"') {
      in_string = false;
      continue;
    }
    if (c != '\\') continue;
    if (i + 1 >= text.size()) break;
    if (text[i + 1] != 'u') {
      ++i;  // a two-character escape
      continue;
    }
    auto unit = hex4(text, i + 2);
    if (!unit) {
      ++i;  // malformed; the library reports it
      continue;
    }
    const bool high = *unit >= 0xD800 && *unit <= 0xDBFF;
    const bool low = *unit >= 0xDC00 && *unit <= 0xDFFF;
    if (high && i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u') {
      if (auto next = hex4(text, i + 8); next && *next >= 0xDC00 && *next <= 0xDFFF) {
        i += 11;  // a proper pair
        continue;
      }
    }
    if (high || low) {
      if (!marked) marked.emplace(text);
      marked->replace(i, kSurrogateMarkEscape.size(), kSurrogateMarkEscape);
    }
    i += 5;
  }
  return marked;
}

// Builds the value like the library's own reader, but refuses to descend past
// the depth bound (those containers are skipped, not built) and notes the
// first repeated member or marked surrogate together with where it lies.
class BoundedBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  BoundedBuilder(const JsonReadOptions& options, bool marks_present, JsonRead& out)
      : options_(options), marks_present_(marks_present), out_(out) {}

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool value) { return add(Json(value)); }
  bool number_integer(number_integer_t value) { return add(Json(value)); }
  bool number_unsigned(number_unsigned_t value) { return add(Json(value)); }
  bool number_float(number_float_t value, const string_t&) { return add(Json(value)); }
  bool binary(binary_t&) { return false; }  // only binary formats have these
  bool string(string_t& value) {
    if (skipping_ == 0) check_marks(value, /*is_key=*/false);
    return add(Json(std::move(value)));
  }

  bool start_object(size_t) { return open(Json::object()); }
  bool start_array(size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    if (skipping_ > 0) return true;
    Frame& frame = frames_.back();
    check_marks(name, /*is_key=*/true);
    if (frame.container->contains(name)) {
      const bool refuse = options_.repeated == RepeatedMembers::RefuseAnywhere ||
                          (options_.repeated == RepeatedMembers::RefuseInTopObject && frames_.size() == 1);
      if (refuse) note(JsonFault::RepeatedMember, fmt::format("duplicate field `{}`", name), name);
    }
    frame.key = std::move(name);
    return true;
  }

  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& error) {
    out_.fault = JsonFault::NotJson;
    out_.detail = error.what();
    out_.fault_path.clear();
    return false;
  }

 private:
  struct Frame {
    Json* container;
    std::string key;  // the member being read, in an object
  };

  // An array's open element is its last one; the innermost array's next.
  std::vector<std::string> path_here() const {
    std::vector<std::string> path;
    for (size_t i = 0; i < frames_.size(); ++i) {
      const Json& container = *frames_[i].container;
      const bool innermost = i + 1 == frames_.size();
      path.push_back(container.is_array() ? std::to_string(container.size() - (innermost ? 0 : 1))
                                          : frames_[i].key);
    }
    return path;
  }

  void note(JsonFault fault, std::string detail, std::optional<std::string> last = std::nullopt) {
    if (out_.fault != JsonFault::None) return;
    out_.fault = fault;
    out_.detail = std::move(detail);
    out_.fault_path = path_here();
    // A repeated key names the member itself, not the one read before it.
    if (last && !out_.fault_path.empty()) out_.fault_path.back() = *last;
  }

  void check_marks(string_t& text, bool is_key) {
    if (!marks_present_ || text.find(kSurrogateMark) == std::string::npos) return;
    size_t at = 0;
    while ((at = text.find(kSurrogateMark, at)) != std::string::npos) {
      text.replace(at, kSurrogateMark.size(), kReplacement);
      at += kReplacement.size();
    }
    if (is_key)
      note(JsonFault::LoneSurrogate, "lone surrogate in a member name", text);
    else
      note(JsonFault::LoneSurrogate, "lone surrogate in a string");
  }

  // Where the next value goes; null at the root.
  Json* slot() {
    if (frames_.empty()) return &out_.value;
    Frame& frame = frames_.back();
    if (frame.container->is_array()) {
      frame.container->push_back(nullptr);
      return &frame.container->back();
    }
    return &(*frame.container)[frame.key];
  }

  bool add(Json value) {
    if (skipping_ > 0) return true;
    *slot() = std::move(value);
    return true;
  }

  bool open(Json empty) {
    if (skipping_ > 0) {
      ++skipping_;
      return true;
    }
    if (frames_.size() >= options_.max_depth) {
      note(JsonFault::TooDeep, fmt::format("the value is nested deeper than {} levels", options_.max_depth));
      skipping_ = 1;
      return true;
    }
    Json* target = slot();
    *target = std::move(empty);
    frames_.push_back({target, {}});
    return true;
  }

  bool close() {
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    frames_.pop_back();
    return true;
  }

  const JsonReadOptions& options_;
  bool marks_present_;
  JsonRead& out_;
  std::vector<Frame> frames_;
  size_t skipping_ = 0;
};

}  // namespace

JsonRead read_json(std::string_view text, const JsonReadOptions& options) {
  JsonRead result;
  if (text.size() > options.max_bytes) {
    result.fault = JsonFault::TooLarge;
    result.detail = fmt::format("the JSON text is longer than {} bytes", options.max_bytes);
    return result;
  }
  // The library skips a UTF-8 byte-order mark; a JSON text has none.
  if (text.starts_with("\xEF\xBB\xBF")) {
    result.fault = JsonFault::NotJson;
    result.detail = "the JSON text starts with a byte-order mark";
    return result;
  }
  std::optional<std::string> marked;
  if (options.report_lone_surrogates) marked = mark_lone_surrogates(text);
  const std::string_view input = marked ? std::string_view(*marked) : text;

  BoundedBuilder builder(options, marked.has_value(), result);
  const bool read = Json::sax_parse(input.begin(), input.end(), &builder, Json::input_format_t::json, true);
  if (!read || result.fault == JsonFault::NotJson) {
    if (result.fault != JsonFault::NotJson) {
      result.fault = JsonFault::NotJson;
      result.detail = "the text is not JSON";
    }
    result.fault_path.clear();
    result.value = nullptr;
  }
  return result;
}

}  // namespace orv
