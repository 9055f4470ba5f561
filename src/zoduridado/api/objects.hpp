// The objects behind the opaque handles, and the registry that makes stale or
// foreign handles harmless.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "api/checks.hpp"
#include "core/log.hpp"
#include "core/params.hpp"
#include "core/stop_flag.hpp"
#include "store/model_store.hpp"
#include "zoduridado.h"

namespace qvx {

struct CallbackContext;  // api/callback_bridge.hpp

struct Environment {
  std::mutex mutex;  // guards params: a solve copies them from another thread
  Parameters params;
  Logger log;
  bool owned_by_model = false;  // a model's own environment cannot be freed
};

struct Model {
  std::mutex mutex;  // serialises the calls on this model
  std::atomic<bool> solving{false};
  std::atomic<bool> free_requested{false};
  StopFlag stop;  // the running solve's engines poll it; freeing raises it
  QVXenv env_handle = nullptr;
  std::shared_ptr<Environment> env;
  ModelStore store;
  QVXcallback callback = nullptr;
  void* usrdata = nullptr;
  QVXinterruptcheck interrupt_check = nullptr;  // what the solves watch (StopFlag::watch)
  void* interrupt_usrdata = nullptr;
  RepeatFinder repeats;  // scratch for the repeated-index checks
};

// Handles are tokens, not addresses: a serial number that is never reused,
// tagged with the object's kind. A freed handle therefore never becomes valid
// again, and a handle of one kind is never taken for another.
class Registry {
 public:
  static Registry& instance();

  QVXenv add(std::shared_ptr<Environment> env);
  QVXmodel add(std::shared_ptr<Model> model);
  // The cbdata of one running callback.
  void* add(std::shared_ptr<CallbackContext> context);
  std::shared_ptr<Environment> find(QVXenv handle);
  std::shared_ptr<Model> find(QVXmodel handle);
  std::shared_ptr<CallbackContext> find_context(void* cbdata);
  // Removes the handle; false when it was not live.
  bool remove(const void* handle);

 private:
  enum Kind : uintptr_t { kEnvironment = 1, kModel = 2, kCallbackContext = 3 };
  uintptr_t make_token(Kind kind);
  std::shared_ptr<void> lookup(const void* handle, Kind kind);

  std::mutex mutex_;
  uint64_t next_serial_ = 1;
  std::unique_ptr<struct RegistryMap> map_;
  Registry();
};

// Runs one C entry point: out-of-memory becomes NOMEMORY and no exception
// escapes, but a forced unwind goes on. That is a thread being ended
// (pthread_exit) inside the user's callback or interrupt check, as Python
// ends a daemon thread that asks for its interpreter lock back at exit;
// swallowing it aborts the process. It carries no C++ exception, hence the
// test (caught by its type, abi::__forced_unwind, a reference is bound to no
// object, which UBSan reports). The thread's record of a refused argument is
// for this call alone.
template <class F>
int guarded(F&& body) {
  try {
    clear_refusal();
    return body();
  } catch (const std::bad_alloc&) {
    return QVX_ERR_NOMEMORY;
  } catch (...) {
    if (!std::current_exception()) throw;
    return QVX_ERR_ERROR;
  }
}

enum class Access { kRead, kChange };

// Looks the model up, takes its lock and runs `body(Model&)`. A change to a
// model that is being solved is refused with ERROR.
template <class F>
int with_model(QVXmodel handle, Access access, F&& body) {
  return guarded([&]() -> int {
    std::shared_ptr<Model> model = Registry::instance().find(handle);
    if (!model) return refuse(QVX_ERR_INVALID_ARGUMENT, "Invalid model: NULL, freed or not a model.");
    std::lock_guard<std::mutex> lock(model->mutex);
    if (access == Access::kChange && model->solving.load()) return QVX_ERR_ERROR;
    return body(*model);
  });
}

template <class F>
int with_env(QVXenv handle, F&& body) {
  return guarded([&]() -> int {
    std::shared_ptr<Environment> env = Registry::instance().find(handle);
    if (!env)
      return refuse(QVX_ERR_INVALID_ARGUMENT,
                    "Invalid environment: NULL, freed or not an environment.");
    std::lock_guard<std::mutex> lock(env->mutex);
    return body(*env);
  });
}

}  // namespace qvx
