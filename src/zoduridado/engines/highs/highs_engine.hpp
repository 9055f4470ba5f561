// LP, convex QP and MIP through HiGHS's C API.
//
// A solve has two halves: build_problem() copies the model into HiGHS's
// column-wise form while the caller holds the model's lock, and solve()
// runs HiGHS on that copy with no lock held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/deadline.hpp"
#include "core/log.hpp"
#include "core/params.hpp"
#include "store/model_store.hpp"

namespace qvx::highs {

// The model as HiGHS takes it, always as a minimisation.
struct Problem {
  bool integer = false;
  bool quadratic = false;
  // A node relaxation of our branch-and-bound: warm-started dual simplex
  // (or QP) without presolve, run many times with limits set per run.
  bool relaxation = false;
  // HiGHS's QP solver adds 1e-7 |x|^2 / 2 to the objective to keep its
  // factors regular, which moves its point and multipliers by about
  // 1e-7 |x|: false asks for the problem as it is.
  bool regularized = true;
  int sense = 1;  // the model's own sense: results are converted back
  int num_col = 0, num_row = 0;
  double offset = 0;
  std::vector<double> cost, col_lower, col_upper, row_lower, row_upper;
  std::vector<int> a_start, a_index;  // column-wise
  std::vector<double> a_value;
  std::vector<int> integrality;
  std::vector<int> q_start, q_index;  // lower triangle, column-wise
  std::vector<double> q_value;
  WarmBasis warm;  // the stored basis, used for LPs only
  std::vector<int> start_index;  // defined Start values, used for MIPs only
  std::vector<double> start_value;
};

// Fails (returns false) only when the matrix has more than 2^31-1 entries.
// Column bounds are read by column_bounds with `integer_tolerance`
// (MIP/IntegerTolerance), whether or not the problem keeps integrality.
bool build_problem(const ModelStore& store, bool integer, bool quadratic, double integer_tolerance,
                   Problem& out);

// Our infinite bounds and sides (|v| >= 1e20) as HiGHS's infinities.
double to_highs_lower(double v);
double to_highs_upper(double v);

// A column's bounds as HiGHS takes them: those every solve reads
// (store/column_bounds.hpp: a binary's within [0, 1], an integer column's
// rounded inward), with infinities as HiGHS's.
void column_bounds(char type, double lb, double ub, double integer_tolerance, double& lower,
                   double& upper);

struct Outcome {
  int error = 0;  // a QVX_ERR_* code when HiGHS failed or refused the model
  std::string refusal;  // for the log: why HiGHS cannot take the model as stored
  Solution solution;  // in the model's own sense
  WarmBasis basis;    // for the next solve of the same model
  std::string algorithm;  // for the log: "dual simplex", "interior point", ...
  std::string stop_reason;  // for the log when a limit ended the solve
  int limit = 0;  // the QVX_ERR_ABORT_* code of the limit that ended the solve, else 0
  bool stopped = false;  // a stop request ended the solve
  int64_t nodes = 0;     // a MIP's branch-and-bound nodes
  double check_seconds = 0;  // spent checking the answer (engines/certify)
  // An LP's certificate, in HiGHS's minimisation, when HiGHS gives one: a
  // primal ray with Status UNBOUNDED, a dual (Farkas) ray with INFEASIBLE.
  std::vector<double> ray;
};

// The QP solver's iteration budget: HiGHS 1.15.1's active set method can
// cycle without end on small degenerate QPs (a million iterations a second),
// while a QP it solves takes a few iterations per column and row. Running
// out of it is the engine failing (SIMPLEX_NUMERIC), not a limit.
int64_t qp_iteration_budget(const Problem& problem);

// Runs HiGHS with the mapped parameters until `deadline`. A stop request or
// the end of the time interrupts simplex, interior point and MIP at their
// next check (HiGHS's QP solver has none: a QP runs to its end or to HiGHS's
// own time limit, which is set too); an interrupt at the end of the time is
// reported as the time limit. A model that HiGHS would change on input (a
// coefficient it would drop) is refused with ABORT_SOLVER_NOT_AVAILABLE,
// never solved altered.
Outcome solve(const Problem& problem, const Parameters& params, const Deadline& deadline,
              const Logger& log);

// Sets HiGHS's options on `highs` from our parameters, and its numeric limits
// to the library's own; returns the algorithm name for the log. Shared by
// every engine that hands HiGHS a problem.
std::string apply_options(void* highs, const Problem& problem, const Parameters& params,
                          double time_left, const Logger& log);

// Makes HiGHS's simplex, interior point and MIP loops end (model status
// "interrupt") at their next check once `deadline` is reached. `deadline`
// must outlive the HiGHS instance's runs.
void watch(void* highs, const Deadline& deadline);

// HiGHS drops matrix and Hessian entries of magnitude at or below its
// small_matrix_value, whose floor this is.
constexpr double kDroppedAtOrBelow = 1e-12;

// A new HiGHS instance holding `problem`, with the mapped parameters set and,
// when `deadline` is given, watching it; the caller destroys it
// (Highs_destroy).
// Fills `out.algorithm` (the solver's name for the log). NULL when it cannot
// be made, with `out.error` NOMEMORY, MODEL_INPUT_ERROR, or
// ABORT_SOLVER_NOT_AVAILABLE and `out.refusal` when HiGHS would change the
// problem on input.
void* load(const Problem& problem, const Parameters& params, double time_left, const Logger& log,
           const Deadline* deadline, Outcome& out);

// Options of HiGHS's own IIS search: its elastic filter, then its reduction,
// within `time_left` seconds.
void set_iis_options(void* highs, double time_left);

// The HiGHS version text, for the log.
std::string version();

// Prepares an instance's next run: seconds and simplex (or QP) iterations
// left, and whether HiGHS may presolve (a cold first solve) or must start
// from the basis it holds. HiGHS's own clock counts every run of an
// instance, so it is restarted here.
void prepare_run(void* highs, double time_left, int64_t iterations_left, bool presolve);

// Basis statuses (HiGHS's codes) made consistent with the bounds: a
// nonbasic column or row sits at a finite bound, or at zero when it has none.
void make_basis_valid(std::vector<int>& status, const double* lower, const double* upper);

}  // namespace qvx::highs
