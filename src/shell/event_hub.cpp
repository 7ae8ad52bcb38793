/*
 * Keeps listeners in registration order in one vector guarded by one mutex, with ids from a
 * counter that starts at 1. Dispatch copies out the handlers whose name matches, then calls them
 * outside the lock, skipping any removed meanwhile.
 */
#include "shell/event_hub.hpp"

#include <algorithm>

namespace orv::platform {

ListenerId EventHub::add(std::string event, EventHandler handler) {
  std::lock_guard lock(mutex_);
  // The counter only grows, so every registration gets a distinct id, and removing an id that is
  // unknown or already removed does nothing.
  const ListenerId id = next_id_++;
  entries_.push_back({id, std::move(event), std::move(handler)});
  return id;
}

void EventHub::remove(ListenerId id) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
}

void EventHub::dispatch(Shell& shell, std::string_view event, const std::string& payload_json) {
  // Copying under the lock and calling afterwards lets a handler call add or remove without
  // relocking the non-recursive mutex.
  std::vector<std::pair<ListenerId, EventHandler>> handlers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_)
      if (entry.event == event) handlers.emplace_back(entry.id, entry.handler);
  }
  for (auto& [id, handler] : handlers) {
    // An earlier handler may have removed this one (its owner going away).
    if (!contains(id)) continue;
    handler(shell, payload_json);
  }
}

bool EventHub::contains(ListenerId id) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [id](const Entry& entry) { return entry.id == id; });
}

// Counts listeners whose name equals the event exactly.
size_t EventHub::count(std::string_view event) const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                           [&](const Entry& e) { return e.event == event; }));
}

}  // namespace orv::platform
