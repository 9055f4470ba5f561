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

// Coefficients must be whole numbers small enough for their sums to stay
// exact.
constexpr double kLargestCoefficient = 1e9;

// The power of ten, up to 10^6, that makes the row's coefficients on integer
// columns whole numbers (1.6y - 1.2z = -1.5 is 16y - 12z = -15 scaled by
// 10), or 0 when none does. Decimal data scales to within a few units of
// the doubles' last place, which moves the scaled row by about 1e-15 |x|:
// nothing next to the lattice's spacing for any x a double represents to
// within the tolerance.
double decimal_scale(const RowView& row, const std::vector<char>& integer) {
  constexpr double kUlps = 4 * 2.220446049250313e-16;
  double scale = 1;
  for (int k = 0; k <= 6; ++k, scale *= 10) {
    bool whole = true;
    for (int t = 0; t < row.size && whole; ++t) {
      if (!integer[size_t(row.ind[t])] || row.val[t] == 0) continue;
      const double v = row.val[t] * scale;
      whole = std::fabs(v - std::round(v)) <= kUlps * std::fabs(v) &&
              std::fabs(v) <= kLargestCoefficient;
    }
    if (whole) return scale;
  }
  return 0;
}

}  // namespace

RowLattice round_rows_to_lattice(const ModelStore& store, const std::vector<char>& integer,
                                 const std::vector<double>& lower, const std::vector<double>& upper,
                                 double primal_tolerance) {
  RowLattice out;
  const RowMatrix& a = store.matrix();
  for (int i = 0; i < store.num_rows(); ++i) {
    const RowView row = a.row(i);
    // The row is read scaled to whole-number coefficients, and so is a
    // side's tolerance, which grows with the side's size.
    const double scale = decimal_scale(row, integer);
    if (scale == 0) continue;
    const auto scaled = [&](double side) {
      return primal_tolerance * std::max(scale, std::fabs(side));
    };
    RoundedRow r;
    int64_t step = 0;
    // The continuous part's range, and the sizes of the terms that make it.
    double cont_lo = 0, cont_hi = 0, lo_size = 0, hi_size = 0;
    bool mixed = false;
    for (int k = 0; k < row.size; ++k) {
      const int j = row.ind[k];
      const double v = row.val[k] * scale;
      if (v == 0) continue;
      if (integer[size_t(j)]) {
        step = std::gcd(step, int64_t(std::fabs(std::round(v))));
        r.ind.push_back(j);
        r.val.push_back(row.val[k]);
        continue;
      }
      const double lo = lower[size_t(j)], hi = upper[size_t(j)];
      mixed = true;
      cont_lo += v > 0 ? v * lo : v * hi;
      cont_hi += v > 0 ? v * hi : v * lo;
      lo_size += std::fabs(v > 0 ? v * lo : v * hi);
      hi_size += std::fabs(v > 0 ? v * hi : v * lo);
    }
    if (step == 0) continue;
    const double g = double(step);
    const double lhs = scale * lower_of(store.lhs[size_t(i)]);
    const double rhs = scale * upper_of(store.rhs[size_t(i)]);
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
    // Back to the row as stored.
    r.lo /= scale;
    r.hi /= scale;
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
