// LP, convex QP and MIP through HiGHS's C API.
//
// A solve has two halves: build_problem() copies the model into HiGHS's
// column-wise form while the caller holds the model's lock, and solve()
// runs HiGHS on that copy with no lock held.
#pragma once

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

}  // namespace qvx::highs
