// The deep-link service: the links the process was started with, and those a
// second launch hands over. A link counts only when it is the one argument
// after the program path and parses as a URL of a configured scheme.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.hpp"

namespace orv::platform {

struct ParsedLink {
  std::string scheme;  // lower case
  std::string text;    // the URL's standard serialisation
};

// Parses one argument as an absolute URL; the URL parser lives above the
// platform layer, so start-up passes it in.
using LinkParser = std::function<std::optional<ParsedLink>(std::string_view)>;

// The link of an argument list (program path first), or nothing.
std::optional<std::string> deep_link_from_arguments(const std::vector<std::string>& arguments,
                                                    const std::vector<std::string>& schemes,
                                                    const LinkParser& parse);

// `process_arguments` are the process's own (program path first). On a
// matching second launch the service replaces its current links and emits
// `deep-link://new-url` with a one-element array.
std::unique_ptr<DeepLinkService> make_deep_link_service(Shell& shell, std::vector<std::string> schemes,
                                                        const std::vector<std::string>& process_arguments,
                                                        LinkParser parse);

}  // namespace orv::platform
