#include "engines/classify.hpp"

#include <cmath>
#include <vector>

#include "core/log.hpp"
#include "engines/bnb/mip_model.hpp"
#include "engines/bnb/propagation.hpp"
#include "engines/convexity.hpp"

namespace qvx {

namespace {

// HiGHS 1.15.1's root reduced-cost fixing counts through an integer
// column's domain in 32-bit integers: with a bound beyond 2^31 in magnitude
// it loops without end, asking neither its time limit nor an interrupt
// (measured on small MIPs: x in [1, 2.1474e9] solves at once, [1, 2.1475e9]
// never returns). Within +-1e9 the domain's width and the steps it takes
// through it stay below 2^31 too. The bounds that count are those HiGHS
// reaches by propagating the rows before its root LP (x <= 1e12 as a row
// spins as well), found here by our own propagation.
constexpr double kHighsIntegerBoundLimit = 1e9;

bool beyond_highs(double bound) {
  return std::isfinite(bound) && std::fabs(bound) > kHighsIntegerBoundLimit &&
         std::fabs(bound) < QVX_INFINITY;
}

// A binary's stored bounds never reach HiGHS beyond [0, 1].
bool has_integer_range(char t) { return t == 'I' || t == 'N'; }

// The first integer column whose domain, as stored or as the rows propagate
// it, has a finite bound beyond kHighsIntegerBoundLimit, and that bound; -1
// when none. Both count: propagation only narrows a domain, and HiGHS's
// own may not narrow it as far as ours.
int integer_column_beyond_highs(const ModelStore& s, const Parameters& params, double& bound) {
  for (int j = 0; j < s.num_cols(); ++j) {
    if (!has_integer_range(s.vtype[size_t(j)])) continue;
    for (const double b : {s.lb[size_t(j)], s.ub[size_t(j)]})
      if (beyond_highs(b)) {
        bound = b;
        return j;
      }
  }
  const bnb::MipModel model(s, bnb::Tolerances(params), params.get(kMipLinearizationBigM));
  bnb::Domain domain = model.root;
  std::vector<bnb::BoundChange> changes;
  bnb::Propagator(model).propagate(domain, {}, true, changes);
  for (int j = 0; j < model.num_cols; ++j) {
    if (!model.integer[size_t(j)]) continue;
    for (const double b : {domain.lo[size_t(j)], domain.hi[size_t(j)]})
      if (beyond_highs(b)) {
        bound = b;
        return j;
      }
  }
  return -1;
}

}  // namespace

std::vector<int> integer_columns_beyond_highs(const ModelStore& s) {
  std::vector<int> columns;
  for (int j = 0; j < s.num_cols(); ++j)
    if (has_integer_range(s.vtype[size_t(j)]) &&
        (beyond_highs(s.lb[size_t(j)]) || beyond_highs(s.ub[size_t(j)])))
      columns.push_back(j);
  return columns;
}

ModelStore without_integer_bounds_beyond_highs(const ModelStore& s,
                                               const std::vector<int>& columns) {
  ModelStore relaxed = s;
  for (int j : columns) {
    double& lo = relaxed.lb[size_t(j)];
    double& hi = relaxed.ub[size_t(j)];
    if (beyond_highs(lo)) lo = -QVX_INFINITY;
    if (beyond_highs(hi)) hi = QVX_INFINITY;
  }
  return relaxed;
}

Classification classify(const ModelStore& s, bool has_callback, const Parameters& params) {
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
  if (integers) {
    double bound = 0;
    const int wide = integer_column_beyond_highs(s, params, bound);
    if (wide >= 0)
      return {ModelClass::kBranchAndBound,
              "integer column " + std::to_string(wide) + " reaches " + number_text(bound, 6) +
                  ", beyond the +-1e9 that HiGHS's MIP handles"};
    return {ModelClass::kMixedInteger, ""};
  }
  if (!s.quad.empty()) return {ModelClass::kQuadratic, ""};
  return {ModelClass::kLinear, ""};
}

}  // namespace qvx
