#include "engines/certify/checks.hpp"

#include <algorithm>
#include <cmath>

#include "core/log.hpp"
#include "engines/highs/highs_engine.hpp"
#include "zoduridado.h"

namespace qvx::certify {

namespace {

bool finite_bound(double v) { return std::isfinite(v) && std::fabs(v) < QVX_INFINITY; }

std::string text(double v) { return number_text(v, 8); }

// y = Mx (or M'x with `transpose`), and the absolute sums |M||x|.
void multiply(const Matrix& m, int rows, int cols, const double* x, bool transpose,
              std::vector<double>& y, std::vector<double>& size) {
  const int out = transpose ? cols : rows;
  y.assign(size_t(out), 0.0);
  size.assign(size_t(out), 0.0);
  // Gathering when the outer index is the output's, scattering otherwise.
  const bool gather = m.by_rows != transpose;
  for (int k = 0; k < m.outer; ++k)
    for (int64_t e = m.start[k]; e < m.start[k + 1]; ++e) {
      const int i = m.index[e];
      const double v = m.value[e];
      const size_t to = size_t(gather ? k : i);
      const double term = v * x[gather ? i : k];
      y[to] += term;
      size[to] += std::fabs(term);
    }
}

// Qx from Q's lower triangle by columns, and |Q||x|.
void multiply_q(const Problem& p, const double* x, std::vector<double>& qx,
                std::vector<double>& size) {
  qx.assign(size_t(p.num_col), 0.0);
  size.assign(size_t(p.num_col), 0.0);
  const Matrix& q = p.q;
  for (int j = 0; j < q.outer; ++j)
    for (int64_t e = q.start[j]; e < q.start[j + 1]; ++e) {
      const int i = q.index[e];
      const double v = q.value[e];
      qx[size_t(i)] += v * x[j];
      size[size_t(i)] += std::fabs(v * x[j]);
      if (i != j) {
        qx[size_t(j)] += v * x[i];
        size[size_t(j)] += std::fabs(v * x[i]);
      }
    }
}

double primal_slack(const Tolerances& tol, double side, double size) {
  return tol.primal * (1 + std::fabs(side)) + kRounding * size;
}

// Whether value (with the absolute size of the sum that made it) lies
// within [lower, upper]; `why` names the miss.
bool within(const Tolerances& tol, double value, double size, double lower, double upper,
            const char* what, int index, std::string& why) {
  if (finite_bound(lower) && value < lower - primal_slack(tol, lower, size)) {
    why = std::string(what) + " " + std::to_string(index) + " at " + text(value) +
          " is below its lower bound " + text(lower);
    return false;
  }
  if (finite_bound(upper) && value > upper + primal_slack(tol, upper, size)) {
    why = std::string(what) + " " + std::to_string(index) + " at " + text(value) +
          " is above its upper bound " + text(upper);
    return false;
  }
  return true;
}

// The complementarity gap one multiplier adds: |multiplier| times the
// distance of its row or column from the bound its sign prices. A
// multiplier within `noise` of zero is zero as far as the dual tolerance
// can tell, and adds nothing: priced against a bound 1e15 away, rounding
// alone would open a gap of order one. Beyond `noise`, a multiplier that
// prices an infinite bound is dual infeasible.
// The largest term of a gap, said in words only when the gap is refused:
// formatting its numbers for every node would cost more than the check.
struct GapTerm {
  double size = 0;
  const char* what = "";
  int index = 0;
  double value = 0, multiplier = 0, bound = 0;
  std::string describe() const {
    return std::string(what) + " " + std::to_string(index) + " at " + text(value) +
           " has multiplier " + text(multiplier) + " for its bound " + text(bound);
  }
};

bool add_gap(double multiplier, double noise, double value, double lower, double upper,
             const char* what, int index, double& gap, GapTerm& worst, std::string& why) {
  if (!std::isfinite(multiplier)) {
    why = std::string("the multiplier of ") + what + " " + std::to_string(index) +
          " is not finite";
    return false;
  }
  if (std::fabs(multiplier) <= noise) return true;
  const double bound = multiplier > 0 ? lower : upper;
  if (!finite_bound(bound)) {
    why = std::string(what) + " " + std::to_string(index) + " at " + text(value) +
          " has multiplier " + text(multiplier) + " on its infinite " +
          (multiplier > 0 ? "lower" : "upper") + " bound";
    return false;
  }
  const double term = std::fabs(multiplier) * std::fabs(value - bound);
  gap += term;
  if (term > worst.size) worst = {term, what, index, value, multiplier, bound};
  return true;
}

Verdict fail(std::string why) { return Verdict{false, std::move(why)}; }

// A ray's largest entry, by which it is scaled; a ray that is not finite
// or is zero proves nothing.
Verdict measure_ray(const double* ray, int n, const char* what, double& largest) {
  largest = 0;
  for (int k = 0; k < n; ++k) {
    if (!std::isfinite(ray[k])) return fail(std::string(what) + " is not finite");
    largest = std::max(largest, std::fabs(ray[k]));
  }
  if (largest == 0) return fail(std::string(what) + " is zero");
  return Verdict{};
}

// The complementarity gap of a point x (whose row activities are ax) and
// row multipliers y (with the reduced costs recomputed), and the size of
// the objective's terms, which sets the rounding the gap is measured
// against; fails when a multiplier beyond the dual tolerance prices an
// infinite bound (y is then not dual feasible, and bounds nothing).
Verdict complementarity(const Problem& p, const double* x, const std::vector<double>& ax,
                        const double* y, const Tolerances& tol, double& gap,
                        double& objective_size, GapTerm& worst) {
  std::vector<double> aty, aty_size, qx, qx_size;
  multiply(p.a, p.num_row, p.num_col, y, true, aty, aty_size);
  if (p.q.outer) multiply_q(p, x, qx, qx_size);
  // The objective's gradient sets the scale of the row multipliers.
  double gradient = 0;
  objective_size = 0;
  for (int j = 0; j < p.num_col; ++j) {
    gradient = std::max(gradient, std::fabs(p.cost[j] + (p.q.outer ? qx[size_t(j)] : 0.0)));
    objective_size += std::fabs(p.cost[j] * x[j]) + (p.q.outer ? qx_size[size_t(j)] : 0.0);
  }
  const double row_noise = tol.dual * std::max(1.0, gradient);
  // Weak duality: with x feasible and the multipliers of the right signs,
  // the objective exceeds the optimum by at most the complementarity gap.
  gap = 0;
  worst = GapTerm{};
  std::string why;
  for (int i = 0; i < p.num_row; ++i)
    if (!add_gap(y[i], row_noise, ax[size_t(i)], p.row_lower[i], p.row_upper[i], "row", i, gap,
                 worst, why))
      return fail(why);
  for (int j = 0; j < p.num_col; ++j) {
    const double q = p.q.outer ? qx[size_t(j)] : 0.0;
    const double q_size = p.q.outer ? qx_size[size_t(j)] : 0.0;
    const double d = p.cost[j] + q - aty[size_t(j)];
    // Relative to the two sides that must match, plus the rounding of the
    // sums that made them (large values can cancel in Qx and A'y).
    const double noise =
        tol.dual * std::max({1.0, std::fabs(p.cost[j] + q), std::fabs(aty[size_t(j)])}) +
        kRounding * (std::fabs(p.cost[j]) + q_size + aty_size[size_t(j)]);
    if (!add_gap(d, noise, x[j], p.col_lower[j], p.col_upper[j], "column", j, gap, worst, why))
      return fail(why + " (reduced cost)");
  }
  return Verdict{};
}

// Each row's largest coefficient (1 for an empty row): the unit in which
// its multiplier in a Farkas ray is weighed.
std::vector<double> row_sizes(const Problem& p) {
  std::vector<double> size(size_t(p.num_row), 0.0);
  for (int k = 0; k < p.a.outer; ++k)
    for (int64_t e = p.a.start[k]; e < p.a.start[k + 1]; ++e) {
      double& s = size[size_t(p.a.by_rows ? k : p.a.index[e])];
      s = std::max(s, std::fabs(p.a.value[e]));
    }
  for (double& s : size)
    if (!(s > 0) || !std::isfinite(s)) s = 1;
  return size;
}

}  // namespace

Tolerances::Tolerances(const Parameters& params)
    : primal(std::max(kSlack * params.get(kSpxPrimalTolerance), kFloor)),
      dual(std::max(kSlack * params.get(kSpxDualTolerance), kFloor)),
      integer(params.get(kMipIntegerTolerance)),
      objective(std::max(kSlack * params.get(kSpxPrimalTolerance), kFloor)) {}

HighsView::HighsView(const highs::Problem& p) {
  auto starts = [](const std::vector<int>& start, size_t entries, int outer) {
    std::vector<int64_t> out(size_t(outer) + 1, int64_t(entries));
    for (int k = 0; k < outer && size_t(k) < start.size(); ++k) out[size_t(k)] = start[size_t(k)];
    return out;
  };
  a_start_ = starts(p.a_start, p.a_value.size(), p.num_col);
  view_.num_col = p.num_col;
  view_.num_row = p.num_row;
  view_.offset = p.offset;
  view_.cost = p.cost.data();
  view_.col_lower = p.col_lower.data();
  view_.col_upper = p.col_upper.data();
  view_.row_lower = p.row_lower.data();
  view_.row_upper = p.row_upper.data();
  view_.a = Matrix{false, p.num_col, a_start_.data(), p.a_index.data(), p.a_value.data()};
  if (p.quadratic && !p.q_value.empty()) {
    q_start_ = starts(p.q_start, p.q_value.size(), p.num_col);
    view_.q = Matrix{false, p.num_col, q_start_.data(), p.q_index.data(), p.q_value.data()};
  }
  if (p.integer && !p.integrality.empty()) view_.integrality = p.integrality.data();
}

double objective(const Problem& p, const double* x) {
  double value = p.offset;
  for (int j = 0; j < p.num_col; ++j) value += p.cost[j] * x[j];
  if (p.q.outer) {
    std::vector<double> qx, size;
    multiply_q(p, x, qx, size);
    double xqx = 0;
    for (int j = 0; j < p.num_col; ++j) xqx += x[j] * qx[size_t(j)];
    value += xqx / 2;
  }
  return value;
}

std::vector<double> activities(const Problem& p, const double* x) {
  std::vector<double> ax, size;
  multiply(p.a, p.num_row, p.num_col, x, false, ax, size);
  return ax;
}

namespace {

// check_feasible, with the row activities Ax it computes kept in `ax`.
Verdict feasible_with_activities(const Problem& p, const double* x, const Tolerances& tol,
                                 bool integrality, std::vector<double>& ax) {
  std::string why;
  for (int j = 0; j < p.num_col; ++j) {
    if (!std::isfinite(x[j])) return fail("column " + std::to_string(j) + " is not finite");
    if (!within(tol, x[j], 0, p.col_lower[j], p.col_upper[j], "column", j, why))
      return fail(why);
    if (integrality && p.integrality && p.integrality[j] &&
        std::fabs(x[j] - std::round(x[j])) > tol.integer)
      return fail("integer column " + std::to_string(j) + " at " + text(x[j]) +
                  " is not integral");
  }
  std::vector<double> size;
  multiply(p.a, p.num_row, p.num_col, x, false, ax, size);
  for (int i = 0; i < p.num_row; ++i)
    if (!within(tol, ax[size_t(i)], size[size_t(i)], p.row_lower[i], p.row_upper[i], "row", i,
                why))
      return fail(why);
  return Verdict{};
}

}  // namespace

Verdict check_feasible(const Problem& p, const double* x, const Tolerances& tol,
                       bool integrality) {
  std::vector<double> ax;
  return feasible_with_activities(p, x, tol, integrality, ax);
}

Verdict check_optimal(const Problem& p, const double* x, const double* y,
                      const Tolerances& tol) {
  std::vector<double> ax;
  if (Verdict v = feasible_with_activities(p, x, tol, false, ax); !v) return v;
  double gap = 0, objective_size = 0;
  GapTerm worst;
  if (Verdict v = complementarity(p, x, ax, y, tol, gap, objective_size, worst); !v) return v;
  const double value = objective(p, x);
  if (gap > tol.objective * (1 + std::fabs(value)) + kRounding * objective_size)
    return fail("the complementarity gap " + text(gap) + " is open (most of it: " +
                worst.describe() + ")");
  return Verdict{};
}

Verdict dual_bound(const Problem& p, const double* x, const double* y, const Tolerances& tol,
                   double& bound) {
  std::vector<double> ax;
  if (Verdict v = feasible_with_activities(p, x, tol, false, ax); !v) return v;
  double gap = 0, objective_size = 0;
  GapTerm worst;
  if (Verdict v = complementarity(p, x, ax, y, tol, gap, objective_size, worst); !v) return v;
  bound = objective(p, x) - gap;
  return Verdict{};
}

std::vector<double> reduced_costs(const Problem& p, const double* x, const double* y) {
  std::vector<double> aty, aty_size, qx, qx_size;
  multiply(p.a, p.num_row, p.num_col, y, true, aty, aty_size);
  if (p.q.outer) multiply_q(p, x, qx, qx_size);
  std::vector<double> d(size_t(p.num_col));
  for (int j = 0; j < p.num_col; ++j)
    d[size_t(j)] = p.cost[j] + (p.q.outer ? qx[size_t(j)] : 0.0) - aty[size_t(j)];
  return d;
}

int infeasible_row(const Problem& p, const Tolerances& tol) {
  // Each row's smallest and largest activity over the box; an infinite
  // bound makes its end infinite.
  std::vector<double> low(size_t(p.num_row), 0.0), high(size_t(p.num_row), 0.0);
  for (int k = 0; k < p.a.outer; ++k)
    for (int64_t e = p.a.start[k]; e < p.a.start[k + 1]; ++e) {
      const int i = p.a.by_rows ? k : p.a.index[e];
      const int j = p.a.by_rows ? p.a.index[e] : k;
      const double v = p.a.value[e];
      if (v == 0) continue;
      const double lo = finite_bound(p.col_lower[j]) ? p.col_lower[j] : -INFINITY;
      const double hi = finite_bound(p.col_upper[j]) ? p.col_upper[j] : INFINITY;
      low[size_t(i)] += v > 0 ? v * lo : v * hi;
      high[size_t(i)] += v > 0 ? v * hi : v * lo;
    }
  std::vector<double> ray(size_t(p.num_row), 0.0);
  for (int i = 0; i < p.num_row; ++i) {
    const bool short_of_lower =
        finite_bound(p.row_lower[i]) && high[size_t(i)] < p.row_lower[i];
    const bool beyond_upper = finite_bound(p.row_upper[i]) && low[size_t(i)] > p.row_upper[i];
    if (!short_of_lower && !beyond_upper) continue;
    ray[size_t(i)] = 1;
    if (check_farkas(p, ray.data(), tol)) return i;
    ray[size_t(i)] = 0;
  }
  return -1;
}

Verdict check_farkas(const Problem& p, const double* ray, const Tolerances& tol) {
  // Each multiplier is judged by what it weighs in its row: y_i times the
  // row's largest coefficient. Rows scaled by 1e5 and 1e-7 ask for
  // multipliers 1e12 apart; measured raw, the smaller ones would fall
  // below the rounding and the combination would lose its point. The proof
  // itself is unchanged: sides and bounds are relaxed by the tolerance in
  // the model's own terms, and y'Ax is bounded over the box with the
  // multipliers actually used, so no feasible model can pass.
  const std::vector<double> unit = row_sizes(p);
  std::vector<double> weight(size_t(p.num_row));
  for (int i = 0; i < p.num_row; ++i) weight[size_t(i)] = ray[i] * unit[size_t(i)];
  double largest = 0;
  if (Verdict v = measure_ray(weight.data(), p.num_row, "the Farkas ray", largest); !v) return v;
  std::vector<double> y(size_t(p.num_row)), z, z_size;
  for (int i = 0; i < p.num_row; ++i) {
    const double v = ray[i] / largest;
    y[size_t(i)] = std::fabs(v) * unit[size_t(i)] <= kRounding ? 0.0 : v;
  }
  std::string why = "the Farkas ray proves nothing";
  for (const double sign : {1.0, -1.0}) {
    // y'Ax >= sum of y_i times the side its sign bounds: `lower`.
    bool usable = true;
    double lower = 0, lower_size = 0;
    for (int i = 0; i < p.num_row && usable; ++i) {
      const double v = sign * y[size_t(i)];
      if (v == 0) continue;
      const double side = v > 0 ? p.row_lower[i] : p.row_upper[i];
      usable = finite_bound(side);
      lower += v * side - std::fabs(v) * tol.primal * (1 + std::fabs(side));
      lower_size += std::fabs(v * side);
    }
    if (!usable) continue;
    // y'Ax = z'x <= the largest z'x over the columns' box: `upper`. The
    // other sign's z is this one's negated.
    if (z.empty()) multiply(p.a, p.num_row, p.num_col, y.data(), true, z, z_size);
    double upper = 0, upper_size = 0;
    for (int j = 0; j < p.num_col && usable; ++j) {
      const double v = sign * z[size_t(j)];
      if (std::fabs(v) <= kRounding * std::max(1.0, z_size[size_t(j)])) continue;
      const double bound = v > 0 ? p.col_upper[j] : p.col_lower[j];
      usable = finite_bound(bound);
      upper += v * bound + std::fabs(v) * tol.primal * (1 + std::fabs(bound));
      upper_size += std::fabs(v * bound);
    }
    if (!usable) continue;
    if (lower - upper > kRounding * (lower_size + upper_size)) return Verdict{};
    why = "the Farkas ray leaves a gap of only " + text(lower - upper);
  }
  return fail(why);
}

Verdict check_ray(const Problem& p, const double* ray, const Tolerances& tol) {
  double largest = 0;
  if (Verdict v = measure_ray(ray, p.num_col, "the ray", largest); !v) return v;
  std::string why = "the ray does not improve the objective";
  std::vector<double> d(size_t(p.num_col)), ad, ad_size, qd, qd_size;
  for (const double sign : {1.0, -1.0}) {
    double slope = 0, slope_size = 0;
    for (int j = 0; j < p.num_col; ++j) {
      d[size_t(j)] = sign * ray[j] / largest;
      slope += p.cost[j] * d[size_t(j)];
      slope_size += std::fabs(p.cost[j] * d[size_t(j)]);
    }
    if (slope >= -tol.dual * std::max(1.0, slope_size)) continue;
    std::string miss;
    bool ok = true;
    for (int j = 0; j < p.num_col && ok; ++j) {
      const double v = d[size_t(j)];
      ok = !(finite_bound(p.col_lower[j]) && v < -tol.primal) &&
           !(finite_bound(p.col_upper[j]) && v > tol.primal);
      if (!ok) miss = "the ray leaves the bounds of column " + std::to_string(j);
    }
    multiply(p.a, p.num_row, p.num_col, d.data(), false, ad, ad_size);
    for (int i = 0; i < p.num_row && ok; ++i) {
      const double v = ad[size_t(i)], slack = tol.primal * std::max(1.0, ad_size[size_t(i)]);
      ok = !(finite_bound(p.row_lower[i]) && v < -slack) &&
           !(finite_bound(p.row_upper[i]) && v > slack);
      if (!ok) miss = "the ray leaves row " + std::to_string(i);
    }
    if (ok && p.q.outer) {
      multiply_q(p, d.data(), qd, qd_size);
      for (int j = 0; j < p.num_col && ok; ++j) {
        ok = std::fabs(qd[size_t(j)]) <= tol.primal * std::max(1.0, qd_size[size_t(j)]);
        if (!ok) miss = "the objective curves along the ray (column " + std::to_string(j) + ")";
      }
    }
    if (ok) return Verdict{};
    why = miss;
  }
  return fail(why);
}

}  // namespace qvx::certify
