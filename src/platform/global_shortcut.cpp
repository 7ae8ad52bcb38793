/*
 * Turns accelerator text such as "CmdOrCtrl+Shift+A" into an Accelerator and writes an Accelerator
 * in GTK form. parse_accelerator splits the text on '+', trims spaces, sets a flag for each
 * modifier word and hands every other token to key_name. key_name gives the key its canonical name
 * or refuses it. gtk_accelerator_text writes the modifiers in a fixed order, then the key.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "base/ascii.hpp"
#include "platform/global_shortcut.hpp"

namespace orv::platform {

namespace {

// Named keys: accepted spellings (lower case) and the GTK key name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kNamedKeys{{
    {"space", "space"},        {"enter", "Return"},     {"return", "Return"},   {"tab", "Tab"},
    {"escape", "Escape"},      {"esc", "Escape"},       {"backspace", "BackSpace"},
    {"delete", "Delete"},      {"del", "Delete"},       {"insert", "Insert"},   {"home", "Home"},
    {"end", "End"},            {"pageup", "Page_Up"},   {"pagedown", "Page_Down"},
    {"up", "Up"},              {"down", "Down"},        {"left", "Left"},       {"right", "Right"},
    {"arrowup", "Up"},         {"arrowdown", "Down"},   {"arrowleft", "Left"},  {"arrowright", "Right"},
    {"plus", "plus"},          {"minus", "minus"},
}};

// A single character is kept only when it is a letter (upper-cased) or a digit, so a symbol such
// as '+' must be written by name ("plus"). Longer tokens are matched without regard to case.
std::optional<std::string> key_name(std::string_view token) {
  if (token.size() == 1) {
    const char c = token[0];
    if (is_ascii_letter(c)) return std::string(1, upper_ascii(c));
    if (is_ascii_digit(c)) return std::string(1, c);
    return std::nullopt;
  }
  std::string name = lower_ascii(token);
  // For example "f05" parses to 5 and becomes "F5", while "f0" and "f25" are refused. A token that
  // starts with 'f' but has other letters, such as "foo", goes on to the named-key table.
  if (name.size() >= 2 && name[0] == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](char c) { return is_ascii_digit(c); })) {
    // from_chars, not stoi: a digit run too long for an int is a refused key, not an exception.
    int number = 0;
    const auto digits = std::string_view(name).substr(1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    // Function keys from F1 to F24 are the only ones accepted.
    if (number < 1 || number > 24) return std::nullopt;
    // Appended in place: g++ 12 at -O3 reports a false -Warray-bounds inside
    // the temporary that `"F" + digits` would build.
    std::string function_key = "F";
    function_key += std::to_string(number);
    return function_key;
  }
  // Several spellings share one GTK name, so "esc" and "escape" both give "Escape".
  for (const auto& [spelling, gtk] : kNamedKeys)
    if (spelling == name) return std::string(gtk);
  return std::nullopt;
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator accelerator;
  bool have_key = false;
  size_t start = 0;
  // `<=` lets a last, empty token through after a trailing '+', so "Ctrl+" and an empty text both
  // fail as an empty part rather than as having no key.
  while (start <= text.size()) {
    size_t end = text.find('+', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view token = text.substr(start, end - start);
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    if (token.empty()) return fail("invalid accelerator \"" + std::string(text) + "\": empty part");
    std::string name = lower_ascii(token);
    // Modifiers may repeat or come after the key: "A+ctrl+Ctrl" parses the same as "Ctrl+A".
    if (name == "cmdorctrl" || name == "commandorcontrol" || name == "cmdorcontrol" || name == "commandorctrl" ||
        name == "ctrl" || name == "control") {
      accelerator.ctrl = true;
    } else if (name == "shift") {
      accelerator.shift = true;
    } else if (name == "alt" || name == "option") {
      accelerator.alt = true;
    } else if (name == "super" || name == "meta" || name == "cmd" || name == "command") {
      accelerator.super = true;
    } else {
      // The unknown-key check comes before the duplicate check, so "A+Foo" is reported as an
      // unknown key and "A+B" as more than one key.
      auto key = key_name(token);
      if (!key) return fail("invalid accelerator \"" + std::string(text) + "\": unknown key " + std::string(token));
      if (have_key) return fail("invalid accelerator \"" + std::string(text) + "\": more than one key");
      accelerator.key = *key;
      have_key = true;
    }
    // After the last token, end equals the text's size, so start goes past it and the loop ends.
    start = end + 1;
  }
  if (!have_key) return fail("invalid accelerator \"" + std::string(text) + "\": no key");
  return accelerator;
}

// The modifier order is fixed whatever the parsed order was: "Shift+CmdOrCtrl+a" gives
// "<Ctrl><Shift>A".
std::string gtk_accelerator_text(const Accelerator& accelerator) {
  std::string text;
  if (accelerator.ctrl) text += "<Ctrl>";
  if (accelerator.shift) text += "<Shift>";
  if (accelerator.alt) text += "<Alt>";
  if (accelerator.super) text += "<Super>";
  return text + accelerator.key;
}

}  // namespace orv::platform
