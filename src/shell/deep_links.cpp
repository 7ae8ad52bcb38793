/*
 * Picks a deep link out of argument lists and keeps it as the current link for the page. The
 * start-up arguments set the first value. Each second launch that carries a link replaces it and
 * emits an event, while a launch without one changes nothing. A mutex guards the stored list
 * between writers and readers.
 */
#include "shell/deep_links.hpp"

#include <algorithm>
#include <mutex>

#include "shell/shell.hpp"

namespace orv::platform {

std::optional<std::string> deep_link_from_arguments(const std::vector<std::string>& arguments,
                                                    const std::vector<std::string>& schemes,
                                                    const LinkParser& parse) {
  // Only the program path plus exactly one argument counts, so extra flags beside a link give no
  // link.
  if (arguments.size() != 2) return std::nullopt;
  auto link = parse(arguments[1]);
  if (!link) return std::nullopt;
  // The parsed scheme is compared exactly against the configured names, so they are expected in
  // the lower case the parser gives.
  if (std::find(schemes.begin(), schemes.end(), link->scheme) == schemes.end()) return std::nullopt;
  return link->text;
}

namespace {

class ArgumentDeepLinks : public DeepLinkService {
 public:
  ArgumentDeepLinks(Shell& shell, std::vector<std::string> schemes, LinkParser parse)
      : shell_(shell), schemes_(std::move(schemes)), parse_(std::move(parse)) {}

  // The list holds at most one link; passing nothing empties it.
  void set_current(std::optional<std::string> link) {
    std::lock_guard lock(mutex_);
    current_.clear();
    if (link) current_.push_back(std::move(*link));
  }

  Result<std::vector<std::string>> current() override {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock.
    return current_;
  }

  void handle_second_launch(const std::vector<std::string>& arguments) override {
    auto link = deep_link_from_arguments(arguments, schemes_, parse_);
    // A launch without a matching link neither clears the current link nor emits.
    if (!link) return;
    set_current(*link);
    shell_.emit("deep-link://new-url", Json::array({*link}));
  }

 private:
  Shell& shell_;
  std::vector<std::string> schemes_;
  LinkParser parse_;
  std::mutex mutex_;
  std::vector<std::string> current_;
};

}  // namespace

std::unique_ptr<DeepLinkService> make_deep_link_service(Shell& shell, std::vector<std::string> schemes,
                                                        const std::vector<std::string>& process_arguments,
                                                        LinkParser parse) {
  auto startup_link = deep_link_from_arguments(process_arguments, schemes, parse);
  auto service = std::make_unique<ArgumentDeepLinks>(shell, std::move(schemes), std::move(parse));
  service->set_current(std::move(startup_link));
  return service;
}

}  // namespace orv::platform
