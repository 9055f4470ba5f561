// LP, convex QP and MIP through HiGHS's C API.
//
// A solve has two halves: build_problem() copies the model into HiGHS's
// column-wise form while the caller holds the model's lock, and solve()
// runs HiGHS on that copy with no lock held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
bool build_problem(const ModelStore& store, bool integer, bool quadratic, Problem& out);

struct Outcome {
  int error = 0;  // a QVX_ERR_* code when HiGHS failed numerically
  Solution solution;  // in the model's own sense
  WarmBasis basis;    // for the next solve of the same model
  std::string algorithm;  // for the log: "dual simplex", "interior point", ...
  std::string stop_reason;  // for the log when a limit ended the solve
};

// Runs HiGHS with the mapped parameters; `time_left` in seconds (>= 1e20:
// no limit).
Outcome solve(const Problem& problem, const Parameters& params, double time_left,
              const Logger& log);

// The HiGHS version text, for the log.
std::string version();

// A HiGHS instance with the mapped options and the problem passed, for
// callers that run it themselves. nullptr when HiGHS refuses the problem or
// memory runs out; *error then holds the QVX_ERR_* code. `algorithm` (may be
// nullptr) receives the name for the log.
void* create_instance(const Problem& problem, const Parameters& params, double time_left,
                      const Logger& log, std::string* algorithm, int* error);

// Prepares an instance's next run: seconds and simplex (or QP) iterations
// left, and whether HiGHS may presolve (a cold first solve) or must start
// from the basis it holds. HiGHS's own clock counts every run of an
// instance, so it is restarted here.
void prepare_run(void* highs, double time_left, int64_t iterations_left, bool presolve);

// Basis statuses (HiGHS's codes) made consistent with the bounds: a
// nonbasic column or row sits at a finite bound, or at zero when it has none.
void make_basis_valid(std::vector<int>& status, const double* lower, const double* upper);

}  // namespace qvx::highs
