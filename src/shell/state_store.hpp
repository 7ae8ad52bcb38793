// One value per type, put once (normally by the setup routine) and found by type
// from any thread. Values live until the store is destroyed, i.e. process end.
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace orv::platform {

class StateStore {
 public:
  // Returns false (and keeps the old value) when a value of this type is present.
  template <class T>
  bool put(T value) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)));
    if (inserted) it->second = std::make_shared<T>(std::move(value));
    return inserted;
  }

  // The stored value or nullptr. The pointer stays valid for the store's life.
  template <class T>
  T* get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace orv::platform
