// Bound propagation over the model's rows: from the other columns' bounds a
// row implies bounds on each column; rounded for integer columns, they often
// fix binaries outright (a set-partitioning row with one member at 1 fixes
// the rest at 0). Far cheaper than a relaxation, and it finds many
// infeasible nodes without one. Continuous bounds are tightened only by a
// clear margin, so that no chain of tiny steps runs on. A bound is derived
// only where the arithmetic behind it is exact enough: terms too large for
// a sum to keep the smaller ones count as infinite, and every derived bound
// allows for the rounding error of the sums it comes from. Bounds that two
// rows push past each other, or past the library's infinity, make the node
// infeasible.
#pragma once

#include <vector>

#include "engines/bnb/mip_model.hpp"

namespace qvx::bnb {

class Propagator {
 public:
  explicit Propagator(const MipModel& model);

  // With an incumbent, the objective (internal sense, linear objectives
  // only) joins the rows as objective <= limit; HUGE_VAL removes it.
  void set_objective_limit(double limit) {
    objective_limit_ = m_.quadratic || objective_index_.empty() ? HUGE_VAL : limit;
  }

  // Tightens the bounds of `d`, starting from the rows that hold the columns
  // of `seeds` (all rows when `all_rows`), and appends each tightening to
  // `changes`. False when some row cannot hold.
  bool propagate(Domain& d, const std::vector<int>& seeds, bool all_rows,
                 std::vector<BoundChange>& changes);

 private:
  bool propagate_row(const int* ind, const double* val, int size, double lhs, double rhs,
                     Domain& d, std::vector<BoundChange>& changes);
  void enqueue_rows_of(int col);
  void enqueue(int row);

  const MipModel& m_;
  const ColumnView& cols_;
  std::vector<int> queue_;
  std::vector<char> queued_;  // one more than the rows: the objective
  std::vector<int> objective_index_;
  std::vector<double> objective_value_;
  std::vector<char> in_objective_;
  double objective_limit_ = HUGE_VAL;
};

}  // namespace qvx::bnb
