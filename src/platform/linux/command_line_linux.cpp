#include "platform/command_line.hpp"

namespace orv::platform {

// Arguments are bytes on Linux; in a UTF-8 locale they already are UTF-8.
std::vector<std::string> command_line_arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace orv::platform
