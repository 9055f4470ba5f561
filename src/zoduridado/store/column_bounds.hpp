// A column's bounds as every solve reads them, whatever engine runs it.
#pragma once

#include <algorithm>
#include <cmath>

#include "zoduridado.h"

namespace qvx {

struct ColumnBounds {
  double lo, hi;
};

// A binary's bounds lie within [0, 1], and an integer or semi-integer
// column's are rounded inward to the integers they admit (a bound within the
// integer tolerance of an integer counts as that integer): engines read a
// fractional integer bound each their own way, and one of them loses
// optima through it, so none is ever shown one. Infinite bounds (at or
// beyond +-QVX_INFINITY) are left as stored; for a semi-continuous or
// semi-integer column the bounds are those of its nonzero part.
inline ColumnBounds solve_bounds(char type, double lb, double ub, double integer_tolerance) {
  ColumnBounds b{lb, ub};
  if (type == 'B') {
    b.lo = std::max(b.lo, 0.0);
    b.hi = std::min(b.hi, 1.0);
  }
  if (type == 'B' || type == 'I' || type == 'N') {
    if (b.lo > -QVX_INFINITY && b.lo < QVX_INFINITY) b.lo = std::ceil(b.lo - integer_tolerance);
    if (b.hi < QVX_INFINITY && b.hi > -QVX_INFINITY) b.hi = std::floor(b.hi + integer_tolerance);
  }
  return b;
}

}  // namespace qvx
