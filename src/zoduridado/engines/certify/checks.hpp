// The checks that stand between every engine and the status the library
// reports. An engine's status is a claim; before the library passes it on:
//  - a point is finite and meets its bounds, rows and (where asked)
//    integrality within the primal tolerance;
//  - OPTIMAL of an LP or a convex QP holds by KKT: with the row multipliers
//    y and the reduced costs recomputed from them, d = c + Qx - A'y, no
//    multiplier prices an infinite bound and the complementarity gap (each
//    multiplier times the distance from the bound it prices; a multiplier
//    within the dual tolerance of zero prices nothing) is closed: by weak
//    duality the objective is then within that gap of the optimum;
//  - INFEASIBLE comes with a Farkas ray: multipliers y of the rows whose
//    combination y'Ax cannot reach, over the columns' box, the value the
//    rows' sides force on it, even with every side and bound relaxed by the
//    primal tolerance (each multiplier weighed by its row's largest
//    coefficient, so that rows scaled far apart do not hide one another);
//  - UNBOUNDED comes with a feasible point and a ray: a direction d that
//    the rows and bounds allow without end, with Qd = 0 and c'd < 0.
// Nothing here solves anything: what to do when a check fails (another
// route, or an honest UNKNOWN) is the caller's. Every check costs a few
// passes over the matrix.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/params.hpp"

namespace qvx::highs {
struct Problem;
}

namespace qvx::certify {

// A sum recomputed from a point differs from the engine's, and from the
// exact value, by rounding that grows with the size of its terms: this much
// of their absolute sum is allowed on top of every tolerance.
constexpr double kRounding = 1e-12;

// The tolerances of every check, in one table: each is the engine's own
// tolerance (a parameter) times kSlack, never below kFloor, so that an
// answer the engine produced within its own tolerances is never refused for
// rounding while an answer wrong by more than that is. Violations are
// measured relative to 1 + |bound or side| (primal) or to 1 + the size of
// the terms that make a reduced cost (dual), plus the rounding of the sums
// the check recomputes.
struct Tolerances {
  static constexpr double kSlack = 10;
  static constexpr double kFloor = 1e-9;
  double primal = 1e-6;   // SPX/PrimalTolerance: bounds, rows, rays
  double dual = 1e-6;     // SPX/DualTolerance: multipliers' signs
  double integer = 1e-6;  // MIP/IntegerTolerance, as the engines use it
  double objective = 1e-6;  // relative agreement of two objective values
  Tolerances() = default;
  explicit Tolerances(const Parameters& params);
};

// A sparse matrix by columns (outer = columns) or by rows (outer = rows):
// the entries of outer index k are start[k] .. start[k + 1] - 1.
struct Matrix {
  bool by_rows = false;
  int outer = 0;
  const int64_t* start = nullptr;  // outer + 1 entries
  const int* index = nullptr;
  const double* value = nullptr;
};

// A problem in HiGHS's form, always a minimisation:
//   minimise offset + c'x + x'Qx / 2
//   subject to row_lower <= Ax <= row_upper, col_lower <= x <= col_upper,
// with infinite bounds and sides as +-inf (or beyond +-1e20). Q is given by
// its lower triangle by columns (none when q.outer is 0); integrality, when
// given, is nonzero for the integer columns. A view: it borrows every array.
struct Problem {
  int num_col = 0, num_row = 0;
  double offset = 0;
  const double* cost = nullptr;
  const double* col_lower = nullptr;
  const double* col_upper = nullptr;
  const double* row_lower = nullptr;
  const double* row_upper = nullptr;
  Matrix a;
  Matrix q;
  const int* integrality = nullptr;
};

// A view of a highs::Problem (which keeps starts without their end entry)
// that owns the starts the view needs. It borrows the rest: the Problem must
// outlive it and stay unchanged.
class HighsView {
 public:
  explicit HighsView(const highs::Problem& p);
  HighsView(const HighsView&) = delete;
  HighsView& operator=(const HighsView&) = delete;
  const Problem& problem() const { return view_; }

 private:
  std::vector<int64_t> a_start_, q_start_;
  Problem view_;
};

// A check's verdict; `why` says, for the log, what failed.
struct Verdict {
  bool ok = true;
  std::string why;
  explicit operator bool() const { return ok; }
};

// offset + c'x + x'Qx / 2.
double objective(const Problem& p, const double* x);

// Row activities Ax (num_row entries).
std::vector<double> activities(const Problem& p, const double* x);

// The point is finite and within its bounds and rows; with `integrality`,
// its integer columns are integral too.
Verdict check_feasible(const Problem& p, const double* x, const Tolerances& tol,
                       bool integrality);

// KKT of an LP or convex QP at x with row multipliers y (HiGHS's signs:
// y_i >= 0 prices a row's lower side, <= 0 its upper side, in the
// minimisation). Checks the point's feasibility first.
Verdict check_optimal(const Problem& p, const double* x, const double* y, const Tolerances& tol);

// The bound on the optimum that row multipliers y prove at a feasible x
// (weak duality, the Wolfe dual of a convex QP): the objective at x less
// the complementarity gap. Fails, saying why, when x is not feasible or a
// multiplier (of a row, or a reduced cost) beyond the dual tolerance prices
// an infinite bound: such multipliers, left by a limit or a failed solve,
// bound nothing.
Verdict dual_bound(const Problem& p, const double* x, const double* y, const Tolerances& tol,
                   double& bound);

// The reduced costs c + Qx - A'y.
std::vector<double> reduced_costs(const Problem& p, const double* x, const double* y);

// A row whose activity cannot reach its sides over the columns' box (an
// empty row whose sides exclude 0, for one): its unit vector is a Farkas
// ray. -1 when no single row proves infeasibility.
int infeasible_row(const Problem& p, const Tolerances& tol);

// Whether y (either sign) is a Farkas ray that proves the rows and bounds
// infeasible. Each multiplier is weighed by its row's largest coefficient:
// a row scaled by 1e-7 beside one scaled by 1e5 needs a multiplier 1e12
// times larger, and weighed raw the other would drop below the rounding.
Verdict check_farkas(const Problem& p, const double* y, const Tolerances& tol);

// Whether d (either sign) is a ray of unboundedness: the rows and bounds
// allow x + t d for every t >= 0 once they allow x, Qd = 0 and c'd < 0.
// Feasibility is a separate claim (check_feasible of some point).
Verdict check_ray(const Problem& p, const double* d, const Tolerances& tol);

}  // namespace qvx::certify
