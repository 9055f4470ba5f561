// The lattice test of a model's rows, which every MIP path runs before an
// engine searches: the integer columns' part of a row whose coefficients on
// them are whole numbers (or decimals that a power of ten up to 10^6 makes
// whole) lives on the lattice of their greatest common divisor, so the sides
// it must meet round to that lattice
// (3 <= -6x + 3y <= 17 holds as 3 <= -6x + 3y <= 15), and a row with no
// point of the lattice between them (16y - 12z = -15) holds for no integer
// point at all. An engine's search can walk such a lattice without end
// (free integer columns); the test settles it at once. The branch-and-bound
// also gives the rounded sides to its relaxations.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "core/params.hpp"
#include "store/model_store.hpp"

namespace qvx {

// A row whose integer part has sides tighter on the lattice than as stored.
// `row` is the model row whose sides it replaces (every column in it is
// integer), or -1 for a row of its own over the integer part of a mixed row,
// the continuous part taken at its extremes.
struct RoundedRow {
  int row = -1;
  std::vector<int> ind;
  std::vector<double> val;
  double lo = -HUGE_VAL, hi = HUGE_VAL;
};

struct RowLattice {
  std::vector<RoundedRow> rows;  // empty when a row cannot hold
  int infeasible_row = -1;       // the first row with no lattice point between its sides
};

// The lattice test over every row. `integer[j]` says column j takes integer
// values only; `lower` and `upper` give each column's range as a relaxation
// sees it (infinite as +-HUGE_VAL; read for the continuous columns only).
// Sides are rounded with SPX/PrimalTolerance added first, so that no point
// the model's own check accepts is cut off.
RowLattice round_rows_to_lattice(const ModelStore& store, const std::vector<char>& integer,
                                 const std::vector<double>& lower, const std::vector<double>& upper,
                                 double primal_tolerance);

// The first row of the model that no integer point meets by the lattice
// test, over the bounds every solve reads with `params` (store/column_bounds.hpp;
// a semi-continuous column's range includes 0); -1 when none.
int lattice_infeasible_row(const ModelStore& store, const Parameters& params);

// For the log: why row `row` makes the model infeasible.
std::string lattice_infeasibility_reason(int row);

}  // namespace qvx
