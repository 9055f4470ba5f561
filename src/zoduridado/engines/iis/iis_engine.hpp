// Irreducible infeasible subsystems over column bounds and row sides.
//
// The search first proves the whole model infeasible, takes a starting set
// (HiGHS's IIS for LPs and for discrete models whose LP relaxation is already
// infeasible, else every bound and side), and then runs a deletion filter:
// a member leaves the set when the rest stays infeasible. Every set it keeps
// has been proven infeasible, so a limit reached while reducing still leaves
// an infeasible subsystem.
#pragma once

#include <string>
#include <vector>

#include "core/deadline.hpp"
#include "core/log.hpp"
#include "core/params.hpp"
#include "engines/classify.hpp"
#include "store/model_store.hpp"

namespace qvx::iis {

struct Result {
  int error = 0;  // a QVX_ERR_* code when no infeasible subsystem was found
  // Per column and row: the bounds or sides in the subsystem, as
  // kIisLower | kIisUpper.
  std::vector<int> col_flags, row_flags;
  bool irreducible = false;  // false when a limit stopped the reduction
  std::string start;         // where the starting set came from, for the log
  std::string stopped_by;    // the limit that stopped the reduction, for the log
  int checks = 0;            // subsystems decided, the first proof included
  int simplex_iterations = 0;
  double solver_time = 0;
};

// The model a search works on: a copy of `model` without its quadratic
// objective and solution data. Types, SOS and indicators stay as given.
ModelStore feasibility_copy(const ModelStore& model);

// Searches `model` (a feasibility copy, whose bounds discrete checks rewrite)
// of class `model_class` (by classify()). Every check runs until the one
// `deadline` (MaxTime of the whole call); SPX/MaxIterations bounds the
// simplex iterations of all LP checks together. The deadline is also asked
// before every check; a stop gives ABORT_CTRL_C. Errors: IIS_FEASIBLE, the
// ABORT_* code of a limit reached before infeasibility was proven,
// ABORT_SOLVER_NOT_AVAILABLE, IIS_NUMERIC.
Result compute(ModelStore& model, ModelClass model_class, const Parameters& params,
               const Logger& log, const Deadline& deadline);

}  // namespace qvx::iis
