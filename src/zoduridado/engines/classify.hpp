// Which engine a model needs.
#pragma once

#include <string>

#include "store/model_store.hpp"

namespace qvx {

enum class ModelClass {
  kEmpty,              // no columns: decided without an engine
  kLinear,             // continuous, linear objective
  kQuadratic,          // continuous, convex quadratic objective
  kMixedInteger,       // integer columns, linear objective, nothing else special
  kBranchAndBound,     // SOS, indicators, semi columns, or integers with a
                       // callback or a quadratic objective: our branch-and-bound
  kSemidefinite,       // PSD variables or PSD rows DSDP
  kUnsupported,        // no engine takes it
};

struct Classification {
  ModelClass model_class;
  std::string reason;  // for the log when the model cannot be solved
};

Classification classify(const ModelStore& store, bool has_callback);

}  // namespace qvx
