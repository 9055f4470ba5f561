#include "engines/lattice.hpp"

#include <algorithm>
#include <numeric>

#include "store/column_bounds.hpp"
#include "zoduridado.h"

namespace qvx {

namespace {

double lower_of(double v) { return v <= -QVX_INFINITY ? -HUGE_VAL : v; }
double upper_of(double v) { return v >= QVX_INFINITY ? HUGE_VAL : v; }

bool is_integer_type(char t) { return t == 'B' || t == 'I' || t == 'N'; }

}  // namespace

RowLattice round_rows_to_lattice(const ModelStore& store, const std::vector<char>& integer,
                                 const std::vector<double>& lower, const std::vector<double>& upper,
                                 double primal_tolerance) {
  // Coefficients must be whole numbers small enough for their sums to stay
  // exact; a side's tolerance grows with its size.
  constexpr double kLargestCoefficient = 1e9;
  const auto scaled = [&](double side) { return primal_tolerance * std::max(1.0, std::fabs(side)); };
  RowLattice out;
  const RowMatrix& a = store.matrix();
  for (int i = 0; i < store.num_rows(); ++i) {
    const RowView row = a.row(i);
    RoundedRow r;
    int64_t step = 0;
    // The continuous part's range, and the sizes of the terms that make it.
    double cont_lo = 0, cont_hi = 0, lo_size = 0, hi_size = 0;
    bool exact = true, mixed = false;
    for (int k = 0; k < row.size && exact; ++k) {
      const int j = row.ind[k];
      const double v = row.val[k];
      if (v == 0) continue;
      if (integer[size_t(j)]) {
        exact = v == std::round(v) && std::fabs(v) <= kLargestCoefficient;
        step = std::gcd(step, int64_t(std::fabs(v)));
        r.ind.push_back(j);
        r.val.push_back(v);
        continue;
      }
      const double lo = lower[size_t(j)], hi = upper[size_t(j)];
      mixed = true;
      cont_lo += v > 0 ? v * lo : v * hi;
      cont_hi += v > 0 ? v * hi : v * lo;
      lo_size += std::fabs(v > 0 ? v * lo : v * hi);
      hi_size += std::fabs(v > 0 ? v * hi : v * lo);
    }
    if (!exact || step == 0) continue;
    const double g = double(step);
    const double lhs = lower_of(store.lhs[size_t(i)]), rhs = upper_of(store.rhs[size_t(i)]);
    // The integer part's sides: the row's sides less the continuous part's
    // extremes (infinite when these are).
    const double part_lo = lhs - cont_hi, part_hi = rhs - cont_lo;
    // The tolerance, and the rounding of the sums that made the sides.
    const double hi_slack = scaled(part_hi) + 1e-9 * std::max(std::fabs(part_hi), lo_size);
    const double lo_slack = scaled(part_lo) + 1e-9 * std::max(std::fabs(part_lo), hi_size);
    if (std::isfinite(part_hi) && std::fabs(part_hi) < 1e15)
      r.hi = g * std::floor((part_hi + hi_slack) / g);
    if (std::isfinite(part_lo) && std::fabs(part_lo) < 1e15)
      r.lo = g * std::ceil((part_lo - lo_slack) / g);
    const bool tighter = r.hi < part_hi - hi_slack || r.lo > part_lo + lo_slack;
    if (!tighter) continue;
    if (r.lo > r.hi) {  // no point of the lattice between the sides
      out.infeasible_row = i;
      out.rows.clear();
      return out;
    }
    if (!mixed) {
      r.row = i;
      r.lo = std::max(r.lo, lhs);
      r.hi = std::min(r.hi, rhs);
    } else {
      // The row of its own says something only on a side it tightens.
      if (!(r.hi < part_hi - hi_slack)) r.hi = HUGE_VAL;
      if (!(r.lo > part_lo + lo_slack)) r.lo = -HUGE_VAL;
    }
    out.rows.push_back(std::move(r));
  }
  return out;
}

int lattice_infeasible_row(const ModelStore& store, const Parameters& params) {
  const size_t n = size_t(store.num_cols());
  std::vector<char> integer(n);
  std::vector<double> lower(n), upper(n);
  for (size_t j = 0; j < n; ++j) {
    const char type = store.vtype[j];
    const ColumnBounds b =
        solve_bounds(type, store.lb[j], store.ub[j], params.get(kMipIntegerTolerance));
    integer[j] = is_integer_type(type);
    lower[j] = lower_of(b.lo);
    upper[j] = upper_of(b.hi);
    if (type == 'S') {  // the hull of {0} and [l, u], which may be empty
      const bool empty = lower[j] > upper[j];
      lower[j] = empty ? 0.0 : std::min(lower[j], 0.0);
      upper[j] = empty ? 0.0 : std::max(upper[j], 0.0);
    }
  }
  return round_rows_to_lattice(store, integer, lower, upper, params.get(kSpxPrimalTolerance))
      .infeasible_row;
}

std::string lattice_infeasibility_reason(int row) {
  return "Row " + std::to_string(row) +
         " cannot hold: its integer columns' sum lives on a lattice with no point between its "
         "sides";
}

}  // namespace qvx
