/*
 * Maps each live handle token to the shared object it stands for, all under one mutex guarding
 * both the map and the serial counter. Each add mints a fresh token and stores the object; lookup
 * checks the token's kind bits, then finds it in the map; remove erases the entry and lets the
 * object go.
 */
#include <unordered_map>

#include "api/objects.hpp"

namespace qvx {

struct RegistryMap {
  struct Entry {
    uintptr_t kind;
    std::shared_ptr<void> object;
  };
  std::unordered_map<uintptr_t, Entry> entries;
};

Registry::Registry() : map_(std::make_unique<RegistryMap>()) {}

Registry& Registry::instance() {
  // Never destroyed: handles may be released from finalisers that run at
  // interpreter exit, after static destructors would have run.
  static Registry* registry = new Registry();
  return *registry;
}

// The serial fills the upper bits and the kind the low two: serial 5 as a model gives (5 << 2) | 2
// = 22. Serials start at 1, so no token is zero.
uintptr_t Registry::make_token(Kind kind) { return uintptr_t(next_serial_++ << 2) | kind; }

QVXenv Registry::add(std::shared_ptr<Environment> env) {
  std::lock_guard<std::mutex> lock(mutex_);
  uintptr_t token = make_token(kEnvironment);
  map_->entries.emplace(token, RegistryMap::Entry{kEnvironment, std::move(env)});
  return reinterpret_cast<QVXenv>(token);
}

QVXmodel Registry::add(std::shared_ptr<Model> model) {
  std::lock_guard<std::mutex> lock(mutex_);
  uintptr_t token = make_token(kModel);
  map_->entries.emplace(token, RegistryMap::Entry{kModel, std::move(model)});
  return reinterpret_cast<QVXmodel>(token);
}

void* Registry::add(std::shared_ptr<CallbackContext> context) {
  std::lock_guard<std::mutex> lock(mutex_);
  uintptr_t token = make_token(kCallbackContext);
  map_->entries.emplace(token, RegistryMap::Entry{kCallbackContext, std::move(context)});
  return reinterpret_cast<void*>(token);
}

std::shared_ptr<void> Registry::lookup(const void* handle, Kind kind) {
  const uintptr_t token = reinterpret_cast<uintptr_t>(handle);
  // A null or other-kind handle fails here without taking the lock. The returned shared_ptr keeps
  // the object alive after a concurrent remove.
  if ((token & 3u) != kind) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = map_->entries.find(token);
  if (it == map_->entries.end()) return nullptr;
  return it->second.object;
}

std::shared_ptr<Environment> Registry::find(QVXenv handle) {
  return std::static_pointer_cast<Environment>(lookup(handle, kEnvironment));
}

std::shared_ptr<Model> Registry::find(QVXmodel handle) {
  return std::static_pointer_cast<Model>(lookup(handle, kModel));
}

std::shared_ptr<CallbackContext> Registry::find_context(void* cbdata) {
  return std::static_pointer_cast<CallbackContext>(lookup(cbdata, kCallbackContext));
}

bool Registry::remove(const void* handle) {
  // The object's destructor thus runs without mutex_ held, so one that reaches the registry cannot
  // block on it.
  std::shared_ptr<void> released;  // destroyed after the lock is dropped
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = map_->entries.find(reinterpret_cast<uintptr_t>(handle));
    if (it == map_->entries.end()) return false;
    released = std::move(it->second.object);
    map_->entries.erase(it);
  }
  return true;
}

}  // namespace qvx
