// Companion files (metadata, thumbnails, proxies, subtitles) that travel with
// the media file they belong to, found once per assignment.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "file_ops/media_types.hpp"
#include "platform/file_io.hpp"

namespace orv::file_ops {

inline constexpr std::array<std::string_view, 9> SIDECAR_EXTENSIONS{"xml", "xmp", "thm", "lrf", "cpi",
                                                                    "srt", "smi", "ppn", "bim"};

// The sidecars of one source folder.
struct FolderSidecars {
  // lower-cased stem → sidecar paths in listing order
  std::map<std::string, std::vector<std::filesystem::path>> by_stem;
  // the part of a stem after its first '_' (when not empty) → those stems,
  // so that matching a media file looks up its candidates instead of
  // examining every stem of the folder
  std::map<std::string, std::vector<std::string>> by_suffix;
};

// folder text → its sidecars; a listed folder is present even when empty.
using SidecarIndex = std::map<std::string, FolderSidecars>;

SidecarIndex build_sidecar_index(const std::vector<MediaFile>& range, platform::FileIo& io);

// Whether a sidecar stem belongs to a media stem (both lower-cased).
bool sidecar_stem_matches(std::string_view media_stem, std::string_view sidecar_stem);

// The stems of `folder` that belong to a media stem, each once.
std::vector<std::string> matching_stems(const FolderSidecars& folder, const std::string& media_stem);

// What the sidecar step adds to an assignment's result.
struct SidecarOutcomes {
  std::vector<std::string>& errors;
  std::vector<std::string>& source_retained_files;
  std::vector<std::string>& sidecar_failed;
};

// A sidecar copied during a move, whose source waits for its media file.
struct PendingSidecarSource {
  std::filesystem::path path;
  std::string name;
  // The source as it was read, and its verified copy at the destination.
  platform::FileIdentity read_identity;
  std::filesystem::path copy;
};

struct SidecarCarry {
  // Every sidecar of the media file stands verified at the destination.
  bool all_verified = true;
  // Moving: copied sidecars whose source is deleted only after the media
  // file's own source.
  std::vector<PendingSidecarSource> sources_to_delete;
};

// A media file's folder, as the index names it, and its file name, from its
// path. A card's files come folder by folder: a path that begins with the
// text the previous one had before its name lies in the same folder, and
// only a new folder costs path objects.
class MediaPathSplitter {
 public:
  struct Parts {
    const std::string& folder;
    std::string_view name;
  };
  // Valid until the next call.
  Parts split(const std::string& path);

 private:
  std::string prefix_;  // the previous path up to its last separator, empty when it had none
  std::string folder_;
  std::string name_;
};

// The sidecar paths that belong to a media file (its folder and file name
// as MediaPathSplitter gives them), in matching order, whether handled
// already or not.
std::vector<std::filesystem::path> sidecars_of_media(const SidecarIndex& index, const std::string& folder,
                                                     std::string_view media_name);

// One sidecar made ready ahead of its media file's turn, so that its copy
// and read-back can run beside other files: nothing on the card is renamed
// or deleted and nothing gets a final name yet.
struct PreparedSidecar {
  enum class State {
    Present,     // already at the destination
    Renameable,  // moving within one volume: renamed when its turn comes
    Written,     // copied and verified under `temporary`
    Failed,
  };
  std::filesystem::path path;
  State state = State::Failed;
  std::filesystem::path dest;       // the free name seen when prepared
  std::filesystem::path temporary;  // Written
  bool from_medium = true;          // Written: the read-back reached the medium
  platform::FileIdentity source_identity;  // Written: the source as it was read
  std::string message;              // Failed
  // The cancel flag stood when the preparing ended: the sidecar counts as
  // reached by the cancel, as it would have been one file at a time.
  bool cancel_seen = false;
};

// The skip test, the choice of a name and, unless a rename will do, the
// verified copy under a temporary name. `cancelled` is asked before the
// first read and after each chunk; `before_copy`, when given, is asked once
// the sidecar turns out to need copying, before anything is written, and
// false fails the sidecar as cancelled.
PreparedSidecar prepare_sidecar(platform::FileIo& io, const std::filesystem::path& path,
                                const std::filesystem::path& dest_folder, bool keep_sidecar_sources,
                                const std::function<bool()>& cancelled,
                                const std::function<bool()>& before_copy = nullptr);

// Removes what a prepared sidecar left at the destination.
void discard_prepared(platform::FileIo& io, const std::vector<PreparedSidecar>& prepared);

// Brings the media file's sidecars (as `sidecars_of_media` gives them) into
// `dest_folder`. Keeping sidecar sources copies them; moving renames them
// where the volume allows and otherwise copies them, leaving their deletion
// to the caller. Sidecars found in `prepared` are taken from there (and
// removed from it); the others are prepared here.
SidecarCarry transfer_sidecars(platform::FileIo& io, const std::vector<std::filesystem::path>& sidecars,
                               const std::filesystem::path& dest_folder, bool keep_sidecar_sources,
                               std::set<std::string>& handled_sidecars, SidecarOutcomes outcomes,
                               std::vector<PreparedSidecar> prepared = {});

// Deletes the sources of a moved media file's copied sidecars. A source that
// changed since it was read stays on the card and its stale copy goes;
// one that cannot be examined stays too.
void delete_sidecar_sources(platform::FileIo& io, const std::vector<PendingSidecarSource>& sources,
                            SidecarOutcomes outcomes);

}  // namespace orv::file_ops
