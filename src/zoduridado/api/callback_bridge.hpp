// The user's callback as our branch-and-bound calls it: each call gets a
// fresh cbdata token, live in the registry only while the call runs, so a
// stale or foreign cbdata is refused like any other bad handle.
#pragma once

#include <memory>
#include <vector>

#include "api/checks.hpp"
#include "engines/bnb/bnb_engine.hpp"
#include "zoduridado.h"

namespace qvx {

// The model data the presolve-free search shows through the PRE_* codes,
// built on first request and kept for the whole solve.
struct PresolvedArrays {
  bool built = false;
  std::vector<int> is_int, indices, starts;
  std::vector<double> elements;
};

// What QVXcbget and the actions reach through a cbdata.
struct CallbackContext {
  const bnb::CallbackView* view = nullptr;
  bnb::CallbackActions* actions = nullptr;
  const ModelStore* model = nullptr;  // the solve's own copy
  PresolvedArrays* presolved = nullptr;
  RepeatFinder* repeats = nullptr;
};

class CallbackBridge final : public bnb::CallbackRunner {
 public:
  CallbackBridge(QVXmodel handle, QVXcallback callback, void* usrdata, const ModelStore& model)
      : handle_(handle), callback_(callback), usrdata_(usrdata), model_(model) {}
  int run(const bnb::CallbackView& view, bnb::CallbackActions& actions) override;

 private:
  QVXmodel handle_;
  QVXcallback callback_;
  void* usrdata_;
  const ModelStore& model_;
  PresolvedArrays presolved_;
  RepeatFinder repeats_;
};

}  // namespace qvx
