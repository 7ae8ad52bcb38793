// Native listeners by event name. Shared by every shell backend: `dispatch`
// runs the matching handlers on the calling thread.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/shell.hpp"

namespace orv::platform {

class EventHub {
 public:
  ListenerId add(std::string event, EventHandler handler);
  void remove(ListenerId id);
  // Handlers are copied out of the lock, so a handler may listen or unlisten;
  // one added meanwhile hears the next event, one removed before its turn is
  // not called (a call already under way on another thread is not waited for).
  void dispatch(Shell& shell, std::string_view event, const std::string& payload_json);
  size_t count(std::string_view event) const;

 private:
  bool contains(ListenerId id) const;
  struct Entry {
    ListenerId id;
    std::string event;
    EventHandler handler;
  };
  mutable std::mutex mutex_;
  ListenerId next_id_ = 1;
  std::vector<Entry> entries_;
};

}  // namespace orv::platform
