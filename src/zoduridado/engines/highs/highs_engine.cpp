#include "engines/highs/highs_engine.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "interfaces/highs_c_api.h"
#include "store/column_bounds.hpp"
#include "zoduridado.h"

namespace qvx::highs {

static_assert(sizeof(HighsInt) == sizeof(int), "HiGHS must be built with 32-bit HighsInt");

double to_highs_lower(double v) { return v <= -QVX_INFINITY ? -INFINITY : v; }
double to_highs_upper(double v) { return v >= QVX_INFINITY ? INFINITY : v; }

namespace {

// HiGHS keeps its thread pool for the whole process and refuses a later run
// with another `threads` value, so the first solve fixes it. It asks for no
// more threads than the machine runs at once: HiGHS aborts the process when
// it cannot start one (an address-space or process limit), and more would
// gain nothing.
class ThreadSetting {
 public:
  int value_for(int requested, const Logger& log) {
    const int machine = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (requested > machine) {
      log.linef("Note: NumThreads %d reduced to %d, the hardware threads of this machine", requested,
                machine);
      requested = machine;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!fixed_) {
      fixed_ = true;
      value_ = requested;
    } else if (requested != value_) {
      log.linef("Note: NumThreads %d ignored; HiGHS keeps the %d threads of this process's first solve",
                requested, value_);
    }
    return value_;
  }

 private:
  std::mutex mutex_;
  bool fixed_ = false;
  int value_ = 0;
};

ThreadSetting& thread_setting() {
  static ThreadSetting* setting = new ThreadSetting();
  return *setting;
}

// Our model status for HiGHS's, given whether a feasible point exists.
int map_status(HighsInt model_status, bool feasible) {
  switch (model_status) {
    case kHighsModelStatusOptimal:
    case kHighsModelStatusModelEmpty:
      return QVX_STATUS_OPTIMAL;
    case kHighsModelStatusInfeasible:
      return QVX_STATUS_INFEASIBLE;
    case kHighsModelStatusUnboundedOrInfeasible:
      return QVX_STATUS_INF_OR_UBD;
    case kHighsModelStatusUnbounded:
      return QVX_STATUS_UNBOUNDED;
    // Limits, a reached target, a stop request or an undecided end: the best
    // point found is kept, with a status that does not claim optimality.
    case kHighsModelStatusObjectiveBound:
    case kHighsModelStatusObjectiveTarget:
    case kHighsModelStatusTimeLimit:
    case kHighsModelStatusIterationLimit:
    case kHighsModelStatusSolutionLimit:
    case kHighsModelStatusInterrupt:
    case kHighsModelStatusUnknown:
      return feasible ? QVX_STATUS_SUB_OPTIMAL : QVX_STATUS_UNKNOWN;
    default:
      return -1;  // load, model, presolve, solve or postsolve error
  }
}

const char* stop_reason(HighsInt model_status) {
  switch (model_status) {
    case kHighsModelStatusTimeLimit: return "time limit reached";
    case kHighsModelStatusIterationLimit: return "iteration limit reached";
    case kHighsModelStatusSolutionLimit: return "node or solution limit reached";
    case kHighsModelStatusObjectiveBound: return "cutoff reached";
    case kHighsModelStatusObjectiveTarget: return "objective target reached";
    case kHighsModelStatusInterrupt: return "interrupted";
    case kHighsModelStatusUnknown: return "stopped undecided";
    default: return "";
  }
}

void set_int(void* h, const char* option, int value) { Highs_setIntOptionValue(h, option, value); }
void set_double(void* h, const char* option, double value) {
  Highs_setDoubleOptionValue(h, option, value);
}
void set_string(void* h, const char* option, const char* value) {
  Highs_setStringOptionValue(h, option, value);
}

// HiGHS calls this at each check of its simplex, interior point and MIP
// loops while the interrupt callbacks are started.
void interrupt_when_asked(int, const char*, const HighsCallbackDataOut*, HighsCallbackDataIn* in,
                          void* deadline) {
  if (in && static_cast<const Deadline*>(deadline)->reached()) in->user_interrupt = 1;
}

// HiGHS 1.15.1 ends a MIP run that a limit or an interrupt stops in the
// middle of a dive by moving every open node of the dive to its queue,
// checking nothing meanwhile, at a cost that grows with the square of the
// dive's depth: about 1.3 s for a dive of 67000 nodes (integer columns
// without bounds can dive without end), 30 s for one five times as deep.
// The watch of a MIP run therefore stops a deep dive early enough for that
// wind-up to end by the deadline.
constexpr double kWindUpSecondsPerDepthSquared = 6e-10;  // about twice what was measured

struct MipWatch {
  const Deadline& deadline;
  // HiGHS counts a dive's nodes only when the dive ends: while its count
  // stands still, each check is one more node of the same dive.
  int64_t node_count = -1;
  int64_t dive_checks = 0;
};

void interrupt_mip_when_asked(int type, const char*, const HighsCallbackDataOut* out,
                              HighsCallbackDataIn* in, void* data) {
  if (!in) return;
  MipWatch& watch = *static_cast<MipWatch*>(data);
  if (watch.deadline.reached()) {
    in->user_interrupt = 1;
    return;
  }
  if (type != kHighsCallbackMipInterrupt || !out) return;
  if (out->mip_node_count != watch.node_count) {
    watch.node_count = out->mip_node_count;
    watch.dive_checks = 0;
    return;
  }
  const double depth = double(++watch.dive_checks);
  if (kWindUpSecondsPerDepthSquared * depth * depth >= watch.deadline.seconds_left())
    in->user_interrupt = 1;
}

void start_interrupt_callbacks(void* h, HighsCCallbackType callback, void* data) {
  Highs_setCallback(h, callback, data);
  for (HighsInt type :
       {kHighsCallbackSimplexInterrupt, kHighsCallbackIpmInterrupt, kHighsCallbackMipInterrupt})
    Highs_startCallback(h, type);
}

// Why HiGHS cannot take the problem as stored (a non-zero entry it would
// drop), for the log; empty when it can.
std::string refusal(const Problem& p) {
  const std::string limit = " at or below 1e-12, the smallest magnitude HiGHS keeps";
  auto first_tiny = [](const std::vector<double>& value) {
    return std::find_if(value.begin(), value.end(), [](double v) {
             return v != 0.0 && std::fabs(v) <= kDroppedAtOrBelow;
           }) - value.begin();
  };
  // The column of entry k of a column-wise matrix.
  auto column_of = [](const std::vector<int>& start, long k) {
    return int(std::upper_bound(start.begin(), start.end(), int(k)) - start.begin()) - 1;
  };
  const long a = first_tiny(p.a_value);
  if (a < long(p.a_value.size()))
    return "coefficient " + number_text(p.a_value[size_t(a)], 6) + " of row " +
           std::to_string(p.a_index[size_t(a)]) + ", column " +
           std::to_string(column_of(p.a_start, a)) + " is" + limit;
  const long q = first_tiny(p.q_value);
  if (q < long(p.q_value.size())) {
    const int i = p.q_index[size_t(q)], j = column_of(p.q_start, q);
    // Back from the lower triangle of Q to the model's merged term.
    const double term = p.sense * p.q_value[size_t(q)] / (i == j ? 2 : 1);
    return "quadratic objective term " + number_text(term, 6) + " on columns " +
           std::to_string(j) + " and " + std::to_string(i) + " makes a Hessian entry" + limit;
  }
  return "";
}

// Seconds left as HiGHS takes them: >= 1e20 means none.
double highs_seconds(double time_left) {
  return time_left >= QVX_INFINITY ? INFINITY : std::max(time_left, 0.0);
}

void set_time_limit(void* h, double time_left) {
  set_double(h, "time_limit", highs_seconds(time_left));
}

}  // namespace

// Maps our parameters onto HiGHS options. Returns the algorithm name for
// the log.
std::string apply_options(void* h, const Problem& p, const Parameters& params, double time_left,
                          const Logger& log) {
  Highs_setBoolOptionValue(h, "output_flag", 0);
  // HiGHS's limits where the library's are wider: it keeps coefficients
  // above its floor (the rest are refused before a solve) and below our
  // infinity, and takes as infinite exactly what we do.
  set_double(h, "small_matrix_value", kDroppedAtOrBelow);
  set_double(h, "large_matrix_value", QVX_INFINITY);
  set_double(h, "infinite_cost", QVX_INFINITY);
  set_double(h, "infinite_bound", QVX_INFINITY);
  set_int(h, "threads", thread_setting().value_for(params.get_int(kNumThreads), log));
  set_time_limit(h, time_left);

  // Node relaxations are re-run after small changes: presolve and
  // dualisation would throw the warm start away.
  const int presolve = p.relaxation ? 0 : params.get_int(kPresolve);
  set_string(h, "presolve", presolve < 0 ? "choose" : presolve ? "on" : "off");
  const int dualize = params.get_int(kDualization);
  if (dualize >= 0 && !p.relaxation) {
    set_int(h, "simplex_dualize_strategy", dualize ? 1 : -1);
    set_int(h, "ipx_dualize_strategy", dualize ? 1 : -1);
  }
  const int crash = params.get_int(kSpxCrashStart);
  if (crash >= 0) set_int(h, "simplex_crash_strategy", crash ? 2 : 0);
  set_int(h, "simplex_primal_edge_weight_strategy", params.get_int(kSpxPrimalPricing));
  set_int(h, "simplex_dual_edge_weight_strategy", params.get_int(kSpxDualPricing));
  set_int(h, "ipm_iteration_limit", params.get_int(kIpmMaxIterations));
  set_double(h, "ipm_optimality_tolerance", params.get(kIpmGapTolerance));

  const bool ipm = !p.integer && !p.quadratic && params.get_int(kMethod) == 2;
  set_double(h, "primal_feasibility_tolerance",
             params.get(ipm ? kIpmPrimalTolerance : kSpxPrimalTolerance));
  set_double(h, "dual_feasibility_tolerance",
             params.get(ipm ? kIpmDualTolerance : kSpxDualTolerance));

  if (p.integer) {
    set_int(h, "mip_max_nodes", params.get_int(kMipMaxNodes));
    set_int(h, "mip_max_improving_sols", params.get_int(kMipMaxSols));
    set_int(h, "mip_max_stall_nodes", params.get_int(kMipMaxStallingNodes));
    set_double(h, "mip_feasibility_tolerance", params.get(kMipIntegerTolerance));
    set_double(h, "mip_abs_gap", params.get(kMipGapAbs));
    set_double(h, "mip_rel_gap", params.get(kMipGapRel));
    const double cutoff = params.get(kMipCutoff);
    if (std::fabs(cutoff) < QVX_INFINITY) set_double(h, "objective_bound", p.sense * cutoff);
    return "branch-and-cut";
  }
  if (p.quadratic) {
    set_int(h, "qp_iteration_limit",
            int(std::min<int64_t>(params.get_int(kSpxMaxIterations), qp_iteration_budget(p))));
    if (!p.regularized) set_double(h, "qp_regularization_value", 0);
    return "QP active set";
  }
  set_int(h, "simplex_iteration_limit", params.get_int(kSpxMaxIterations));
  if (p.relaxation) {  // serial dual simplex: the same node sequence every run
    set_string(h, "solver", "simplex");
    set_int(h, "simplex_strategy", 1);
    return "dual simplex";
  }
  switch (params.get_int(kMethod)) {
    case 0:
      set_string(h, "solver", "simplex");
      set_int(h, "simplex_strategy", 4);
      return "primal simplex";
    case 1:
      set_string(h, "solver", "simplex");
      set_int(h, "simplex_strategy", 1);
      return "dual simplex";
    case 2: {
      set_string(h, "solver", "ipm");
      const int target = params.get_int(kSolutionTarget);
      if (target >= 0) set_string(h, "run_crossover", target == 0 ? "on" : "off");
      return target == 1 ? "interior point" : "interior point with crossover";
    }
    default:
      set_string(h, "solver", "choose");
      return "simplex";
  }
}

void watch(void* h, const Deadline& deadline) {
  start_interrupt_callbacks(h, interrupt_when_asked, const_cast<Deadline*>(&deadline));
}

void make_basis_valid(std::vector<int>& status, const double* lower, const double* upper) {
  for (size_t k = 0; k < status.size(); ++k) {
    if (status[k] == kHighsBasisStatusBasic) continue;
    const bool has_lower = std::isfinite(lower[k]), has_upper = std::isfinite(upper[k]);
    if (status[k] == kHighsBasisStatusLower && !has_lower)
      status[k] = has_upper ? kHighsBasisStatusUpper : kHighsBasisStatusZero;
    else if (status[k] == kHighsBasisStatusUpper && !has_upper)
      status[k] = has_lower ? kHighsBasisStatusLower : kHighsBasisStatusZero;
    else if (status[k] == kHighsBasisStatusZero && (has_lower || has_upper))
      status[k] = has_lower ? kHighsBasisStatusLower : kHighsBasisStatusUpper;
  }
}

namespace {

void try_warm_start(void* h, const Problem& p) {
  const WarmBasis& w = p.warm;
  if (!w.valid || int(w.col.size()) != p.num_col || int(w.row.size()) != p.num_row) return;
  std::vector<HighsInt> col(w.col.begin(), w.col.end()), row(w.row.begin(), w.row.end());
  make_basis_valid(col, p.col_lower.data(), p.col_upper.data());
  make_basis_valid(row, p.row_lower.data(), p.row_upper.data());
  const auto basic = std::count(col.begin(), col.end(), kHighsBasisStatusBasic) +
                     std::count(row.begin(), row.end(), kHighsBasisStatusBasic);
  if (basic != p.num_row) return;  // rows were deleted: start afresh
  if (Highs_setBasis(h, col.data(), row.data()) != kHighsStatusOk) Highs_setLogicalBasis(h);
}

// HiGHS reports -1 for a count that does not apply to the solve.
int int_info(void* h, const char* name) {
  HighsInt v = 0;
  return Highs_getIntInfoValue(h, name, &v) == kHighsStatusOk ? std::max(int(v), 0) : 0;
}

// The limit that ended a run. HiGHS MIP reports its node, stalling and
// solution limits alike; without a solution it was the node or stalling one.
int limit_code(void* h, HighsInt model_status, const Parameters& params) {
  switch (model_status) {
    case kHighsModelStatusTimeLimit: return QVX_ERR_ABORT_TIME_LIMIT;
    case kHighsModelStatusIterationLimit: return QVX_ERR_ABORT_ITERATION_LIMIT;
    case kHighsModelStatusSolutionLimit: {
      int64_t nodes = 0;
      Highs_getInt64InfoValue(h, "mip_node_count", &nodes);
      const int max_nodes = params.get_int(kMipMaxNodes);
      const bool stalled = params.get_int(kMipMaxStallingNodes) != INT32_MAX &&
                           (max_nodes == INT32_MAX || nodes < max_nodes);
      return stalled ? QVX_ERR_ABORT_STALLING_NODE_LIMIT : QVX_ERR_ABORT_NODE_LIMIT;
    }
    default: return 0;
  }
}

}  // namespace

std::string version() { return Highs_version(); }

int64_t qp_iteration_budget(const Problem& p) {
  constexpr int64_t kBase = 10000, kPerColumnAndRow = 50;
  return kBase + kPerColumnAndRow * (int64_t(p.num_col) + p.num_row);
}

void column_bounds(char type, double lb, double ub, double integer_tolerance, double& lower,
                   double& upper) {
  const ColumnBounds b = solve_bounds(type, lb, ub, integer_tolerance);
  lower = to_highs_lower(b.lo);
  upper = to_highs_upper(b.hi);
}

void set_iis_options(void* h, double time_left) {
  // 6: an infeasible set from the elastic LP, then reduced towards an IIS.
  set_int(h, "iis_strategy", kHighsIisStrategyFromLpRowPriority);
  set_double(h, "iis_time_limit", highs_seconds(time_left));
}

bool build_problem(const ModelStore& s, bool integer, bool quadratic, double integer_tolerance,
                   Problem& p) {
  const ColumnView& cols = s.columns();
  if (cols.beg.back() > INT32_MAX) return false;
  p.integer = integer;
  p.quadratic = quadratic;
  p.sense = s.sense;
  p.num_col = s.num_cols();
  p.num_row = s.num_rows();
  const double flip = s.sense;  // HiGHS always minimises
  p.offset = flip * s.obj_const;
  p.cost.resize(size_t(p.num_col));
  p.col_lower.resize(size_t(p.num_col));
  p.col_upper.resize(size_t(p.num_col));
  if (integer) p.integrality.resize(size_t(p.num_col));
  for (int j = 0; j < p.num_col; ++j) {
    const size_t k = size_t(j);
    p.cost[k] = flip * s.obj[k];
    column_bounds(s.vtype[k], s.lb[k], s.ub[k], integer_tolerance, p.col_lower[k], p.col_upper[k]);
    if (integer) p.integrality[k] = s.vtype[k] == 'C' ? kHighsVarTypeContinuous : kHighsVarTypeInteger;
  }
  p.row_lower.resize(size_t(p.num_row));
  p.row_upper.resize(size_t(p.num_row));
  for (int i = 0; i < p.num_row; ++i) {
    p.row_lower[size_t(i)] = to_highs_lower(s.lhs[size_t(i)]);
    p.row_upper[size_t(i)] = to_highs_upper(s.rhs[size_t(i)]);
  }
  p.a_start.assign(cols.beg.begin(), cols.beg.end() - 1);
  p.a_index = cols.ind;
  p.a_value = cols.val;
  if (quadratic) {
    // Lower triangle of Q, where the objective gains x'Qx / 2: a diagonal
    // term v x_i^2 is Q_ii = 2v, an off-diagonal v x_i x_j adds v to Q_ij.
    // Sorted by (column, row), row >= column: column-wise lower triangle.
    const std::vector<QuadPair> pairs = quadratic_by_pair(s.quad);
    p.q_start.assign(size_t(p.num_col), 0);
    for (const QuadPair& q : pairs)
      if (q.lo + 1 < p.num_col) ++p.q_start[size_t(q.lo) + 1];
    for (int j = 1; j < p.num_col; ++j) p.q_start[size_t(j)] += p.q_start[size_t(j) - 1];
    for (const QuadPair& q : pairs) {
      p.q_index.push_back(q.hi);
      p.q_value.push_back(flip * (q.lo == q.hi ? 2 * q.sum : q.sum));
    }
  }
  if (!integer && !quadratic) p.warm = s.warm;
  if (integer)
    for (int j = 0; j < p.num_col; ++j)
      if (s.start[size_t(j)] != QVX_UNDEFINED) {
        p.start_index.push_back(j);
        p.start_value.push_back(s.start[size_t(j)]);
      }
  return true;
}

void* load(const Problem& p, const Parameters& params, double time_left, const Logger& log,
           const Deadline* deadline, Outcome& out) {
  void* h = Highs_create();
  if (!h) {
    out.error = QVX_ERR_NOMEMORY;
    return nullptr;
  }
  out.algorithm = apply_options(h, p, params, time_left, log);
  out.refusal = refusal(p);
  if (!out.refusal.empty()) {
    Highs_destroy(h);
    out.error = QVX_ERR_ABORT_SOLVER_NOT_AVAILABLE;
    return nullptr;
  }
  if (deadline) watch(h, *deadline);
  const HighsInt nnz = HighsInt(p.a_value.size());
  const HighsInt qnnz = HighsInt(p.q_value.size());
  HighsInt status = Highs_passModel(
      h, p.num_col, p.num_row, nnz, qnnz, kHighsMatrixFormatColwise, kHighsHessianFormatTriangular,
      kHighsObjSenseMinimize, p.offset, p.cost.data(), p.col_lower.data(), p.col_upper.data(),
      p.row_lower.data(), p.row_upper.data(), p.a_start.data(), p.a_index.data(), p.a_value.data(),
      p.quadratic ? p.q_start.data() : nullptr, p.quadratic ? p.q_index.data() : nullptr,
      p.quadratic ? p.q_value.data() : nullptr, p.integer ? p.integrality.data() : nullptr);
  // A warning means HiGHS changed what it was given; the model would then
  // be solved altered, so it is refused like an error.
  if (status != kHighsStatusOk) {
    Highs_destroy(h);
    out.error = status == kHighsStatusError ? QVX_ERR_MODEL_INPUT_ERROR
                                            : QVX_ERR_ABORT_SOLVER_NOT_AVAILABLE;
    out.refusal = "HiGHS would not take the model as stored";
    return nullptr;
  }
  return h;
}

void prepare_run(void* h, double time_left, int64_t iterations_left, bool presolve) {
  Highs_zeroAllClocks(h);
  set_string(h, "presolve", presolve ? "on" : "off");
  set_time_limit(h, time_left);
  const int limit = int(std::clamp<int64_t>(iterations_left, 0, INT32_MAX));
  set_int(h, "simplex_iteration_limit", limit);
  set_int(h, "qp_iteration_limit", limit);
}

Outcome solve(const Problem& p, const Parameters& params, const Deadline& deadline,
              const Logger& log) {
  Outcome out;
  Solution& sol = out.solution;
  MipWatch mip_watch{deadline};
  void* h = load(p, params, deadline.seconds_left(), log, p.integer ? nullptr : &deadline, out);
  if (!h) return out;
  if (p.integer) start_interrupt_callbacks(h, interrupt_mip_when_asked, &mip_watch);
  if (!p.integer && !p.quadratic) try_warm_start(h, p);
  // HiGHS completes a partial MIP start itself.
  if (!p.start_index.empty())
    Highs_setSparseSolution(h, HighsInt(p.start_index.size()), p.start_index.data(),
                            p.start_value.data());

  Highs_run(h);
  sol.solver_time = Highs_getRunTime(h);
  const HighsInt model_status = Highs_getModelStatus(h);
  if (p.quadratic && model_status == kHighsModelStatusIterationLimit &&
      qp_iteration_budget(p) < params.get_int(kSpxMaxIterations)) {
    Highs_destroy(h);
    out.error = QVX_ERR_SIMPLEX_NUMERIC;
    out.refusal = "HiGHS's QP solver ran out of its iteration budget";
    return out;
  }
  const bool feasible = int_info(h, "primal_solution_status") == kHighsSolutionStatusFeasible;
  const int mapped = map_status(model_status, feasible);
  if (mapped < 0) {
    Highs_destroy(h);
    out.error = params.get_int(kMethod) == 2 && !p.integer && !p.quadratic
                    ? QVX_ERR_INTERIOR_NUMERIC
                    : QVX_ERR_SIMPLEX_NUMERIC;
    return out;
  }
  sol.status = mapped;
  out.stop_reason = stop_reason(model_status);
  out.limit = limit_code(h, model_status, params);
  if (model_status == kHighsModelStatusInterrupt) {
    // Our deadline interrupted HiGHS: at the end of the time, that is the
    // time limit.
    out.stopped = deadline.stop_requested();
    if (!out.stopped) {
      out.stop_reason = stop_reason(kHighsModelStatusTimeLimit);
      out.limit = QVX_ERR_ABORT_TIME_LIMIT;
    }
  }
  // With a finite cutoff, HiGHS's "infeasible" means only that nothing
  // beats the cutoff.
  if (p.integer && model_status == kHighsModelStatusInfeasible &&
      std::fabs(params.get(kMipCutoff)) < QVX_INFINITY) {
    sol.status = QVX_STATUS_UNKNOWN;
    out.stop_reason = "nothing beats the cutoff";
  }
  sol.is_mip = p.integer;
  sol.spx_iters = int_info(h, "simplex_iteration_count") + int_info(h, "qp_iteration_count");
  sol.ipm_iters = int_info(h, "ipm_iteration_count");
  if (p.integer) {
    Highs_getInt64InfoValue(h, "mip_node_count", &out.nodes);
    int64_t lp_iterations = 0;
    if (Highs_getInt64InfoValue(h, "mip_total_lp_iterations", &lp_iterations) == kHighsStatusOk)
      sol.spx_iters = int(std::clamp<int64_t>(lp_iterations, 0, INT32_MAX));
  }
  const double flip = p.sense;
  const bool empty = model_status == kHighsModelStatusModelEmpty;
  sol.has_solution = feasible || (empty && sol.status == QVX_STATUS_OPTIMAL);

  std::vector<double> x(size_t(p.num_col)), col_dual(size_t(p.num_col));
  std::vector<double> activity(size_t(p.num_row)), row_dual(size_t(p.num_row));
  if (sol.has_solution) {
    Highs_getSolution(h, x.data(), col_dual.data(), activity.data(), row_dual.data());
    sol.x = x;
    sol.activity = activity;
    sol.objval = flip * Highs_getObjectiveValue(h);
  }
  if (p.integer) {
    double bound = 0;
    if (Highs_getDoubleInfoValue(h, "mip_dual_bound", &bound) == kHighsStatusOk &&
        std::isfinite(bound)) {
      sol.has_bound = true;
      sol.dualobj = flip * bound;
    }
    if (sol.has_solution && sol.has_bound) {
      sol.gap_abs = std::fabs(sol.objval - sol.dualobj);
      sol.gap_rel = sol.gap_abs / std::max(std::fabs(sol.objval), 1e-10);
    } else if (sol.has_solution) {
      sol.gap_abs = sol.gap_rel = INFINITY;
    }
  } else if (sol.has_solution) {
    sol.has_duals = int_info(h, "dual_solution_status") != kHighsSolutionStatusNone;
    if (sol.has_duals) {
      sol.dual.resize(row_dual.size());
      sol.reduced_cost.resize(col_dual.size());
      for (size_t i = 0; i < row_dual.size(); ++i) sol.dual[i] = flip * row_dual[i];
      for (size_t j = 0; j < col_dual.size(); ++j) sol.reduced_cost[j] = flip * col_dual[j];
    }
    if (!p.quadratic && int_info(h, "basis_validity") == 1) {
      std::vector<HighsInt> col(size_t(p.num_col)), row(size_t(p.num_row));
      Highs_getBasis(h, col.data(), row.data());
      auto ours = [](HighsInt s) { return s == kHighsBasisStatusNonbasic ? 0 : int(s); };
      sol.col_basis.resize(col.size());
      sol.row_basis.resize(row.size());
      std::transform(col.begin(), col.end(), sol.col_basis.begin(), ours);
      std::transform(row.begin(), row.end(), sol.row_basis.begin(), ours);
      sol.has_basis = true;
      out.basis.valid = true;
      out.basis.col = sol.col_basis;
      out.basis.row = sol.row_basis;
    }
  }
  if (!p.integer && !p.quadratic) {
    HighsInt has_ray = 0;
    if (sol.status == QVX_STATUS_UNBOUNDED) {
      out.ray.resize(size_t(p.num_col));
      if (Highs_getPrimalRay(h, &has_ray, out.ray.data()) != kHighsStatusOk || !has_ray)
        out.ray.clear();
    }
    if (sol.status == QVX_STATUS_INFEASIBLE) {
      out.ray.resize(size_t(p.num_row));
      if (Highs_getDualRay(h, &has_ray, out.ray.data()) != kHighsStatusOk || !has_ray)
        out.ray.clear();
    }
  }
  Highs_destroy(h);
  return out;
}

}  // namespace qvx::highs
