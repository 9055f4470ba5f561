// The model as the branch-and-bound sees it: column domains with their
// semi-continuous parts, SOS sets in adjacency order, indicator constraints
// with their linear forms, and the check of a point against the whole model.
//
// Internally every objective is a minimisation (the model's objective times
// its sense), as HiGHS is given it. Infinite bounds are +-HUGE_VAL.
#pragma once

#include <cmath>
#include <vector>

#include "core/params.hpp"
#include "engines/certify/checks.hpp"
#include "engines/lattice.hpp"
#include "store/model_store.hpp"

namespace qvx::bnb {

struct Tolerances {
  double primal = 1e-6;     // SPX/PrimalTolerance: bounds, rows, "nonzero"
  double integer = 1e-6;    // MIP/IntegerTolerance
  double objective = 1e-6;  // MIP/ObjectiveTolerance
  explicit Tolerances(const Parameters& params);
  // A side or bound checked with a tolerance that grows with its size.
  double scaled(double side) const { return primal * std::max(1.0, std::fabs(side)); }
  // A row's side checked against an activity whose terms' sizes sum to
  // `size`: the side's tolerance plus the rounding of the sum, which grows
  // with its terms, not with the side (5e10 + 22 - 50000000022 = 3.73 is
  // evaluated a few 1e-6 off).
  double row_slack(double side, double size) const {
    return scaled(side) + certify::kRounding * size;
  }
};

// The bounds of every column at a node. For a semi-continuous or
// semi-integer column they bound the whole domain {0} u [l, u]; the
// relaxation sees the convex hull of what is left of it.
struct Domain {
  std::vector<double> lo, hi;
};

// New bounds of one column's domain.
struct BoundChange {
  int col;
  double lo, hi;
};

// A row of the relaxation that is not a model row: an indicator's big-M row
// (always in force) or its plain row (in force only while the binary is fixed
// at its active value; free otherwise).
struct IndicatorRow {
  int indicator = 0;
  bool big_m = false;
  std::vector<int> ind;
  std::vector<double> val;
  double lo = -HUGE_VAL, hi = HUGE_VAL;  // the sides when in force
};

class MipModel {
 public:
  MipModel(const ModelStore& store, const Tolerances& tol, double big_m_limit);

  const ModelStore& store;
  const Tolerances tol;
  int num_cols = 0, num_rows = 0;
  int sense = 1;
  std::vector<char> integer;  // B, I, N
  std::vector<char> semi;     // S or N whose zero lies outside [l, u]
  std::vector<double> semi_lo, semi_hi;  // [l, u], rounded inward for N
  Domain root;                // global domain (rounded for integer columns)
  std::vector<std::vector<int>> sos_order;  // members by ascending weight
  std::vector<std::vector<double>> sos_weights;  // their weights, in that order
  std::vector<int> sos_type;
  std::vector<IndicatorRow> indicator_rows;
  // The rows the lattice test tightens (engines/lattice.hpp), and the
  // first row it finds no integer point meets (the model is then
  // infeasible; -1: none found).
  std::vector<RoundedRow> rounded_rows;
  int infeasible_row = -1;
  // Objective values are multiples of objective_step from objective_base
  // (internal sense) when the objective is integral; step 0 otherwise.
  double objective_step = 0, objective_base = 0;
  bool quadratic = false;

  // The relaxation's bounds for column j within [lo, hi]; false when no value
  // of the column's domain is left.
  bool relaxation_bounds(int j, double lo, double hi, double& lp_lo, double& lp_hi) const;
  // Whether indicator row r is in force under `domain` (big-M rows always).
  bool indicator_row_in_force(const IndicatorRow& r, const Domain& domain) const;

  // The model's objective at x, constant and quadratic terms included, in
  // the model's own sense.
  double objective(const double* x) const;
  // Whether x satisfies the whole model: bounds, semi-continuity,
  // integrality, rows, SOS and indicators, within the tolerances.
  bool is_feasible(const double* x) const;
  // Whether an indicator's binary is at its active value in x.
  bool indicator_active(int g, const double* x) const;
  // Whether an indicator's row holds at x (in force or not).
  bool indicator_row_holds(int g, const double* x) const;
  // The smallest objective (internal sense) a node with relaxation value
  // `value` can reach, rounded up when the objective is integral.
  double round_bound(double value) const;

 private:
  void build_indicator_rows(double big_m_limit);
  void round_rows();
  void find_objective_step();
};

}  // namespace qvx::bnb
