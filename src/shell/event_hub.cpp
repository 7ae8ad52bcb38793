#include "shell/event_hub.hpp"

#include <algorithm>

namespace orv::platform {

ListenerId EventHub::add(std::string event, EventHandler handler) {
  std::lock_guard lock(mutex_);
  const ListenerId id = next_id_++;
  entries_.push_back({id, std::move(event), std::move(handler)});
  return id;
}

void EventHub::remove(ListenerId id) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
}

void EventHub::dispatch(Shell& shell, std::string_view event, const std::string& payload_json) {
  std::vector<EventHandler> handlers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_)
      if (entry.event == event) handlers.push_back(entry.handler);
  }
  for (auto& handler : handlers) handler(shell, payload_json);
}

size_t EventHub::count(std::string_view event) const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                           [&](const Entry& e) { return e.event == event; }));
}

}  // namespace orv::platform
