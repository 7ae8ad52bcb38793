// Files being written carry a temporary name in their destination folder and
// get their final name only after their checks pass, so an interrupted copy
// never leaves a truncated file under a camera's name. The temporary names
// are hidden, recognisable and never taken for media, sidecars or a copy
// that is already there.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_io.hpp"

namespace orv::file_ops {

// ".orvesta-<16 hex digits>.partial", a fresh one at every call.
std::string temporary_name();
bool is_temporary_name(std::string_view name);

// Removes the temporary files an earlier, interrupted run left in `folder`.
void remove_stale_temporaries(platform::FileIo& io, const std::filesystem::path& folder);

struct FinalName {
  std::filesystem::path path;
  std::error_code error;  // empty when the file now stands at `path`
};

// Renames `temporary` to `wanted`, never replacing a file: when `wanted` was
// taken meanwhile, the next free numbered form of `name` in `folder` is used.
FinalName give_final_name(platform::FileIo& io, const std::filesystem::path& temporary,
                          const std::filesystem::path& folder, const std::string& name,
                          const std::filesystem::path& wanted);

}  // namespace orv::file_ops
