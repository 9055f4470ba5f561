// Which engine a model needs.
#pragma once

#include <string>
#include <vector>

#include "core/params.hpp"
#include "store/model_store.hpp"

namespace qvx {

enum class ModelClass {
  kEmpty,              // no columns: decided without an engine
  kLinear,             // continuous, linear objective
  kQuadratic,          // continuous, convex quadratic objective
  kMixedInteger,       // integer columns, linear objective, nothing else special
  kBranchAndBound,     // SOS, indicators, semi columns, or integers with a
                       // callback, a quadratic objective or bounds beyond
                       // HiGHS's reach: our branch-and-bound
  kSemidefinite,       // PSD variables or PSD rows DSDP
  kUnsupported,        // no engine takes it
};

struct Classification {
  ModelClass model_class;
  // For the log: why the model cannot be solved, or why a MIP that HiGHS
  // would otherwise take goes to our branch-and-bound.
  std::string reason;
};

// `params` are the solve's: the integer columns' bounds, as the solve reads
// them and as the rows propagate them, decide whether HiGHS's MIP can take
// the model (classify.cpp).
Classification classify(const ModelStore& store, bool has_callback, const Parameters& params);

// Integer columns (B, I, N) with a finite stored bound beyond the +-1e9 that
// HiGHS's MIP handles. Models write such bounds (1e10, 1e12) for "no bound";
// a solve takes them as infinite first (see QVXoptimize), and HiGHS's MIP
// never sees them.
std::vector<int> integer_columns_beyond_highs(const ModelStore& store);

// A copy of the model with those columns' bounds beyond +-1e9 made infinite:
// a relaxation of it, whose infeasibility is the model's, and whose
// solution is the model's when it meets those bounds.
ModelStore without_integer_bounds_beyond_highs(const ModelStore& store,
                                               const std::vector<int>& columns);

}  // namespace qvx
