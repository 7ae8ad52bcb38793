// JSON text read the strict way the stored records and server answers need:
// whitespace around the value and nothing else (no byte-order mark, no
// trailing text), and optionally no member named twice in the top-level
// object, which the library would otherwise let the last one win.
#pragma once

#include <optional>
#include <string_view>

#include "platform/core_types.hpp"

namespace orv::session {

enum class DuplicateMembers { Refuse, LastWins };

// Key order kept; none when the text is not such a JSON value.
std::optional<Json> parse_json_text(std::string_view text, DuplicateMembers duplicates);

}  // namespace orv::session
