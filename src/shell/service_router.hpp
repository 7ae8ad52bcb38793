// The shell's own service commands ("plugin:<family>|<command>" from a page),
// routed by key ("<family>|<command>") after the permission check.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace orv::platform {

struct ServiceCall {
  std::string key;           // "http|fetch"
  Json args;                 // the argument object
  std::string window_label;  // the calling window
  Responder responder;       // answer exactly once (it may be moved to another thread)
};

using ServiceHandler = std::function<void(Shell&, ServiceCall&)>;

class ServiceRouter {
 public:
  void add(std::string key, ServiceHandler handler) { handlers_[std::move(key)] = std::move(handler); }
  const ServiceHandler* find(std::string_view key) const {
    auto it = handlers_.find(key);
    return it == handlers_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, ServiceHandler, std::less<>> handlers_;
};

}  // namespace orv::platform
