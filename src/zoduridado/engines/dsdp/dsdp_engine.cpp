#include "engines/dsdp/dsdp_engine.hpp"

// Some of DSDP's declarations (DSDPSetConvergenceFlag) lack C linkage.
extern "C" {
#include <dsdp/dsdp5.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "zoduridado.h"

namespace qvx::dsdp {

namespace {

using Clock = std::chrono::steady_clock;

// DSDP keeps its timing log in process-wide variables, and solves that overlap
// corrupt it (and print about it), so one DSDP solve runs at a time.
std::mutex& dsdp_mutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

enum class Stop { kNone, kTime, kRequest };

struct Monitor {
  bool has_deadline = false;
  Clock::time_point deadline;
  const qvx::StopFlag* stop_requested = nullptr;
  Stop stop = Stop::kNone;

  // Every reason to end a solve early is checked here and nowhere else.
  bool should_stop() {
    if (stop_requested && stop_requested->requested())
      stop = Stop::kRequest;
    else if (has_deadline && Clock::now() >= deadline)
      stop = Stop::kTime;
    return stop != Stop::kNone;
  }
};

// Called by DSDP once per iteration, after its own convergence test.
int monitor(DSDP dsdp, void* context) {
  DSDPTerminationReason reason = CONTINUE_ITERATING;
  DSDPStopReason(dsdp, &reason);
  if (reason == CONTINUE_ITERATING && static_cast<Monitor*>(context)->should_stop())
    DSDPSetConvergenceFlag(dsdp, DSDP_USER_TERMINATION);
  return 0;
}

// Waits for DSDP while another solve has it; false when the solve is to stop
// first. A plain try_lock polled, not a timed wait: ThreadSanitizer (GCC 12)
// does not see the lock a timed wait takes (pthread_mutex_clocklock) and
// reports its unlock as a fault.
bool acquire(std::unique_lock<std::mutex>& lock, Monitor& monitor_state) {
  while (!lock.try_lock()) {
    if (monitor_state.should_stop()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// DSDP bounds the trace of X (through the penalty on its dual infeasibility)
// and the multipliers; its defaults are these.
constexpr double kFirstPenalty = 1e8, kFirstMultiplierBound = 1e7;

struct Bounds {
  double penalty = kFirstPenalty, multipliers = kFirstMultiplierBound;
};

struct RawResult {
  DSDPTerminationReason reason = CONTINUE_ITERATING;  // why the iterations ended
  DSDPSolutionType type = DSDP_PDUNKNOWN;
  double trace = 0;  // of X, scalars included
  int iterations = 0;
  double seconds = 0;
  ConicPoint point;
};

// The column-wise data of DSDP's LP cone: column 0 holds the costs, column i
// the scalars' coefficients in row i.
struct LpData {
  std::vector<int> start, index;
  std::vector<double> value;
  void append(const SparseVector& column) {
    for (size_t k = 0; k < column.index.size(); ++k) {
      index.push_back(column.index[k]);
      value.push_back(column.value[k]);
    }
    start.push_back(int(index.size()));
  }
};

// Owns a DSDP solver object.
class Solver {
 public:
  Solver() = default;
  Solver(const Solver&) = delete;
  Solver& operator=(const Solver&) = delete;
  ~Solver() {
    if (dsdp_) DSDPDestroy(dsdp_);
  }
  DSDP* out() { return &dsdp_; }
  DSDP get() const { return dsdp_; }

 private:
  DSDP dsdp_ = nullptr;
};

// Hands the standard form to DSDP and solves it. Everything DSDP is given was
// checked before (finite values, positions inside their blocks, at least one
// row and no row without terms), so none of its error paths, which print and
// in places exit the process, is reached. Returns 0, or a QVX_ERR_* code when
// DSDP refuses the data or runs out of memory.
int run(const StandardForm& form, const Parameters& params, const Bounds& bounds,
        int max_iterations, Monitor& monitor_state, RawResult& raw) {
  // DSDP needs a row; a model without one gets t = 1 over a scalar of its own.
  const bool placeholder = form.rows.empty();
  const int m = placeholder ? 1 : int(form.rows.size());
  const int nscalars = form.num_scalars + (placeholder ? 1 : 0);
  const int nblocks = int(form.dim.size());

  std::unique_lock<std::mutex> lock(dsdp_mutex(), std::defer_lock);
  if (!acquire(lock, monitor_state)) {  // stopped before starting: the origin as the point
    raw.reason = DSDP_USER_TERMINATION;
    raw.point.y.assign(form.rows.size(), 0.0);
    raw.point.scalars.assign(size_t(form.num_scalars), 0.0);
    for (int n : form.dim)
      raw.point.blocks.emplace_back(size_t(packed_position(n - 1, n - 1) + 1), 0.0);
    return QVX_ERR_OKAY;
  }
  Solver solver;
  int info = DSDPCreate(m, solver.out());
  DSDP dsdp = solver.get();
  for (int i = 0; i < m && !info; ++i)
    info = DSDPSetDualObjective(dsdp, i + 1, placeholder ? 1.0 : form.rows[size_t(i)].rhs);

  // DSDP keeps pointers to the data it is given: the block arrays stay in
  // `form`, and `lp_data` lives until the solver is destroyed.
  SDPCone cone = nullptr;
  if (!info && nblocks > 0) {
    info = DSDPCreateSDPCone(dsdp, nblocks, &cone);
    for (int b = 0; b < nblocks && !info; ++b)
      info = SDPConeSetBlockSize(cone, b, form.dim[size_t(b)]);
    auto set_matrix = [&](int var, const std::vector<BlockTerm>& blocks) {
      for (const BlockTerm& t : blocks)
        if (!info)
          info = SDPConeSetASparseVecMat(cone, t.block, var, form.dim[size_t(t.block)], 1.0, 0,
                                         t.lower.index.data(), t.lower.value.data(),
                                         int(t.lower.index.size()));
    };
    set_matrix(0, form.objective.blocks);
    for (int i = 0; i < int(form.rows.size()); ++i) set_matrix(i + 1, form.rows[size_t(i)].blocks);
  }
  LPCone lp = nullptr;
  LpData lp_data;
  if (!info && nscalars > 0) {
    lp_data.start.push_back(0);
    lp_data.append(form.objective.scalars);
    for (const ConicRow& row : form.rows) lp_data.append(row.scalars);
    if (placeholder) lp_data.append(SparseVector{{nscalars - 1}, {1.0}});
    info = DSDPCreateLPCone(dsdp, &lp);
    if (!info)
      info = LPConeSetData(lp, nscalars, lp_data.start.data(), lp_data.index.data(),
                           lp_data.value.data());
  }
  if (!info) info = DSDPSetGapTolerance(dsdp, params.get(kIpmGapTolerance));
  if (!info) info = DSDPSetPTolerance(dsdp, params.get(kIpmPrimalTolerance));
  if (!info) info = DSDPSetRTolerance(dsdp, params.get(kIpmDualTolerance));
  if (!info) info = DSDPSetMaxIts(dsdp, max_iterations);
  if (!info) info = DSDPSetPenaltyParameter(dsdp, bounds.penalty);
  if (!info) info = DSDPSetYBounds(dsdp, -bounds.multipliers, bounds.multipliers);
  if (!info) info = DSDPSetMonitor(dsdp, monitor, &monitor_state);
  // A fixed potential parameter: with DSDP's dynamic one, about 2% of small,
  // well-posed random models (strictly feasible on both sides) stopped on a
  // numerical error before closing the gap; with the fixed one none of 1600
  // did, at the same number of iterations.
  if (!info) info = DSDPUseDynamicRho(dsdp, 0);
  if (info) return QVX_ERR_NOMEMORY;

  const Clock::time_point start = Clock::now();
  info = DSDPSetup(dsdp);
  if (!info) info = DSDPSolve(dsdp);
  // DSDPComputeX turns the reason into a numerical error when X misses its
  // feasibility test; our own test of the recovered point decides that.
  if (!info) info = DSDPStopReason(dsdp, &raw.reason);
  if (!info) info = DSDPComputeX(dsdp);
  raw.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (info) return QVX_ERR_INTERIOR_NUMERIC;

  DSDPGetSolutionType(dsdp, &raw.type);
  DSDPGetTraceX(dsdp, &raw.trace);
  DSDPGetIts(dsdp, &raw.iterations);
  std::vector<double> y(static_cast<size_t>(m));
  DSDPGetY(dsdp, y.data(), m);
  y.resize(form.rows.size());
  raw.point.y = std::move(y);
  raw.point.scalars.assign(size_t(form.num_scalars), 0.0);
  if (lp) {
    double* x = nullptr;
    int n = 0;
    LPConeGetXArray(lp, &x, &n);
    for (int k = 0; k < form.num_scalars && k < n; ++k) raw.point.scalars[size_t(k)] = x[k];
  }
  raw.point.blocks.resize(size_t(nblocks));
  for (int b = 0; b < nblocks; ++b) {
    double* x = nullptr;
    int n = 0;
    SDPConeGetXArray(cone, b, &x, &n);
    raw.point.blocks[size_t(b)].assign(x, x + n);
  }
  return QVX_ERR_OKAY;
}

const char* stop_reason(DSDPTerminationReason reason, Stop stop) {
  switch (reason) {
    case DSDP_MAX_IT:
      return "iteration limit reached";
    case DSDP_USER_TERMINATION:
      return stop == Stop::kTime ? "time limit reached" : "interrupted";
    case DSDP_SMALL_STEPS:
      return "stopped by short steps";
    case DSDP_INDEFINITE_SCHUR_MATRIX:
    case DSDP_NUMERICAL_ERROR:
    case DSDP_INFEASIBLE_START:
      return "numerical difficulties";
    default:
      return "";
  }
}

// How the recovered solution fares by our own measures, which DSDP's
// (relative to the trace of X, and to objectives that include its bounds'
// terms) can miss.
struct Verdict {
  bool feasible = false;       // the rows hold within the primal tolerance
  bool closed_gap = false;     // the objective values agree within the gap tolerance
  bool dual_diverged = false;  // the multipliers outgrew DSDP's first bound on them
};

// Our status for how DSDP ended; -1 for a numerical failure without a usable
// point. DSDP's solution type speaks of its dual problem, so "unbounded"
// there means our problem is infeasible and "infeasible" that it is
// unbounded. Multipliers that outgrow their bound without a feasible X are
// the mark of a dual without limit, so of an infeasible model.
//   converged, dual unbounded        INFEASIBLE
//   converged, dual infeasible       UNBOUNDED
//   converged, otherwise             OPTIMAL if feasible, the gap closed and
//                                    DSDP found both sides feasible;
//                                    SUB_OPTIMAL if feasible; INFEASIBLE if
//                                    the dual diverged; else UNKNOWN
//   dual objective above its bound   INFEASIBLE (the bound is DSDP's 1e20)
//   short steps, numerical failure   OPTIMAL if feasible, the gap closed and
//                                    DSDP found both sides feasible (it may
//                                    stop so just short of its own test);
//                                    SUB_OPTIMAL if feasible; short steps
//                                    UNKNOWN, a numerical failure -1 otherwise
//   iteration or time limit, stop
//   request                          SUB_OPTIMAL if feasible, else UNKNOWN
int map_status(const RawResult& raw, const Verdict& v) {
  const bool proven = v.feasible && v.closed_gap && raw.type == DSDP_PDFEASIBLE;
  switch (raw.reason) {
    case DSDP_CONVERGED:
      if (raw.type == DSDP_UNBOUNDED) return QVX_STATUS_INFEASIBLE;
      if (raw.type == DSDP_INFEASIBLE) return QVX_STATUS_UNBOUNDED;
      if (v.feasible) return proven ? QVX_STATUS_OPTIMAL : QVX_STATUS_SUB_OPTIMAL;
      return v.dual_diverged ? QVX_STATUS_INFEASIBLE : QVX_STATUS_UNKNOWN;
    case DSDP_UPPERBOUND:
      return QVX_STATUS_INFEASIBLE;
    case DSDP_MAX_IT:
    case DSDP_USER_TERMINATION:
      return v.feasible ? QVX_STATUS_SUB_OPTIMAL : QVX_STATUS_UNKNOWN;
    case DSDP_SMALL_STEPS:
      if (proven) return QVX_STATUS_OPTIMAL;
      return v.feasible ? QVX_STATUS_SUB_OPTIMAL : QVX_STATUS_UNKNOWN;
    default:
      if (proven) return QVX_STATUS_OPTIMAL;
      return v.feasible ? QVX_STATUS_SUB_OPTIMAL : -1;
  }
}

// One DSDP solve and what it says about the model.
struct Attempt {
  RawResult raw;
  Solution recovered;
  double violation = 0;
  int status = 0;
  bool dual_at_bound = false, trace_at_bound = false;

  void judge(const StandardForm& form, const SemidefiniteModel& model, const Bounds& bounds,
             const Parameters& params) {
    form.recover(model, raw.point, recovered);
    violation = StandardForm::row_violation(model, recovered);
    double largest_y = 0;
    for (double v : raw.point.y) largest_y = std::max(largest_y, std::fabs(v));
    dual_at_bound = largest_y >= 0.5 * bounds.multipliers;
    trace_at_bound = raw.trace >= 0.1 * bounds.penalty;
    Verdict v;
    v.feasible = violation <= params.get(kIpmPrimalTolerance);
    // DSDP measures its gap on its own scaled objectives; ours may differ by
    // a small multiple.
    const double p = recovered.objval, d = recovered.dualobj;
    v.closed_gap =
        std::fabs(p - d) <= 100 * params.get(kIpmGapTolerance) * (1 + std::fabs(p) + std::fabs(d));
    v.dual_diverged = largest_y >= 0.5 * kFirstMultiplierBound;
    status = map_status(raw, v);
  }
  // DSDP converged to an infeasible or unbounded verdict of its own.
  bool dsdp_concluded() const {
    return raw.reason == DSDP_CONVERGED &&
           (raw.type == DSDP_UNBOUNDED || raw.type == DSDP_INFEASIBLE);
  }
  // How much an attempt settles, for keeping the best of several: a proven
  // optimum, DSDP's own verdict, a feasible point, infeasibility read from
  // diverging multipliers, nothing, a numerical failure.
  int rank() const {
    if (status == QVX_STATUS_OPTIMAL) return 5;
    if (dsdp_concluded()) return 4;
    if (status == QVX_STATUS_SUB_OPTIMAL) return 3;
    if (status == QVX_STATUS_INFEASIBLE || status == QVX_STATUS_UNBOUNDED) return 2;
    return status >= 0 ? 1 : 0;
  }
};

}  // namespace

Problem build_problem(const ModelStore& store) { return Problem{read_model(store)}; }

Outcome solve(const Problem& problem, const Parameters& params, double time_left,
              const qvx::StopFlag& stop_requested, const Logger& log) {
  Outcome out;
  Solution& sol = out.solution;
  const SemidefiniteModel& model = problem.model;
  const double tolerance = params.get(kIpmPrimalTolerance);
  const StandardForm form(model, tolerance);
  if (form.infeasible) {
    sol.status = QVX_STATUS_INFEASIBLE;
    out.stop_reason = "a row without terms has a side other than zero";
    return out;
  }
  if (form.overflow) {  // DSDP is never given a value that is not finite
    log.line("Eliminating the free columns overflowed");
    out.error = QVX_ERR_INTERIOR_NUMERIC;
    return out;
  }
  log.linef("Engine: DSDP (dual scaling), %zu rows, %d scalars, %zu blocks", form.rows.size(),
            form.num_scalars, form.dim.size());

  Monitor monitor_state;
  monitor_state.stop_requested = &stop_requested;
  if (time_left < QVX_INFINITY) {
    monitor_state.has_deadline = true;
    monitor_state.deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(std::max(time_left, 0.0)));
  }
  // A verdict reached against one of DSDP's bounds may be the bound's doing:
  // a dual pressing against the multiplier bound looks like an infeasible
  // model, a trace at the penalty like an unbounded one. Unless DSDP itself
  // concluded, such a solve is tried again with that bound widened, at most
  // twice, and the attempt that settles most is kept.
  const int max_iterations = params.get_int(kIpmMaxIterations);
  int iterations = 0;
  double seconds = 0;
  auto attempt = [&](const Bounds& bounds, Attempt& a) {
    const int error = run(form, params, bounds, max_iterations - iterations, monitor_state, a.raw);
    iterations += a.raw.iterations;
    seconds += a.raw.seconds;
    if (!error) a.judge(form, model, bounds, params);
    return error;
  };
  auto worth_retrying = [&](const Attempt& a) {
    return a.status != QVX_STATUS_OPTIMAL && !a.dsdp_concluded() &&
           monitor_state.stop == Stop::kNone && a.raw.reason != DSDP_MAX_IT &&
           (a.dual_at_bound || a.trace_at_bound);
  };
  Bounds bounds;
  Attempt kept;
  int error = attempt(bounds, kept);
  const Attempt* last = &kept;
  Attempt again[2];
  for (int k = 0; k < 2 && !error && worth_retrying(*last); ++k) {
    if (last->dual_at_bound) bounds.multipliers *= 1e4;
    if (last->trace_at_bound) bounds.penalty *= 1e4;
    log.linef("Solving again with DSDP's bounds widened: trace %.0e, multipliers %.0e",
              bounds.penalty, bounds.multipliers);
    error = attempt(bounds, again[k]);
    last = &again[k];
    if (!error && again[k].rank() >= kept.rank()) kept = again[k];
  }
  if (error) {
    out.error = error;
    return out;
  }
  sol.solver_time = seconds;
  sol.ipm_iters = iterations;
  out.stop_reason = stop_reason(kept.raw.reason, monitor_state.stop);
  int status = kept.status;
  if (status < 0) {
    out.error = QVX_ERR_INTERIOR_NUMERIC;
    return out;
  }
  // A variable no row holds improves without end: once the rest is feasible,
  // so is the whole model, and it is unbounded.
  if (form.unbounded_ray && (status == QVX_STATUS_OPTIMAL || status == QVX_STATUS_SUB_OPTIMAL))
    status = QVX_STATUS_UNBOUNDED;
  sol.status = status;
  if (status == QVX_STATUS_OPTIMAL || status == QVX_STATUS_SUB_OPTIMAL) {
    Solution& found = kept.recovered;
    found.status = status;
    found.solver_time = sol.solver_time;
    found.ipm_iters = sol.ipm_iters;
    found.has_solution = found.has_duals = true;
    sol = std::move(found);
    log.linef("Largest row violation %.2e, gap %.2e", kept.violation,
              std::fabs(sol.objval - sol.dualobj) / (1 + std::fabs(sol.objval)));
  }
  return out;
}

}  // namespace qvx::dsdp
