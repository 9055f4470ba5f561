/*
 * Turns a read-only ModelStore into the branch-and-bound's view. This view holds integer flags,
 * root bounds with semi columns widened to include 0, SOS members sorted by weight, indicators as
 * big-M or plain rows, rows rounded to the integer lattice and the objective's grid step. The
 * constructor fills column data first, because indicator rows, row rounding and the objective step
 * all read root bounds, semi ranges and integer flags. relaxation_bounds maps node bounds to the
 * LP, and is_feasible checks a whole point against bounds, rows, SOS sets and indicators.
 */
#include "engines/bnb/mip_model.hpp"

#include <algorithm>
#include <numeric>

#include "store/column_bounds.hpp"
#include "zoduridado.h"

namespace qvx::bnb {

namespace {

// Maps the ±1e20 sentinel to IEEE infinity so that sums and comparisons treat it as unbounded.
double lower_of(double v) { return v <= -QVX_INFINITY ? -HUGE_VAL : v; }
double upper_of(double v) { return v >= QVX_INFINITY ? HUGE_VAL : v; }

// 'N' counts as integer here and also as semi in the constructor.
bool is_integer_type(char t) { return t == 'B' || t == 'I' || t == 'N'; }

// Smallest and largest value of sum val*x[ind] over the domain's hull.
void activity_range(const MipModel& m, const std::vector<int>& ind, const std::vector<double>& val,
                    double& lo, double& hi) {
  lo = hi = 0;
  for (size_t k = 0; k < ind.size(); ++k) {
    double col_lo, col_hi;
    const int j = ind[k];
    m.relaxation_bounds(j, m.root.lo[size_t(j)], m.root.hi[size_t(j)], col_lo, col_hi);
    const double a = val[k];
    // Skipping zero coefficients keeps 0 * infinity from turning the range into NaN.
    if (a == 0) continue;
    lo += a > 0 ? a * col_lo : a * col_hi;
    hi += a > 0 ? a * col_hi : a * col_lo;
  }
}

}  // namespace

Tolerances::Tolerances(const Parameters& params)
    : primal(params.get(kSpxPrimalTolerance)),
      integer(params.get(kMipIntegerTolerance)),
      objective(params.get(kMipObjectiveTolerance)) {}

MipModel::MipModel(const ModelStore& s, const Tolerances& t, double big_m_limit)
    : store(s), tol(t), num_cols(s.num_cols()), num_rows(s.num_rows()), sense(s.sense) {
  const size_t n = size_t(num_cols);
  integer.assign(n, 0);
  semi.assign(n, 0);
  semi_lo.assign(n, 0);
  semi_hi.assign(n, 0);
  root.lo.resize(n);
  root.hi.resize(n);
  for (size_t j = 0; j < n; ++j) {
    const char type = s.vtype[j];
    const ColumnBounds bounds = solve_bounds(type, s.lb[j], s.ub[j], tol.integer);
    double lo = lower_of(bounds.lo), hi = upper_of(bounds.hi);
    integer[j] = is_integer_type(type);
    // Only when 0 lies outside [lo, hi] is the off value a separate piece. For example, lo=2, hi=5
    // gives a semi column with root [0,5], while lo=-1, hi=5 stays a plain [-1,5].
    const bool zero_outside = lo > 0 || hi < 0;
    if ((type == 'S' || type == 'N') && zero_outside) {
      if (lo > hi) {  // the nonzero part is empty: only 0 is left
        lo = hi = 0;
      } else {
        semi[j] = 1;
        semi_lo[j] = lo;
        semi_hi[j] = hi;
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
      }
    }
    root.lo[j] = lo;
    root.hi[j] = hi;
  }
  for (const SosSet& set : s.sos) {
    std::vector<int> order(set.members.size());
    std::iota(order.begin(), order.end(), 0);
    // stable_sort keeps the input order of members with equal weights.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return set.weights[size_t(a)] < set.weights[size_t(b)]; });
    std::vector<double> weights(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
      weights[k] = set.weights[size_t(order[k])];
      order[k] = set.members[size_t(order[k])];
    }
    sos_weights.push_back(std::move(weights));
    sos_order.push_back(std::move(order));
    sos_type.push_back(set.type);
  }
  quadratic = !s.quad.empty();
  // These three steps must come after the column loop because they read root, semi and integer.
  build_indicator_rows(big_m_limit);
  round_rows();
  find_objective_step();
}

// Returns false when the node domain is empty. With semi range [2,5], node [0,3] gives LP bounds
// [0,3], node [1,3] gives [2,3], and node [-1,1] gives [0,0] and true.
bool MipModel::relaxation_bounds(int j, double lo, double hi, double& lp_lo, double& lp_hi) const {
  if (!semi[size_t(j)]) {
    lp_lo = lo;
    lp_hi = hi;
    return lo <= hi;
  }
  const double on_lo = std::max(lo, semi_lo[size_t(j)]), on_hi = std::min(hi, semi_hi[size_t(j)]);
  const bool has_on = on_lo <= on_hi, has_zero = lo <= 0 && hi >= 0;
  if (has_on && has_zero) {
    lp_lo = std::min(0.0, on_lo);
    lp_hi = std::max(0.0, on_hi);
  } else if (has_on) {
    lp_lo = on_lo;
    lp_hi = on_hi;
  } else {
    lp_lo = lp_hi = 0;
  }
  return has_on || has_zero;
}

void MipModel::build_indicator_rows(double big_m_limit) {
  for (size_t g = 0; g < store.indicators.size(); ++g) {
    const Indicator& ind = store.indicators[g];
    double min_act, max_act;
    activity_range(*this, ind.ind, ind.val, min_act, max_act);
    bool needs_plain_row = false;
    // One side: a.x <= rhs (upper) or a.x >= rhs (lower). M is how far the
    // row can be from its side anywhere in the global domain.
    auto add_side = [&](bool upper) {
      // Example: for x+y <= 4 with x and y in [0,5], max_act is 10 and m is 6. With binval 1 the
      // row becomes x+y+6d <= 10, and with binval 0 it becomes x+y-6d <= 4. Either way, the active
      // value gives <= 4.
      const double m = upper ? max_act - ind.rhs : ind.rhs - min_act;
      if (m <= 0) return;  // the side holds everywhere
      // The negated test also sends an infinite or NaN m (unbounded activity) to the plain row.
      if (!(m <= big_m_limit)) {
        needs_plain_row = true;
        return;
      }
      // upper: a.x - rhs <= M (1 - d); lower: a.x - rhs >= -M (1 - d), where
      // d is the binary (active value 1) or its complement (active value 0).
      IndicatorRow r;
      r.indicator = int(g);
      r.big_m = true;
      r.ind = ind.ind;
      r.val = ind.val;
      const double z_coef = (upper == (ind.binval == 1)) ? m : -m;
      // Merging keeps the binary once in the row when it already has a coefficient there.
      auto it = std::find(r.ind.begin(), r.ind.end(), ind.binvar);
      if (it != r.ind.end())
        r.val[size_t(it - r.ind.begin())] += z_coef;
      else {
        r.ind.push_back(ind.binvar);
        r.val.push_back(z_coef);
      }
      const double side = ind.binval == 1 ? (upper ? ind.rhs + m : ind.rhs - m) : ind.rhs;
      (upper ? r.hi : r.lo) = side;
      indicator_rows.push_back(std::move(r));
    };
    // An '=' indicator gets both sides.
    if (ind.sense != '>') add_side(true);
    if (ind.sense != '<') add_side(false);
    // The plain row carries both sides of the indicator. It is only in force when the binary is
    // fixed at its active value.
    if (needs_plain_row) {
      IndicatorRow r;
      r.indicator = int(g);
      r.ind = ind.ind;
      r.val = ind.val;
      if (ind.sense != '>') r.hi = ind.rhs;
      if (ind.sense != '<') r.lo = ind.rhs;
      indicator_rows.push_back(std::move(r));
    }
  }
}

void MipModel::round_rows() {
  const size_t n = static_cast<size_t>(num_cols);
  std::vector<double> lower(n), upper(n);
  for (int j = 0; j < num_cols; ++j)
    relaxation_bounds(j, root.lo[size_t(j)], root.hi[size_t(j)], lower[size_t(j)],
                      upper[size_t(j)]);
  RowLattice lattice = round_rows_to_lattice(store, integer, lower, upper, tol.primal);
  rounded_rows = std::move(lattice.rows);
  infeasible_row = lattice.infeasible_row;
}

// objective_base is in the search's sense. The step is the gcd of the objective coefficients, set
// only when every nonzero coefficient is a whole number on an integer column; otherwise
// objective_step is left unchanged. For example, coefficients 4 and 6 give 2, and a coefficient of
// 2.5 leaves it unchanged. The 1e15 cap keeps the int64 conversion exact.
void MipModel::find_objective_step() {
  objective_base = sense * store.obj_const;
  if (quadratic) return;
  int64_t step = 0;
  for (int j = 0; j < num_cols; ++j) {
    const double c = store.obj[size_t(j)];
    if (c == 0) continue;
    if (!integer[size_t(j)] || c != std::round(c) || std::fabs(c) > 1e15) return;
    step = std::gcd(step, int64_t(std::fabs(c)));
  }
  objective_step = double(step);
}

double MipModel::round_bound(double value) const {
  if (objective_step <= 0 || !std::isfinite(value)) return value;
  const double q = (value - objective_base) / objective_step;
  // Rounds a bound up to the next base + k*step, less a small tolerance. With base 0 and step 2, a
  // value of 3.1 gives 4, and 4.0000001 stays at 4.
  return objective_base + objective_step * std::ceil(q - 1e-6 - 1e-9 * std::fabs(q));
}

bool MipModel::indicator_row_in_force(const IndicatorRow& r, const Domain& d) const {
  // Big-M rows are always in force. A plain row is in force only when the domain fixes the binary
  // at its active value.
  if (r.big_m) return true;
  const Indicator& g = store.indicators[size_t(r.indicator)];
  const size_t z = size_t(g.binvar);
  return d.lo[z] == d.hi[z] && d.lo[z] == g.binval;
}

double MipModel::objective(const double* x) const {
  double value = store.obj_const;
  for (int j = 0; j < num_cols; ++j) value += store.obj[size_t(j)] * x[j];
  // Each stored quadratic term counts once, as val * x[row] * x[col].
  for (const QuadTerm& q : store.quad) value += q.val * x[q.row] * x[q.col];
  return value;
}

bool MipModel::indicator_active(int g, const double* x) const {
  const Indicator& ind = store.indicators[size_t(g)];
  return std::fabs(x[ind.binvar] - ind.binval) <= tol.integer;
}

bool MipModel::indicator_row_holds(int g, const double* x) const {
  const Indicator& ind = store.indicators[size_t(g)];
  double a = 0, size = 0;
  for (size_t k = 0; k < ind.ind.size(); ++k) {
    const double term = ind.val[k] * x[ind.ind[k]];
    a += term;
    size += std::fabs(term);
  }
  const double slack = tol.row_slack(ind.rhs, size);
  // '<' checks only the upper side, '>' only the lower side, and '=' both.
  return (ind.sense == '>' || a <= ind.rhs + slack) && (ind.sense == '<' || a >= ind.rhs - slack);
}

bool MipModel::is_feasible(const double* x) const {
  for (int j = 0; j < num_cols; ++j) {
    const size_t k = size_t(j);
    const double v = x[j];
    if (!std::isfinite(v)) return false;
    if (integer[k] && std::fabs(v - std::round(v)) > tol.integer) return false;
    // A semi column near 0 is feasible, and otherwise it is checked against its nonzero range, not
    // the widened root bounds.
    if (semi[k] && std::fabs(v) <= tol.primal) continue;
    const double lo = semi[k] ? semi_lo[k] : root.lo[k], hi = semi[k] ? semi_hi[k] : root.hi[k];
    if (v < lo - tol.scaled(lo) || v > hi + tol.scaled(hi)) return false;
  }
  const RowMatrix& a = store.matrix();
  for (int i = 0; i < num_rows; ++i) {
    const RowView row = a.row(i);
    double activity = 0, size = 0;
    for (int k = 0; k < row.size; ++k) {
      const double term = row.val[k] * x[row.ind[k]];
      activity += term;
      size += std::fabs(term);
    }
    // Infinite sides become ±inf, so their checks always pass.
    const double lhs = lower_of(store.lhs[size_t(i)]), rhs = upper_of(store.rhs[size_t(i)]);
    if (activity < lhs - tol.row_slack(lhs, size) || activity > rhs + tol.row_slack(rhs, size))
      return false;
  }
  for (size_t s = 0; s < sos_order.size(); ++s) {
    const std::vector<int>& order = sos_order[s];
    int nonzeros = 0, first = -1, last = -1;
    for (size_t k = 0; k < order.size(); ++k)
      if (std::fabs(x[order[k]]) > tol.primal) {
        ++nonzeros;
        if (first < 0) first = int(k);
        last = int(k);
      }
    // sos_type serves as the count of nonzeros allowed, and two nonzeros must be adjacent in
    // weight order. For example, in an SOS2 ordered a, b, c, nonzeros at a and c fail.
    if (nonzeros > sos_type[s] || (nonzeros == 2 && last != first + 1)) return false;
  }
  // An indicator's row is checked only when its binary sits at the active value within the integer
  // tolerance.
  for (int g = 0; g < int(store.indicators.size()); ++g)
    if (indicator_active(g, x) && !indicator_row_holds(g, x)) return false;
  return true;
}

}  // namespace qvx::bnb
