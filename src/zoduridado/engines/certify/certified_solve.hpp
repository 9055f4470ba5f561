// LPs, convex QPs and MIPs on the HiGHS path, with every answer checked
// (checks.hpp) before it is reported, and another route tried when a check
// fails:
//  - LP and QP: OPTIMAL needs KKT at the point with HiGHS's multipliers
//    (for a QP, failing those, with the multipliers of the LP over the
//    objective's gradient at the point); INFEASIBLE a Farkas ray that
//    passes its check, never a verdict alone (another run of HiGHS is no
//    second route); UNBOUNDED a feasible point and a ray. Failing that, a
//    feasibility LP (no objective, no presolve) finds a point or a Farkas
//    ray, then the LP of the rows' least total violation (its multipliers
//    are a Farkas ray of our own when HiGHS gives none that passes; a point
//    that minimises the objective over the columns' bounds alone is
//    optimal with every multiplier zero), a ray LP (a recession direction
//    with Qd = 0 that improves the objective) settles unboundedness, and
//    the optimum is sought again: HiGHS without presolve (a QP: without its
//    regularisation), HiGHS without the columns that cannot matter (no
//    cost, no row, no quadratic term), then Ipopt's interior point method.
//  - MIP: the point must be feasible, integral, beat MIP/Cutoff and agree
//    with the bound; OPTIMAL is confirmed by the LP (or QP) with the integer
//    columns fixed at the point, whose certified optimum must not beat it
//    (an unbounded fixed problem makes the MIP unbounded); UNBOUNDED by a
//    feasible integral point, beating the cutoff or not, and a ray of the
//    relaxation; INFEASIBLE by a Farkas ray of the relaxation, never while
//    a checked point is in hand. A refuted answer is sought again by a solve
//    without presolve (and without the cutoff, which is then applied to its
//    answer unless that is UNBOUNDED), and what that leaves unconfirmed
//    (INFEASIBLE without a Farkas ray at once) by our own branch-and-bound,
//    a complete search whose every pruned node carries its own proof, within
//    a node budget.
// Where no route gives a checked answer, the status says so: SUB_OPTIMAL
// with a checked feasible point, else UNKNOWN, and the log says why. Limits
// and stop requests end the routes like the first solve.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/deadline.hpp"
#include "core/log.hpp"
#include "core/params.hpp"
#include "engines/highs/highs_engine.hpp"

namespace qvx::certify {

// Our own branch-and-bound over the MIP being solved, within `node_budget`
// nodes and the solve's deadline, with `start` (the best checked point so
// far, one value per column; empty: none) as its Start values. Its answer
// carries the search's own proofs; the caller of solve() provides it, and
// without one a MIP answer no check confirms ends SUB_OPTIMAL or UNKNOWN.
using OwnSearch =
    std::function<highs::Outcome(const std::vector<double>& start, int64_t node_budget)>;

highs::Outcome solve(const highs::Problem& problem, const Parameters& params,
                     const Deadline& deadline, const Logger& log,
                     const OwnSearch& own_search = {});

}  // namespace qvx::certify
