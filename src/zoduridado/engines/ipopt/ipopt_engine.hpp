// A second engine for continuous LPs and convex QPs: Ipopt (Debian's
// coinor-libipopt-dev, with MUMPS), an interior point method, through its
// C interface, on the same problem HiGHS is given. HiGHS 1.15.1's QP solver
// ends some small convex QPs at wrong optima, numeric failures or a cycle
// that every option of it repeats; an interior point method does not share
// those faults. It is only ever a second route: its answers pass the same
// checks as HiGHS's (engines/certify).
#pragma once

#include <string>
#include <vector>

#include "core/deadline.hpp"
#include "engines/highs/highs_engine.hpp"

namespace qvx::ipopt {

enum class Status { kOptimal, kInfeasible, kLimit, kFailed };

struct Result {
  Status status = Status::kFailed;
  // In HiGHS's minimisation and signs: row multipliers y >= 0 at a row's
  // lower side, so that c + Qx - A'y are the reduced costs.
  std::vector<double> x, row_dual;
  int iterations = 0;
};

// Solves the continuous problem (integrality ignored), starting from `start`
// (clipped to the bounds; empty: zero), until `deadline` or
// `iteration_limit`. Ipopt runs one solve at a time in the process.
Result solve(const highs::Problem& problem, const std::vector<double>& start,
             const Deadline& deadline, int iteration_limit);

// The Ipopt version text, for the log.
std::string version();

}  // namespace qvx::ipopt
