// A card transfer when the user's session ends (signing out, shutting down):
// the system is asked to wait while one runs, and if the session ends anyway
// the transfer is cancelled as the cancel command does it (a source goes only
// after its copy was verified) and given a short while to stop.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace orv::file_ops {

inline constexpr const char* kSessionEndBlockReason =
    "Kart aktarımı sürüyor. Oturum şimdi kapanırsa aktarım iptal edilir.";
inline constexpr std::chrono::milliseconds kSessionEndTransferWait{3000};

// The reason to show while the session's end waits: set while a transfer runs.
std::optional<std::string> session_end_block_reason();

// Cancels the running transfer, if any, and waits at most `limit` for it to
// stop; true when no transfer runs any more.
bool stop_transfer_for_session_end(std::chrono::milliseconds limit = kSessionEndTransferWait);

}  // namespace orv::file_ops
