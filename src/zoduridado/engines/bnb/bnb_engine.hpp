// Our own branch-and-bound: MIPs with SOS constraints, indicator
// constraints, semi-continuous or semi-integer columns, integer columns with
// a convex quadratic objective, and every MIP solved with a callback.
//
// A read-only model in, a solution out. The node relaxations are solved by
// one HiGHS instance per solve (bounds changed in place, warm-started from
// the parent's basis, cuts added as rows); a second one, made when first
// needed, completes Start values and proposed solutions. The search knows
// nothing of the C API: callbacks reach it through CallbackRunner and
// CallbackActions.
//
// The search, in the order of its steps (the public header's QVXoptimize
// says the same to users):
//  - Nodes: bounds are propagated over the rows and, with an incumbent, over
//    "objective better than the incumbent" (propagation.hpp); the relaxation
//    is solved; integer columns at a bound are fixed by reduced costs (and
//    the relaxation solved again when a fixing puts in force an indicator
//    row that its point violates).
//  - Rows: sides of the integer columns' part of a row are rounded to the
//    lattice of its whole-number coefficients (mip_model.hpp).
//  - Node selection: after branching, the preferred child is processed next
//    (a dive). When a dive ends, the open node with the smallest bound (in
//    minimisation terms) is next, ties going to the oldest node (lowest id).
//    A dive longer than the model's decisions explain ends too.
//  - Every candidate incumbent, whatever found it, passes one gate: the
//    model's own check and the cuts in force. With a callback, a point it
//    has not seen (a rounded point, a completed proposal, the Start values)
//    first becomes a node of its own, whose MIPNODE shows it. An unbounded
//    relaxation is shown at MIPNODE too, and makes the model UNBOUNDED only
//    with a point and a ray that keep every condition and every cut (the
//    incumbent may be the point, and the step between two incumbents the
//    ray); otherwise it is branched on or given up. The first one met
//    without an incumbent and with a point that breaks the model starts a
//    search for a point without the objective.
//  - Branching, in this order: a fractional integer column; a semi-continuous
//    or semi-integer column strictly between 0 and its nonzero range; an SOS
//    the relaxation violates (members by ascending weight, split at the
//    weighted mean of the values); an indicator whose binary sits at its
//    active value while its row is violated. Among fractional columns, the
//    20 most fractional are priced by Driebeck-Tomlin penalties and the one
//    whose worse child degrades the objective most is taken, its better
//    child first; without a noticeable degradation (or for a QP), the most
//    fractional column, up child first. Ties go to the lower index.
// Nothing depends on the clock but the time limit, so the same model and
// parameters give the same node sequence and the same callbacks.
#pragma once

#include <string>
#include <vector>

#include "core/deadline.hpp"
#include "core/log.hpp"
#include "core/params.hpp"
#include "store/model_store.hpp"

namespace qvx::bnb {

enum Where : int { kMipStart = 3, kMipSol = 4, kMipNode = 5 };

// What a callback sees, in the model's own objective sense. The pointers stay
// valid until the callback returns.
struct CallbackView {
  int where = kMipStart;
  double best_objective = 0;  // +1e20 (minimising) / -1e20 without incumbent
  double best_bound = 0;      // -1e20 (minimising) / +1e20 before the root is solved
  double relaxation_value = 0;
  const std::vector<double>* incumbent = nullptr;  // null without incumbent
  // MIPNODE only: the node's relaxation and bounds (infinite as +-1e20).
  const std::vector<double>* relaxation_x = nullptr;
  const std::vector<double>* reduced_costs = nullptr;
  const std::vector<double>* node_lower = nullptr;
  const std::vector<double>* node_upper = nullptr;
  int nodes_explored = 0, solutions_found = 0, cuts_accepted = 0, nodes_left = 0;
  int node_id = 0, depth = 0, phase = 0;
};

// The actions a running callback may take. Arguments are valid: columns in
// range, each at most once, values finite (the C boundary checks them).
class CallbackActions {
 public:
  virtual ~CallbackActions() = default;
  // 0 accepted, 1 redundant or badly scaled, 2 not at MIPNODE.
  virtual int add_cut(int nnz, const int* ind, const double* val, char sense, double rhs) = 0;
  // 0 accepted, 1 continuous column, 2 not at MIPNODE or an empty child.
  virtual int branch(int col, int way, double value) = 0;
  // `sol` has one entry per column, QVX_UNDEFINED for unset ones.
  // 0 accepted (a completed one is judged at a node of its own first), 1
  // infeasible, 2 feasible but not better; *objval is always written.
  virtual int propose_solution(const double* sol, double* objval) = 0;
};

// The caller's side of a callback: runs the user's function and returns its
// result (0 goes on, anything else stops the search).
class CallbackRunner {
 public:
  virtual ~CallbackRunner() = default;
  virtual int run(const CallbackView& view, CallbackActions& actions) = 0;
};

struct Options {
  CallbackRunner* callback = nullptr;  // null: no callbacks
  bool first_solution_ends = false;  // stop at the first feasible solution
};

struct Outcome {
  int error = 0;            // QVX_ERR_* when HiGHS failed
  int callback_result = 0;  // the nonzero result that stopped the search
  bool stopped = false;     // a stop request ended the search
  int limit = 0;            // QVX_ERR_ABORT_* of the limit that ended it, else 0
  Solution solution;        // in the model's own sense
  std::string stop_reason;  // for the log
  int64_t nodes = 0;        // nodes whose relaxation was solved
  int solutions = 0, cuts = 0;
  double check_seconds = 0;  // spent checking relaxation answers (relaxation.hpp)
};

// Solves the model, which must stay unchanged during the call and is read
// by it alone (the call builds the store's lazy column view). The model's
// Start values are tried before the root. The search asks `deadline` before
// every node and between the steps of a node, and HiGHS asks it during each
// relaxation: a stop request ends the search (Outcome::stopped), the end of
// the time is the time limit.
Outcome solve(const ModelStore& model, const Parameters& params, const Deadline& deadline,
              const Options& options, const Logger& log);

// For callers that only need to know whether a model has a feasible point
// (an IIS deletion filter, for one): the search stops at the first feasible
// solution, without callbacks and without logging. The model rules are
// those of solve(); the Start values are tried too.
enum class Feasibility { kFeasible, kInfeasible, kLimit, kStopped, kError };
struct FeasibilityResult {
  Feasibility verdict = Feasibility::kError;
  int code = 0;  // kLimit: the QVX_ERR_ABORT_* code; kError: the QVX_ERR_* code
  int simplex_iterations = 0;  // of every relaxation the search solved
};
FeasibilityResult find_feasible(const ModelStore& model, const Parameters& params,
                                const Deadline& deadline);

}  // namespace qvx::bnb
