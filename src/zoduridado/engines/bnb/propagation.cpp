#include "engines/bnb/propagation.hpp"

#include <algorithm>
#include <cmath>

#include "zoduridado.h"

namespace qvx::bnb {

namespace {

// Work per call, in row visits: enough to reach a fixed point on the models
// where propagation pays, bounded where it would not.
constexpr int kVisitsPerRow = 4;
constexpr int kMinVisits = 1000;
// A row term at least this large leaves too few of the sum's 53 bits for
// the smaller terms (whole numbers stop being exact at 2^53 ~ 9e15): it is
// counted as infinite, and no bound of that size is derived.
constexpr double kMeaninglessActivity = 1e15;

}  // namespace

Propagator::Propagator(const MipModel& model)
    : m_(model),
      cols_(model.store.columns()),
      queued_(size_t(model.num_rows) + 1, 0),
      in_objective_(size_t(model.num_cols), 0) {
  if (model.quadratic) return;
  for (int j = 0; j < model.num_cols; ++j)
    if (model.store.obj[size_t(j)] != 0) {
      objective_index_.push_back(j);
      objective_value_.push_back(model.sense * model.store.obj[size_t(j)]);
      in_objective_[size_t(j)] = 1;
    }
}

void Propagator::enqueue(int row) {
  if (queued_[size_t(row)]) return;
  queued_[size_t(row)] = 1;
  queue_.push_back(row);
}

void Propagator::enqueue_rows_of(int col) {
  for (int64_t k = cols_.beg[size_t(col)]; k < cols_.beg[size_t(col) + 1]; ++k)
    enqueue(cols_.ind[size_t(k)]);
  if (in_objective_[size_t(col)] && objective_limit_ < HUGE_VAL) enqueue(m_.num_rows);
}

bool Propagator::propagate(Domain& d, const std::vector<int>& seeds, bool all_rows,
                           std::vector<BoundChange>& changes) {
  queue_.clear();
  std::fill(queued_.begin(), queued_.end(), 0);
  if (all_rows)
    for (int i = 0; i < m_.num_rows; ++i) enqueue(i);
  else
    for (int j : seeds) enqueue_rows_of(j);
  if (objective_limit_ < HUGE_VAL) enqueue(m_.num_rows);
  int64_t budget = std::max<int64_t>(kMinVisits, int64_t(kVisitsPerRow) * m_.num_rows);
  bool feasible = true;
  const ModelStore& s = m_.store;
  // A FIFO over the queue vector: rows appended while it is being worked.
  for (size_t next = 0; next < queue_.size() && budget-- > 0 && feasible; ++next) {
    const int i = queue_[next];
    queued_[size_t(i)] = 0;
    if (i == m_.num_rows) {
      feasible = propagate_row(objective_index_.data(), objective_value_.data(),
                               int(objective_index_.size()), -HUGE_VAL,
                               objective_limit_ - m_.objective_base, d, changes);
      continue;
    }
    const RowView row = s.matrix().row(i);
    const double lhs = s.lhs[size_t(i)] <= -QVX_INFINITY ? -HUGE_VAL : s.lhs[size_t(i)];
    const double rhs = s.rhs[size_t(i)] >= QVX_INFINITY ? HUGE_VAL : s.rhs[size_t(i)];
    feasible = propagate_row(row.ind, row.val, row.size, lhs, rhs, d, changes);
  }
  return feasible;
}

bool Propagator::propagate_row(const int* ind, const double* val, int size, double lhs,
                               double rhs, Domain& d, std::vector<BoundChange>& changes) {
  const RowView row{ind, val, size};
  // Activity range over the domain's hull, infinite contributions counted
  // apart so that one infinite column can still be bounded by the rest. A
  // contribution too large for the sum to keep the others' digits counts as
  // infinite too, and `magnitude` (the sum of the finite ones' sizes) scales
  // the rounding error any bound derived from the sums must allow for.
  double min_act = 0, max_act = 0, min_magnitude = 0, max_magnitude = 0;
  int min_inf = 0, max_inf = 0;
  auto huge = [](double term) { return !(std::fabs(term) < kMeaninglessActivity); };
  for (int k = 0; k < row.size; ++k) {
    const double a = row.val[k];
    if (a == 0) continue;
    double lo, hi;
    if (!m_.relaxation_bounds(row.ind[k], d.lo[size_t(row.ind[k])], d.hi[size_t(row.ind[k])], lo,
                              hi))
      return false;
    const double low = a > 0 ? a * lo : a * hi, high = a > 0 ? a * hi : a * lo;
    if (huge(low)) {
      ++min_inf;
    } else {
      min_act += low;
      min_magnitude += std::fabs(low);
    }
    if (huge(high)) {
      ++max_inf;
    } else {
      max_act += high;
      max_magnitude += std::fabs(high);
    }
  }
  auto rounding = [](double magnitude, double side) {
    return 1e-9 * std::max({1.0, std::fabs(side), magnitude});
  };
  if (min_inf == 0 && min_act > rhs + m_.tol.scaled(rhs) + rounding(min_magnitude, rhs))
    return false;
  if (max_inf == 0 && max_act < lhs - m_.tol.scaled(lhs) - rounding(max_magnitude, lhs))
    return false;
  const bool use_rhs = std::isfinite(rhs) && min_inf <= 1;
  const bool use_lhs = std::isfinite(lhs) && max_inf <= 1;
  if (!use_rhs && !use_lhs) return true;
  for (int k = 0; k < row.size; ++k) {
    const int j = row.ind[k];
    const size_t c = size_t(j);
    const double a = row.val[k];
    if (a == 0) continue;
    const bool integral = m_.integer[c];
    if (!integral && m_.semi[c]) continue;  // a bound on the hull says little of {0} u [l, u]
    double lo, hi;
    m_.relaxation_bounds(j, d.lo[c], d.hi[c], lo, hi);
    const double low = a > 0 ? a * lo : a * hi, high = a > 0 ? a * hi : a * lo;
    double new_lo = d.lo[c], new_hi = d.hi[c];
    // Bounds implied for column j by a side and the rest of the row (without
    // j's own contribution), widened by the rounding error of the sums and,
    // for a continuous column, by the feasibility tolerance.
    auto implied_upper = [&](double side, double rest, double magnitude) {
      const double bound = (side - rest) / a;
      const double slack = rounding(magnitude, side) / std::fabs(a);
      return integral ? std::floor(bound + slack + m_.tol.integer)
                      : bound + slack + m_.tol.scaled(bound);
    };
    auto implied_lower = [&](double side, double rest, double magnitude) {
      const double bound = (side - rest) / a;
      const double slack = rounding(magnitude, side) / std::fabs(a);
      return integral ? std::ceil(bound - slack - m_.tol.integer)
                      : bound - slack - m_.tol.scaled(bound);
    };
    if (use_rhs && (min_inf == 0 || huge(low))) {
      const double rest = huge(low) ? min_act : min_act - low;
      if (a > 0) new_hi = std::min(new_hi, implied_upper(rhs, rest, min_magnitude));
      else new_lo = std::max(new_lo, implied_lower(rhs, rest, min_magnitude));
    }
    if (use_lhs && (max_inf == 0 || huge(high))) {
      const double rest = huge(high) ? max_act : max_act - high;
      if (a > 0) new_lo = std::max(new_lo, implied_lower(lhs, rest, max_magnitude));
      else new_hi = std::min(new_hi, implied_upper(lhs, rest, max_magnitude));
    }
    // No finite value is left beyond the library's infinity.
    if (new_lo >= QVX_INFINITY || new_hi <= -QVX_INFINITY) return false;
    // A bound too large to take part in any sum is not worth its entry; only
    // its crossing of the other bound counts.
    if (huge(new_lo)) new_lo = new_lo > d.hi[c] ? new_lo : d.lo[c];
    if (huge(new_hi)) new_hi = new_hi < d.lo[c] ? new_hi : d.hi[c];
    if (!integral) {
      // Only a clear gain counts, and a continuous column's bounds may cross
      // by no more than the tolerance.
      auto size = [](double v) { return std::isfinite(v) ? std::fabs(v) : 0.0; };
      const double range = d.hi[c] - d.lo[c];
      const double margin =
          1e-3 * std::max(1.0, std::isfinite(range) ? range : std::max(size(new_lo), size(new_hi)));
      if (!(new_lo > d.lo[c] + margin)) new_lo = d.lo[c];
      if (!(new_hi < d.hi[c] - margin)) new_hi = d.hi[c];
      if (new_lo > new_hi) {
        if (new_lo > new_hi + m_.tol.scaled(new_hi)) return false;
        new_lo = new_hi = (new_lo + new_hi) / 2;
      }
    }
    if (new_lo == d.lo[c] && new_hi == d.hi[c]) continue;
    if (new_lo > new_hi) return false;
    double lp_lo, lp_hi;
    if (!m_.relaxation_bounds(j, new_lo, new_hi, lp_lo, lp_hi)) return false;
    d.lo[c] = new_lo;
    d.hi[c] = new_hi;
    changes.push_back({j, new_lo, new_hi});
    enqueue_rows_of(j);
  }
  return true;
}

}  // namespace qvx::bnb
