#include "engines/classify.hpp"

#include "engines/convexity.hpp"

namespace qvx {

Classification classify(const ModelStore& s, bool has_callback) {
  const bool integers = s.has_integers();
  if (s.is_psd_model()) {
    // The semidefinite engine takes continuous columns and linear rows only.
    if (integers || s.has_semi_columns() || !s.quad.empty() || !s.sos.empty() ||
        !s.indicators.empty())
      return {ModelClass::kUnsupported,
              "semidefinite models with integer or semi-continuous columns, a quadratic "
              "objective, SOS or indicator constraints are not supported"};
    return {ModelClass::kSemidefinite, ""};
  }
  if (!s.quad.empty()) {
    std::string why;
    switch (objective_convexity(s.quad, s.num_cols(), s.sense, why)) {
      case Convexity::kNotConvex:
        return {ModelClass::kUnsupported,
                s.sense == 1 ? "the quadratic objective is not convex"
                             : "the quadratic objective is not concave (maximisation)"};
      case Convexity::kUndecided: return {ModelClass::kUnsupported, why};
      case Convexity::kConvex: break;
    }
  }
  if (s.num_cols() == 0) return {ModelClass::kEmpty, ""};
  // A callback matters only to a MIP: continuous solves never call it.
  if (!s.sos.empty() || !s.indicators.empty() || s.has_semi_columns() ||
      (integers && (has_callback || !s.quad.empty())))
    return {ModelClass::kBranchAndBound, ""};
  if (integers) return {ModelClass::kMixedInteger, ""};
  if (!s.quad.empty()) return {ModelClass::kQuadratic, ""};
  return {ModelClass::kLinear, ""};
}

}  // namespace qvx
