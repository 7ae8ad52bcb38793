// Reading JSON text that comes from outside the process (the pages, files on
// disk, server answers) with bounds on its size and nesting depth. Every such
// text is read with the default options (only the size bound differs by
// source): 64 levels deep at most, and a member named twice anywhere refuses
// the whole text, since two readers of it could each take another one.
//
// The library reads any depth, but writing, copying or comparing a value
// recurses once per level, so a deeply nested text read without a bound
// crashes the process later, far from where it came in. Only whitespace may
// surround the value (no byte-order mark, no trailing text).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/core_types.hpp"

namespace orv {

// Deep enough for every record the program exchanges (they nest a few levels).
inline constexpr size_t kJsonMaxDepth = 64;

enum class RepeatedMembers {
  LastWins,           // the library's own rule
  RefuseInTopObject,  // a record's own members only
  RefuseAnywhere,
};

struct JsonReadOptions {
  size_t max_bytes = 1 << 20;
  size_t max_depth = kJsonMaxDepth;  // `{}` and `[]` are depth 1
  RepeatedMembers repeated = RepeatedMembers::RefuseAnywhere;
  // Read `\ud800` and other unpaired surrogate escapes (which JSON.stringify
  // writes for such strings) as U+FFFD and report them as a fault, instead of
  // refusing the whole text as not JSON.
  bool report_lone_surrogates = false;
};

enum class JsonFault {
  None,
  NotJson,        // syntax error, byte-order mark, trailing text
  TooLarge,       // longer than max_bytes; not read at all
  TooDeep,        // the containers below the bound are left out of `value`
  RepeatedMember,
  LoneSurrogate,
};

struct JsonRead {
  Json value;  // null for NotJson and TooLarge
  JsonFault fault = JsonFault::None;
  std::string detail;  // what was wrong, for messages; empty without a fault
  // Member names and array indices from the root to where the first fault
  // lies (empty for NotJson, TooLarge, or a fault in the root itself).
  std::vector<std::string> fault_path;

  bool ok() const { return fault == JsonFault::None; }
};

JsonRead read_json(std::string_view text, const JsonReadOptions& options);

}  // namespace orv
