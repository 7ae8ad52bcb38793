// Single instance: the first process listens under a name formed from the
// application identifier; a second launch hands it its working folder and
// arguments and then exits with code 0.
//
// The hand-over message is UTF-8 text: the working folder, "|", the arguments
// (program path first) joined with "|", then one NUL byte. Inside a piece a
// "|" is written as ESC "b" and ESC as ESC "e"; every other byte is itself, so
// a launch holding neither is sent exactly as the plain join. The round trip
// gives back every folder and argument that is UTF-8 without a NUL.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/core_types.hpp"

namespace orv::platform {

class Shell;

struct SecondLaunch {
  std::string working_folder;
  std::vector<std::string> arguments;
};

// Called on the UI thread of the running instance.
using SecondLaunchHandler =
    std::function<void(Shell&, const std::vector<std::string>& arguments, const std::string& working_folder)>;

std::string encode_second_launch(const SecondLaunch& launch);
// Reads up to the first NUL (invalid UTF-8 replaced by U+FFFD), splits at
// every "|" and undoes the escapes in each piece: the first piece is the
// folder, the rest are the arguments.
SecondLaunch decode_second_launch(std::string_view message);

// Invalid sequences become U+FFFD, one per maximal invalid subpart.
std::string utf8_lossy(std::string_view bytes);

// The process's working folder as text; empty when unreadable or not UTF-8.
std::string working_folder_text();

// The name the running instance listens under: identifier + "-sim".
std::string single_instance_name(std::string_view identifier);

// How long the running instance waits for one hand-over to arrive in full; a
// peer still sending after that is dropped. Each connection has its own, so a
// slow one holds up no other.
inline constexpr std::chrono::milliseconds kHandOverReadLimit{2000};
// How long a second launch spends reaching the running instance, checking
// who it is and handing over, in all; past it the launch runs on its own.
inline constexpr std::chrono::milliseconds kHandOverSendLimit{2000};

enum class InstanceRole {
  Primary,     // this process is the running instance and listens
  Standalone,  // another process holds the name but did not take the hand-over: run normally
  HandedOver,  // the running instance has the arguments: tidy up and exit 0
};

// Keeps the running instance's listener; destroying it stops listening.
class SingleInstanceListener {
 public:
  virtual ~SingleInstanceListener() = default;
};

struct SingleInstance {
  InstanceRole role = InstanceRole::Standalone;
  std::unique_ptr<SingleInstanceListener> listener;  // set for Primary; keep it for the process
};

// `arguments` are this process's own, program path first. Only peers of the
// same user are talked to, in both directions.
Result<SingleInstance> acquire_single_instance(Shell& shell, const std::string& identifier,
                                               const std::vector<std::string>& arguments,
                                               SecondLaunchHandler handler,
                                               std::chrono::milliseconds read_limit = kHandOverReadLimit);

}  // namespace orv::platform
