#include "engines/dsdp/dsdp_engine.hpp"

// Some of DSDP's declarations (DSDPSetConvergenceFlag) lack C linkage.
extern "C" {
#include <dsdp/dsdp5.h>
}

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "engines/dsdp/certificate.hpp"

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
// A point that misses the rows by at most this many times the primal
// tolerance is close enough for tighter tolerances to mend.
constexpr double kNearMiss = 1e3;

struct Bounds {
  double penalty = kFirstPenalty, multipliers = kFirstMultiplierBound;
  // DSDP's primal and gap tolerances are the parameters' divided by this.
  double refinement = 1;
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

// Hands a problem to DSDP and solves it. Everything DSDP is given was checked
// before (finite values, positions inside their blocks, no row without terms),
// so none of its error paths, which print and in places exit the process, is
// reached, except running out of memory. Returns 0, or a QVX_ERR_* code when
// DSDP refuses the data, runs out of memory or fails.
int run(const ConicProblem& form, const Parameters& params, const Bounds& bounds,
        int max_iterations, Monitor& monitor_state, RawResult& raw) {
  // DSDP needs a row; a problem without one gets t = 1 over a scalar of its own.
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
  if (!info) info = DSDPSetGapTolerance(dsdp, params.get(kIpmGapTolerance) / bounds.refinement);
  if (!info) info = DSDPSetPTolerance(dsdp, params.get(kIpmPrimalTolerance) / bounds.refinement);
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
  // DSDP's codes do not tell a failed allocation from other failures; errno
  // does (calloc sets ENOMEM).
  errno = 0;
  info = DSDPSetup(dsdp);
  if (!info) info = DSDPSolve(dsdp);
  // DSDPComputeX turns the reason into a numerical error when X misses its
  // feasibility test; our own test of the recovered point decides that.
  if (!info) info = DSDPStopReason(dsdp, &raw.reason);
  if (!info) info = DSDPComputeX(dsdp);
  raw.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (info) return errno == ENOMEM ? QVX_ERR_NOMEMORY : QVX_ERR_INTERIOR_NUMERIC;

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

// A lower estimate of the memory a solve needs: DSDP's dense X of each block
// (its packed triangle) and the solution's Dim^2 entries, beside DSDP's dense
// Schur matrix over the rows.
double bytes_needed(const ConicProblem& form) {
  double bytes = 0;
  for (int n : form.dim) bytes += 8.0 * (double(packed_position(n - 1, n - 1) + 1) + double(n) * n);
  const double m = double(form.rows.size());
  return bytes + 8.0 * m * (m + 1) / 2;
}

// Whether `bytes` can be had at all. A block of a few ten thousand rows asks
// for tens of GB; DSDP would find out part-way through its setup, print about
// it and leave its process-wide timing log open. Asking first refuses such a
// model cleanly; a solve that passes may still run out later (DSDP's other
// matrices), which errno then reports.
bool memory_available(double bytes) {
  if (bytes < 64.0 * 1024 * 1024) return true;
  if (bytes >= double(SIZE_MAX)) return false;
  void* block = std::malloc(size_t(bytes));
  std::free(block);
  return block != nullptr;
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

// What one DSDP solve says about the model, once its point is checked.
enum class Claim {
  kFailed,      // a numerical failure without a usable point
  kNothing,     // a limit, a stop or an end without a verdict
  kInfeasible,  // DSDP's verdict, or multipliers that outgrew their bound
  kUnbounded,   // DSDP's verdict, or X pressing against the trace bound
  kFeasible,    // a checked point, not shown optimal
  kOptimal,     // a checked point, checked multipliers and a closed gap
};

// DSDP's solution type speaks of its dual problem, so "unbounded" there
// means our problem is infeasible and "infeasible" that it is unbounded.
// A point at the trace bound is where the bound, not the model, stopped the
// solve; it is evidence of a ray, never a suboptimal answer. Multipliers that
// outgrow their first bound without a feasible X are the mark of a dual
// without limit, so of an infeasible model. Whatever an attempt claims
// besides OPTIMAL and a feasible point is checked before it is reported.
struct Attempt {
  RawResult raw;
  Solution recovered;
  PointMiss miss;
  bool feasible = false;        // the point meets the model within the primal tolerance
  bool dual_at_bound = false;   // the multipliers press against their bound
  bool trace_at_bound = false;  // X presses against its trace bound
  bool farkas = false;          // the multipliers are a checked Farkas certificate
  Claim claim = Claim::kFailed;

  void judge(const StandardForm& form, const SemidefiniteModel& model, const Bounds& bounds,
             const Parameters& params, const CheckTolerances& tol) {
    form.recover(model, raw.point, recovered);
    miss = check_point(model, recovered.x, recovered.psd_x, tol.primal);
    feasible = miss.within(tol.primal);
    double largest_y = 0;
    for (double v : raw.point.y) largest_y = std::max(largest_y, std::fabs(v));
    dual_at_bound = largest_y >= 0.5 * bounds.multipliers;
    trace_at_bound = raw.trace >= 0.1 * bounds.penalty;
    const bool dual_diverged = largest_y >= 0.5 * kFirstMultiplierBound;
    const bool limited = raw.reason == DSDP_MAX_IT || raw.reason == DSDP_USER_TERMINATION;
    // Far past the trace bound DSDP was given, X is the debris of a
    // breakdown, not a point.
    const bool broke_down = !(raw.trace <= 10 * bounds.penalty);
    if (!feasible) {
      ModelDirection certificate;
      form.recover_direction(model, raw.point, certificate);
      farkas = check_farkas(model, certificate, tol);
    }
    if (farkas) {
      claim = Claim::kInfeasible;
    } else if (limited) {
      claim = feasible ? Claim::kFeasible : Claim::kNothing;
    } else if (broke_down) {
      claim = Claim::kFailed;
    } else if (feasible && !trace_at_bound) {
      // A checked point refutes a verdict of infeasibility, and checked
      // multipliers that close the gap prove the optimum, whatever DSDP
      // concluded. DSDP measures its gap on its own scaled objectives; ours
      // may differ by a small multiple.
      const MultiplierCheck duals = check_multipliers(model, recovered, tol);
      const double p = recovered.objval, d = duals.bound;
      const double gap = 100 * params.get(kIpmGapTolerance) * (1 + std::fabs(p) + std::fabs(d));
      if (duals.feasible && std::fabs(p - d) <= gap)
        claim = Claim::kOptimal;
      else
        claim = raw.type == DSDP_INFEASIBLE ? Claim::kUnbounded : Claim::kFeasible;
    } else if (raw.type == DSDP_UNBOUNDED || raw.reason == DSDP_UPPERBOUND) {
      claim = Claim::kInfeasible;
    } else if (raw.type == DSDP_INFEASIBLE || trace_at_bound) {
      claim = Claim::kUnbounded;
    } else if (dual_diverged) {
      claim = Claim::kInfeasible;
    } else if (raw.reason == DSDP_CONVERGED || raw.reason == DSDP_SMALL_STEPS) {
      claim = Claim::kNothing;
    } else {
      claim = Claim::kFailed;
    }
  }
  // DSDP converged to an infeasible or unbounded verdict of its own, and
  // our checks did not refute it.
  bool dsdp_concluded() const {
    return raw.reason == DSDP_CONVERGED &&
           ((raw.type == DSDP_UNBOUNDED && claim == Claim::kInfeasible) ||
            (raw.type == DSDP_INFEASIBLE && claim == Claim::kUnbounded));
  }
  // Nothing more to learn: a checked optimum or a checked certificate.
  bool settled() const { return claim == Claim::kOptimal || farkas; }
  // How much an attempt settles, for keeping the best of several: a checked
  // optimum or Farkas certificate, DSDP's own verdict, a feasible point, a
  // verdict read from a bound, nothing, a numerical failure.
  int rank() const {
    if (settled()) return 5;
    if (dsdp_concluded()) return 4;
    if (claim == Claim::kFeasible) return 3;
    if (claim == Claim::kInfeasible || claim == Claim::kUnbounded) return 2;
    return claim == Claim::kNothing ? 1 : 0;
  }
};

// One semidefinite solve: the attempts with DSDP's bounds, then the checks
// (and the auxiliary solves they need) behind any verdict.
class Solve {
 public:
  Solve(const SemidefiniteModel& model, const StandardForm& form, const Parameters& params,
        Monitor& monitor, const Logger& log)
      : model_(model), form_(form), params_(params), tol_(CheckTolerances::from(params)),
        monitor_(monitor), log_(log) {}

  Outcome run_all();

 private:
  int attempt(const Bounds& bounds, Attempt& a);
  bool auxiliary(const ConicProblem& problem, const std::function<bool(const RawResult&)>& accept);
  // The model's status and solution from the kept attempt.
  Outcome decide(Attempt& kept);
  // A checked feasible point: one of the attempts', or the feasibility
  // problem's. The feasibility problem may show the model infeasible instead.
  enum class Feasibility { kFeasible, kInfeasible, kUndecided };
  Feasibility find_feasible_point(Solution& point);
  // A checked ray: from the attempts' points (less `feasible` when there is
  // one), or from the ray problem.
  bool improving_ray(const Solution* feasible);
  bool farkas(const ConicPoint& point) const;

  const SemidefiniteModel& model_;
  const StandardForm& form_;
  const Parameters& params_;
  const CheckTolerances tol_;
  Monitor& monitor_;
  const Logger& log_;
  Bounds bounds_;
  int iterations_ = 0;
  double seconds_ = 0;
  int error_ = 0;  // of an auxiliary solve
  std::vector<const Attempt*> attempts_;
};

int Solve::attempt(const Bounds& bounds, Attempt& a) {
  const int error = run(form_, params_, bounds, params_.get_int(kIpmMaxIterations) - iterations_,
                        monitor_, a.raw);
  iterations_ += a.raw.iterations;
  seconds_ += a.raw.seconds;
  if (!error) a.judge(form_, model_, bounds, params_, tol_);
  return error;
}

// The auxiliary problems are well posed, so DSDP starts from its first
// bounds; a solve whose answer `accept` refuses and that ended against a
// bound runs again with that bound widened, at most twice (a certificate of
// infeasibility gets better the further its multipliers may grow).
bool Solve::auxiliary(const ConicProblem& problem,
                      const std::function<bool(const RawResult&)>& accept) {
  Bounds bounds;
  for (int k = 0; k < 3; ++k) {
    const int budget = params_.get_int(kIpmMaxIterations) - iterations_;
    if (budget <= 0 || monitor_.stop != Stop::kNone) return false;
    RawResult raw;
    const int error = run(problem, params_, bounds, budget, monitor_, raw);
    iterations_ += raw.iterations;
    seconds_ += raw.seconds;
    if (error) {
      if (error == QVX_ERR_NOMEMORY) error_ = error;
      return false;
    }
    if (raw.reason == DSDP_USER_TERMINATION) return false;
    if (accept(raw)) return true;
    double largest_y = 0;
    for (double v : raw.point.y) largest_y = std::max(largest_y, std::fabs(v));
    const bool dual_at_bound = largest_y >= 0.5 * bounds.multipliers;
    const bool trace_at_bound = raw.trace >= 0.1 * bounds.penalty;
    if (raw.reason == DSDP_MAX_IT || !(dual_at_bound || trace_at_bound)) return false;
    if (dual_at_bound) bounds.multipliers *= 1e4;
    if (trace_at_bound) bounds.penalty *= 1e4;
  }
  return false;
}

bool Solve::farkas(const ConicPoint& point) const {
  ModelDirection certificate;
  form_.recover_direction(model_, point, certificate);
  return check_farkas(model_, certificate, tol_);
}

Solve::Feasibility Solve::find_feasible_point(Solution& point) {
  for (const Attempt* a : attempts_)
    if (a->feasible) {
      point = a->recovered;
      return Feasibility::kFeasible;
    }
  bool homogeneous = true;
  for (const ConicRow& r : form_.rows) homogeneous = homogeneous && r.rhs == 0;
  if (homogeneous) {  // the origin of the form
    ConicPoint origin;
    origin.scalars.assign(size_t(form_.num_scalars), 0.0);
    for (int n : form_.dim)
      origin.blocks.emplace_back(size_t(packed_position(n - 1, n - 1) + 1), 0.0);
    origin.y.assign(form_.rows.size(), 0.0);
    form_.recover(model_, origin, point);
    return check_point(model_, point.x, point.psd_x, tol_.primal).within(tol_.primal)
               ? Feasibility::kFeasible
               : Feasibility::kUndecided;
  }
  Feasibility found = Feasibility::kUndecided;
  auxiliary(form_.feasibility_problem(), [&](const RawResult& raw) {
    form_.recover(model_, raw.point, point);
    if (check_point(model_, point.x, point.psd_x, tol_.primal).within(tol_.primal))
      found = Feasibility::kFeasible;
    else if (farkas(raw.point))
      found = Feasibility::kInfeasible;
    return found != Feasibility::kUndecided;
  });
  return found;
}

bool Solve::improving_ray(const Solution* feasible) {
  if (form_.unbounded_ray) return true;  // a column in no row: exact
  // A point that grew with the trace bound, less a feasible point, is close
  // to a ray: its misses are DSDP's accuracy over a large size.
  for (const Attempt* a : attempts_) {
    if (a->claim != Claim::kUnbounded) continue;
    ModelDirection ray{a->recovered.x, a->recovered.psd_x, {}};
    if (feasible) {
      for (size_t j = 0; j < ray.x.size(); ++j) ray.x[j] -= feasible->x[j];
      for (size_t k = 0; k < ray.psd_x.size(); ++k)
        for (size_t p = 0; p < ray.psd_x[k].size(); ++p) ray.psd_x[k][p] -= feasible->psd_x[k][p];
    }
    if (check_ray(model_, ray, tol_)) return true;
  }
  // Else the improving direction of least size, from a solve of its own.
  const ConicProblem problem = form_.ray_problem();
  if (problem.rows.empty()) return false;  // a constant objective improves nowhere
  return auxiliary(problem, [&](const RawResult& raw) {
    ModelDirection ray;
    form_.recover_direction(model_, raw.point, ray);
    return check_ray(model_, ray, tol_);
  });
}

Outcome Solve::decide(Attempt& kept) {
  Outcome out;
  Solution& sol = out.solution;
  out.stop_reason = stop_reason(kept.raw.reason, monitor_.stop);
  auto with_point = [&](int status) {
    sol = std::move(kept.recovered);
    sol.status = status;
    sol.has_solution = sol.has_duals = sol.has_bound = true;
    log_.linef("Largest row violation %.2e, gap %.2e", kept.miss.rows,
               std::fabs(sol.objval - sol.dualobj) / (1 + std::fabs(sol.objval)));
  };
  auto unbounded = [&] {
    sol.status = QVX_STATUS_UNBOUNDED;
    sol.has_primal_ray = true;
    out.stop_reason.clear();
    log_.line("Unbounded: a feasible point and an improving ray were checked");
  };
  auto undecided = [&](const char* why) {
    sol.status = QVX_STATUS_UNKNOWN;
    out.stop_reason = why;
    if (error_) out.error = error_;
  };
  auto infeasible = [&] {
    sol.status = QVX_STATUS_INFEASIBLE;
    sol.has_dual_ray = true;
    out.stop_reason.clear();
    log_.line("Infeasible: a Farkas certificate was checked");
  };

  switch (kept.claim) {
    case Claim::kOptimal:
    case Claim::kFeasible:
      // A column that no row holds improves without end: once the rest is
      // feasible, so is the whole model, and it is unbounded.
      if (form_.unbounded_ray && kept.raw.reason != DSDP_MAX_IT &&
          kept.raw.reason != DSDP_USER_TERMINATION)
        unbounded();
      else
        with_point(kept.claim == Claim::kOptimal ? QVX_STATUS_OPTIMAL : QVX_STATUS_SUB_OPTIMAL);
      return out;
    case Claim::kNothing:
      sol.status = QVX_STATUS_UNKNOWN;
      return out;
    case Claim::kUnbounded: {
      Solution point;
      const Feasibility feasible = find_feasible_point(point);
      if (feasible == Feasibility::kInfeasible) {
        infeasible();
        return out;
      }
      const bool ray = improving_ray(feasible == Feasibility::kFeasible ? &point : nullptr);
      if (ray && feasible == Feasibility::kFeasible) {
        unbounded();
      } else if (ray) {
        sol.status = QVX_STATUS_INF_OR_UBD;
        out.stop_reason = "an improving ray, but no feasible point";
      } else {
        undecided("the solution grew with DSDP's bound on it, but no improving ray was found");
      }
      return out;
    }
    case Claim::kInfeasible:
      if (kept.farkas) {
        infeasible();
        return out;
      }
      break;
    case Claim::kFailed:
      break;
  }
  // DSDP's verdict of infeasibility without a certificate, or a numerical
  // failure that may hide infeasibility: the feasibility problem decides.
  const bool failed = kept.claim == Claim::kFailed;
  Solution point;
  switch (find_feasible_point(point)) {
    case Feasibility::kInfeasible:
      infeasible();
      break;
    case Feasibility::kFeasible:
      if (failed) {
        log_.line("DSDP failed numerically; the model has a feasible point");
        out.error = QVX_ERR_INTERIOR_NUMERIC;
      } else {
        undecided("a feasible point refuted DSDP's verdict of infeasibility");
      }
      break;
    case Feasibility::kUndecided:
      if (failed)
        out.error = error_ ? error_ : QVX_ERR_INTERIOR_NUMERIC;
      else
        undecided("no Farkas certificate of infeasibility was found");
      break;
  }
  return out;
}

Outcome Solve::run_all() {
  // A verdict reached against one of DSDP's bounds may be the bound's doing:
  // a dual pressing against the multiplier bound looks like an infeasible
  // model, a trace at the penalty like an unbounded one. Unless DSDP itself
  // concluded, such a solve is tried again with that bound widened, at most
  // twice, and the attempt that settles most is kept.
  auto worth_retrying = [&](const Attempt& a) {
    return !a.settled() && !a.dsdp_concluded() && monitor_.stop == Stop::kNone &&
           a.raw.reason != DSDP_MAX_IT && (a.dual_at_bound || a.trace_at_bound);
  };
  Attempt first;
  int error = attempt(bounds_, first);
  Attempt again[3];
  Attempt* kept = &first;
  const Attempt* last = &first;
  attempts_.push_back(&first);
  int k = 0;
  for (; k < 2 && !error && worth_retrying(*last); ++k) {
    if (last->dual_at_bound) bounds_.multipliers *= 1e4;
    if (last->trace_at_bound) bounds_.penalty *= 1e4;
    log_.linef("Solving again with DSDP's bounds widened: trace %.0e, multipliers %.0e",
               bounds_.penalty, bounds_.multipliers);
    error = attempt(bounds_, again[k]);
    last = &again[k];
    if (!error) attempts_.push_back(&again[k]);
    if (!error && again[k].rank() >= kept->rank()) kept = &again[k];
  }
  // DSDP's X is accurate to about its tolerances relative to its own
  // measures: a point that misses the rows by a little, or whose gap stays
  // open, is tried once more with DSDP's tolerances a hundred times tighter.
  const bool near = kept->claim == Claim::kFeasible ||
                    (kept->claim == Claim::kNothing && kept->raw.reason == DSDP_CONVERGED &&
                     kept->miss.psd && kept->miss.rows <= kNearMiss * tol_.primal &&
                     kept->miss.bounds <= kNearMiss * tol_.primal);
  if (!error && near && monitor_.stop == Stop::kNone && kept->raw.reason != DSDP_MAX_IT) {
    Bounds refined = bounds_;
    refined.refinement = 100;
    log_.line("Solving again with DSDP's tolerances a hundred times tighter");
    // Only a help: if it fails, the answer so far stands.
    if (attempt(refined, again[k]) == QVX_ERR_OKAY) {
      attempts_.push_back(&again[k]);
      if (again[k].rank() >= kept->rank()) kept = &again[k];
    }
  }
  Outcome out;
  if (error)
    out.error = error;
  else
    out = decide(*kept);
  out.solution.solver_time = seconds_;
  out.solution.ipm_iters = iterations_;
  return out;
}

}  // namespace

Problem build_problem(const ModelStore& store) { return Problem{read_model(store)}; }

Outcome solve(const Problem& problem, const Parameters& params, double time_left,
              const qvx::StopFlag& stop_requested, const Logger& log) {
  Outcome out;
  const SemidefiniteModel& model = problem.model;
  const StandardForm form(model, params.get(kIpmPrimalTolerance));
  if (form.infeasible) {  // its multiplier alone is a Farkas certificate
    out.solution.status = QVX_STATUS_INFEASIBLE;
    out.solution.has_dual_ray = true;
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
  const double bytes = bytes_needed(form);
  if (!memory_available(bytes)) {
    log.linef("Out of memory: the solve needs at least %s GB", number_text(bytes / 1e9, 3).c_str());
    out.error = QVX_ERR_NOMEMORY;
    return out;
  }

  Monitor monitor_state;
  monitor_state.stop_requested = &stop_requested;
  if (time_left < QVX_INFINITY) {
    monitor_state.has_deadline = true;
    monitor_state.deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(std::max(time_left, 0.0)));
  }
  return Solve(model, form, params, monitor_state, log).run_all();
}

}  // namespace qvx::dsdp
