/*
 * Parses JSON with the library's callback parser. It returns none for a leading UTF-8 byte-order
 * mark, for a parse error, or, under Refuse, for a key repeated in the top-level object.
 */
#include "session/strict_json.hpp"

#include <set>
#include <string>

namespace orv::session {

std::optional<Json> parse_json_text(std::string_view text, DuplicateMembers duplicates) {
  // The library skips a UTF-8 byte-order mark; a JSON text has none.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  std::set<std::string> top_level_keys;
  bool repeated = false;
  auto watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
    // Depth 1 is the top-level object's own members, so {"a":1,"a":2} is refused but a repeat
    // inside a nested object is not. Returning true keeps every element, so the callback only
    // watches.
    if (duplicates == DuplicateMembers::Refuse && event == Json::parse_event_t::key && depth == 1 &&
        !top_level_keys.insert(parsed.get<std::string>()).second)
      repeated = true;
    return true;
  };
  Json value = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
  if (value.is_discarded() || repeated) return std::nullopt;
  return value;
}

}  // namespace orv::session
