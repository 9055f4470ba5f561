// Solving: QVXoptimize, QVXcomputeIIS, QVXcleanupmilp and the callback
// registration.
#include <chrono>
#include <cmath>
#include <string>

#include "api/callback_bridge.hpp"
#include "api/objects.hpp"
#include "api/solve_in_progress.hpp"
#include "core/deadline.hpp"
#include "core/tables.hpp"
#include "engines/bnb/bnb_engine.hpp"
#include "engines/certify/certified_solve.hpp"
#include "engines/classify.hpp"
#include "engines/dsdp/dsdp_engine.hpp"
#include "engines/highs/highs_engine.hpp"
#include "engines/iis/iis_engine.hpp"
#include "engines/lattice.hpp"
#include "store/column_bounds.hpp"

using namespace qvx;

namespace {

using Clock = std::chrono::steady_clock;

// `action`: "Optimizing", "Computing an IIS of".
void log_model(const Logger& log, const ModelStore& s, const char* action) {
  int integers = 0;
  for (char t : s.vtype) integers += t == 'B' || t == 'I' || t == 'N';
  std::string extra;
  if (integers) extra += " (" + std::to_string(integers) + " integer)";
  std::string more;
  if (!s.quad.empty()) more += ", " + std::to_string(s.quad.size()) + " quadratic terms";
  if (!s.psd_vars.empty()) more += ", " + std::to_string(s.psd_vars.size()) + " PSD variables";
  log.linef("%s model '%s': %d columns%s, %d rows, %lld nonzeros%s", action, s.name.c_str(),
            s.num_cols(), extra.c_str(), s.num_rows(), static_cast<long long>(s.num_entries()),
            more.c_str());
}

void log_result(const Logger& log, const Solution& sol, const std::string& reason) {
  std::string line = std::string("Result: ") + status_name(sol.status);
  if (!reason.empty()) line += " (" + reason + ")";
  if (sol.has_solution) line += ", objective " + number_text(sol.objval, 10);
  if (sol.is_mip && sol.has_bound) {
    line += ", best bound " + number_text(sol.dualobj, 10);
    if (sol.has_solution && std::isfinite(sol.gap_rel))
      line += ", gap " + number_text(100 * sol.gap_rel, 4) + "%";
  }
  log.line(line);
  line = "Time: " + number_text(sol.total_time, 3, true) + " s (engine " +
         number_text(sol.solver_time, 3, true) + " s), " + std::to_string(sol.spx_iters) +
         " simplex iterations";
  if (sol.ipm_iters) line += ", " + std::to_string(sol.ipm_iters) + " interior point iterations";
  log.line(line);
}

// An indicator's column must still be binary when the model is solved.
int check_indicator_columns(const ModelStore& s) {
  for (const Indicator& g : s.indicators) {
    const char t = s.vtype[size_t(g.binvar)];
    const bool binary = t == 'B' || ((t == 'I' || t == 'N') && s.lb[size_t(g.binvar)] >= 0 &&
                                     s.ub[size_t(g.binvar)] <= 1);
    if (!binary) return QVX_ERR_MODEL_INVALID_INDICATOR_COL_IDX;
  }
  return QVX_ERR_OKAY;
}

// What every solve does first, under the model's lock: refuse a model that
// is already being solved or whose indicator columns are no longer binary,
// copy the parameters and the log, and log the model.
int begin_solve(Model& model, const char* action, Parameters& params, Logger& log) {
  if (model.solving || model.free_requested) return QVX_ERR_ERROR;
  if (int st = check_indicator_columns(model.store)) return st;
  {
    std::lock_guard<std::mutex> env_lock(model.env->mutex);
    params = model.env->params;
  }
  log = model.env->log;
  log_model(log, model.store, action);
  return QVX_ERR_OKAY;
}

// Marks the model as being solved, its stop flag watching the registered
// interrupt check; taken back by end_solve. Both with the model's lock held.
void start_engines(Model& model) {
  model.stop.watch(model.interrupt_check, model.interrupt_usrdata);
  model.solving = true;
}

void end_solve(Model& model) {
  model.stop.unwatch();
  model.solving = false;
}

// Runs an engine with no lock held. The model stays marked as being solved
// until the caller takes the lock back, or until the engine throws.
template <class Engine>
auto run_engine(Model& model, Engine&& engine) {
  try {
    return engine();
  } catch (...) {
    std::lock_guard<std::mutex> lock(model.mutex);
    end_solve(model);
    throw;
  }
}

double time_left(const Parameters& params, Clock::time_point start) {
  const double max_time = params.get(kMaxTime);
  return max_time >= QVX_INFINITY ? QVX_INFINITY : max_time - seconds_since(start);
}

// Bounds or sides that cross decide infeasibility without an engine: the
// bounds every solve reads, so an integer column left with no integer value
// counts. A semi-continuous or semi-integer column can still be 0.
bool has_crossed_bounds(const ModelStore& s, double integer_tolerance) {
  for (int j = 0; j < s.num_cols(); ++j) {
    const char type = s.vtype[size_t(j)];
    if (type == 'S' || type == 'N') continue;
    const ColumnBounds b = solve_bounds(type, s.lb[size_t(j)], s.ub[size_t(j)], integer_tolerance);
    if (b.lo > b.hi) return true;
  }
  for (int i = 0; i < s.num_rows(); ++i)
    if (s.lhs[size_t(i)] > s.rhs[size_t(i)]) return true;
  return false;
}

// A model without columns: every row reads 0.
Solution solve_without_columns(const ModelStore& s, double tolerance) {
  Solution sol;
  bool feasible = true;
  for (int i = 0; i < s.num_rows(); ++i)
    feasible = feasible && s.lhs[size_t(i)] <= tolerance && s.rhs[size_t(i)] >= -tolerance;
  sol.status = feasible ? QVX_STATUS_OPTIMAL : QVX_STATUS_INFEASIBLE;
  if (feasible) {
    sol.has_solution = sol.has_duals = sol.has_basis = sol.has_bound = true;
    sol.objval = sol.dualobj = s.obj_const;
    sol.activity.assign(size_t(s.num_rows()), 0.0);
    sol.dual.assign(size_t(s.num_rows()), 0.0);
    sol.row_basis.assign(size_t(s.num_rows()), 1);
  }
  return sol;
}

// What an engine run leaves for QVXoptimize to store and log.
struct EngineRun {
  int error = 0;              // returned by QVXoptimize
  bool keep_solution = true;  // false when `error` left nothing to store
  Solution solution;
  WarmBasis basis;
  std::string engine;       // for the log; empty when the engine logs its own
  std::string refusal;      // for the log: why the engine would not take the model
  std::string stop_reason;  // for the log when the solve ended early
};

EngineRun run_highs(const highs::Problem& problem, const Parameters& params,
                    const Deadline& deadline, const Logger& log,
                    const certify::OwnSearch& own_search = {}) {
  highs::Outcome outcome = certify::solve(problem, params, deadline, log, own_search);
  EngineRun run;
  run.engine = "HiGHS " + highs::version() + ", " + outcome.algorithm + "; answer checked in " +
               number_text(outcome.check_seconds, 3, true) + " s";
  run.error = outcome.error;
  run.keep_solution = !outcome.error;
  run.solution = std::move(outcome.solution);
  run.basis = std::move(outcome.basis);
  run.refusal = std::move(outcome.refusal);
  run.stop_reason = std::move(outcome.stop_reason);
  return run;
}

EngineRun run_dsdp(const dsdp::Problem& problem, const Parameters& params, double time_left,
                   const StopFlag& stop, const Logger& log) {
  dsdp::Outcome outcome = dsdp::solve(problem, params, time_left, stop, log);
  EngineRun run;
  run.error = outcome.error;
  run.keep_solution = !outcome.error;
  run.solution = std::move(outcome.solution);
  run.stop_reason = std::move(outcome.stop_reason);
  return run;
}

// Our own branch-and-bound over `store`, a copy the solve owns (its Start
// values are replaced by `start` when given): the route of HiGHS's MIP
// answers that no check confirms.
highs::Outcome search_own(ModelStore& store, const std::vector<double>& start,
                          int64_t node_budget, const Parameters& params,
                          const Deadline& deadline, const Logger& log) {
  if (!start.empty()) store.start = start;
  Parameters budgeted = params;
  budgeted.set(kMipMaxNodes,
               int(std::min<int64_t>(params.get_int(kMipMaxNodes), node_budget)));
  bnb::Outcome out = bnb::solve(store, budgeted, deadline, bnb::Options{}, log);
  log.linef("Branch-and-bound: %lld nodes, %d solutions found",
            static_cast<long long>(out.nodes), out.solutions);
  highs::Outcome o;
  o.error = out.error;
  o.solution = std::move(out.solution);
  o.limit = out.limit;
  o.stopped = out.stopped;
  o.stop_reason = std::move(out.stop_reason);
  o.nodes = out.nodes;
  return o;
}

// Whether the answer for the model with its integer bounds beyond +-1e9
// taken as infinite (a relaxation) is the model's own: infeasible, or
// optimal at a point within those bounds. At the end of the time or after a
// stop it is all there is. A point outside those bounds is dropped: it is
// no point of the model.
bool settles_model(EngineRun& run, const ModelStore& model, const std::vector<int>& columns,
                   const Parameters& params, const Deadline& deadline) {
  if (run.error && run.error != QVX_ERR_SIMPLEX_NUMERIC && run.error != QVX_ERR_INTERIOR_NUMERIC)
    return true;
  Solution& sol = run.solution;
  const double tol = params.get(kSpxPrimalTolerance);
  bool within = sol.has_solution;
  for (size_t k = 0; k < columns.size() && within; ++k) {
    const size_t j = size_t(columns[k]);
    const ColumnBounds b =
        solve_bounds(model.vtype[j], model.lb[j], model.ub[j], params.get(kMipIntegerTolerance));
    within = sol.x[j] >= b.lo - tol * std::max(1.0, std::fabs(b.lo)) &&
             sol.x[j] <= b.hi + tol * std::max(1.0, std::fabs(b.hi));
  }
  if (sol.has_solution && !within) {
    sol.has_solution = false;
    sol.x.clear();
    sol.activity.clear();
    if (sol.status != QVX_STATUS_UNBOUNDED) sol.status = QVX_STATUS_UNKNOWN;
  }
  if (!run.error && sol.status == QVX_STATUS_INFEASIBLE) return true;
  if (!run.error && sol.status == QVX_STATUS_OPTIMAL && within) return true;
  if (!deadline.reached()) return false;
  // Out of time: a point within the bounds is all there is (an unbounded
  // relaxation says nothing of the model).
  if (sol.status != QVX_STATUS_SUB_OPTIMAL && sol.status != QVX_STATUS_UNKNOWN) {
    sol.status = sol.has_solution ? QVX_STATUS_SUB_OPTIMAL : QVX_STATUS_UNKNOWN;
    sol.has_primal_ray = sol.has_dual_ray = false;
  }
  return true;
}

// The solve's own callback registration, copied while the model was locked.
struct Registration {
  QVXcallback callback = nullptr;
  void* usrdata = nullptr;
};

EngineRun run_branch_and_bound(QVXmodel handle, const ModelStore& snapshot,
                               Registration registration, const Parameters& params,
                               const Deadline& deadline, const Logger& log) {
  std::unique_ptr<CallbackBridge> bridge;
  if (registration.callback)
    bridge = std::make_unique<CallbackBridge>(handle, registration.callback,
                                              registration.usrdata, snapshot);
  bnb::Options options;
  options.callback = bridge.get();
  const Clock::time_point start = Clock::now();
  bnb::Outcome outcome = bnb::solve(snapshot, params, deadline, options, log);
  EngineRun run;
  run.engine = "branch-and-bound, HiGHS " + highs::version() + " relaxations";
  if (outcome.error) {
    run.error = outcome.error;
    run.keep_solution = false;
    return run;
  }
  log.linef("Branch-and-bound: %lld nodes, %d solutions found, %d cuts added",
            static_cast<long long>(outcome.nodes), outcome.solutions, outcome.cuts);
  // A callback result other than "stop" is handed back; the best result stays.
  const int result = outcome.callback_result;
  if (result != 0 && result != QVX_ERR_ABORT_CTRL_C)
    run.error = is_error_code(result) ? result : QVX_ERR_ERROR;
  run.solution = std::move(outcome.solution);
  run.solution.solver_time = seconds_since(start);
  run.stop_reason = std::move(outcome.stop_reason);
  return run;
}

}  // namespace

extern "C" {

QVX_API int QVXoptimize(QVXmodel handle) {
  return guarded([&]() -> int {
    const Clock::time_point start = Clock::now();
    std::shared_ptr<Model> model = Registry::instance().find(handle);
    if (!model) return QVX_ERR_INVALID_ARGUMENT;
    const SolveInProgress in_progress(*model);
    highs::Problem problem;
    dsdp::Problem psd_problem;
    std::unique_ptr<ModelStore> snapshot;  // our branch-and-bound's own copy
    // The model with its integer bounds beyond +-1e9 taken as infinite,
    // solved first when HiGHS's MIP can take it that way; those columns and
    // their bounds, which make it the model again for the search with them.
    std::unique_ptr<ModelStore> relaxed;
    std::vector<int> wide;
    std::vector<double> wide_lb, wide_ub;
    Registration registration;
    bool semidefinite = false;
    Parameters params;
    Logger log;
    {
      std::lock_guard<std::mutex> lock(model->mutex);
      if (int st = begin_solve(*model, "Optimizing", params, log)) return st;
      ModelStore& s = model->store;
      const Classification c = classify(s, model->callback != nullptr, params);
      if (c.model_class == ModelClass::kUnsupported) {
        log.line("Cannot solve: " + c.reason);
        return QVX_ERR_ABORT_SOLVER_NOT_AVAILABLE;
      }
      s.discard_solution();
      // Integer bounds beyond +-1e9 mostly stand for "no bound"; HiGHS's MIP
      // cannot take them, and our search is slower than HiGHS's. Without a
      // callback (which must never see a point outside the model's bounds),
      // the model is solved without them first when HiGHS's MIP takes it so.
      if (!model->callback && (c.model_class == ModelClass::kMixedInteger ||
                               c.model_class == ModelClass::kBranchAndBound))
        wide = integer_columns_beyond_highs(s);
      if (!wide.empty()) {
        relaxed = std::make_unique<ModelStore>(without_integer_bounds_beyond_highs(s, wide));
        if (classify(*relaxed, false, params).model_class != ModelClass::kMixedInteger) {
          relaxed.reset();
          wide.clear();
        }
        for (int j : wide) {
          wide_lb.push_back(s.lb[size_t(j)]);
          wide_ub.push_back(s.ub[size_t(j)]);
        }
      }
      const bool empty = c.model_class == ModelClass::kEmpty;
      const bool crossed = !empty && has_crossed_bounds(s, params.get(kMipIntegerTolerance));
      // HiGHS can search a lattice without a point between a row's sides
      // without end; our branch-and-bound runs this test itself.
      const int lattice_row =
          (c.model_class == ModelClass::kMixedInteger || relaxed) && !crossed
              ? lattice_infeasible_row(s, params)
              : -1;
      if (empty || crossed || lattice_row >= 0) {
        s.solution = empty ? solve_without_columns(s, params.get(kSpxPrimalTolerance)) : Solution{};
        if (!empty) s.solution.status = QVX_STATUS_INFEASIBLE;
        s.solution.is_mip = s.has_integers();
        s.solution.total_time = s.solution.presolve_time = seconds_since(start);
        if (lattice_row >= 0) log.line(lattice_infeasibility_reason(lattice_row));
        log.line("Engine: none needed");
        log_result(log, s.solution, "");
        return QVX_ERR_OKAY;
      }
      semidefinite = c.model_class == ModelClass::kSemidefinite;
      if (c.model_class == ModelClass::kBranchAndBound && !relaxed) {
        snapshot = std::make_unique<ModelStore>(s);
        registration = {model->callback, model->usrdata};
      }
      if (relaxed) {
        log.linef("Note: %zu integer column%s bounds beyond +-1e9 (column %d first), taken "
                  "as infinite first",
                  wide.size(), wide.size() == 1 ? " has" : "s have", wide.front());
        if (!highs::build_problem(*relaxed, true, false, params.get(kMipIntegerTolerance),
                                  problem))
          return QVX_ERR_NOMEMORY;
      } else if (semidefinite) {
        psd_problem = dsdp::build_problem(s);
      } else if (snapshot) {
        if (!c.reason.empty()) log.line("Note: " + c.reason);
      } else {
        const bool integer = c.model_class == ModelClass::kMixedInteger;
        const bool quadratic = c.model_class == ModelClass::kQuadratic;
        if (!highs::build_problem(s, integer, quadratic, params.get(kMipIntegerTolerance), problem))
          return QVX_ERR_NOMEMORY;
      }
      start_engines(*model);
    }
    // From here on the lock is not held: callbacks may read the model.
    EngineRun run = run_engine(*model, [&] {
      const Deadline deadline(model->stop, time_left(params, start));
      // A copy of the store for our own search, made only when HiGHS's MIP
      // answer needs it (the model cannot change while it is being solved).
      std::unique_ptr<ModelStore> own_copy;
      const certify::OwnSearch own_search = [&](const std::vector<double>& point,
                                                int64_t node_budget) {
        if (!relaxed && !own_copy) {
          std::lock_guard<std::mutex> lock(model->mutex);
          own_copy = std::make_unique<ModelStore>(model->store);
        }
        return search_own(relaxed ? *relaxed : *own_copy, point, node_budget, params, deadline,
                          log);
      };
      if (relaxed) {
        EngineRun first = run_highs(problem, params, deadline, log, own_search);
        for (size_t k = 0; k < wide.size(); ++k) {
          relaxed->lb[size_t(wide[k])] = wide_lb[k];
          relaxed->ub[size_t(wide[k])] = wide_ub[k];
        }
        snapshot = std::move(relaxed);  // the model itself again
        if (settles_model(first, *snapshot, wide, params, deadline)) return first;
        log.line("Note: with those bounds taken as infinite the model is not settled; "
                 "searching with them");
        if (first.solution.has_solution) snapshot->start = first.solution.x;
      }
      if (snapshot)
        return run_branch_and_bound(handle, *snapshot, registration, params, deadline, log);
      if (semidefinite)
        return run_dsdp(psd_problem, params, deadline.seconds_left(), model->stop, log);
      return run_highs(problem, params, deadline, log,
                       problem.integer ? own_search : certify::OwnSearch{});
    });
    std::lock_guard<std::mutex> lock(model->mutex);
    end_solve(*model);
    if (model->free_requested) return QVX_ERR_ERROR;
    if (!run.engine.empty()) log.line("Engine: " + run.engine);
    if (!run.keep_solution) {
      if (!run.refusal.empty()) log.line("Cannot solve: " + run.refusal);
      log.line(std::string("Failed: ") + QVXexplainerror(run.error));
      return run.error;
    }
    ModelStore& s = model->store;
    s.solution = std::move(run.solution);
    if (run.basis.valid) s.warm = std::move(run.basis);
    s.solution.total_time = seconds_since(start);
    s.solution.presolve_time = std::max(0.0, s.solution.total_time - s.solution.solver_time);
    log_result(log, s.solution, run.stop_reason);
    if (run.error) log.line(std::string("Callback result: ") + QVXexplainerror(run.error));
    return run.error;
  });
}

QVX_API int QVXcomputeIIS(QVXmodel handle) {
  return guarded([&]() -> int {
    const Clock::time_point start = Clock::now();
    std::shared_ptr<Model> model = Registry::instance().find(handle);
    if (!model) return QVX_ERR_INVALID_ARGUMENT;
    const SolveInProgress in_progress(*model);
    ModelStore work;
    ModelClass model_class;
    Parameters params;
    Logger log;
    {
      std::lock_guard<std::mutex> lock(model->mutex);
      if (int st = begin_solve(*model, "Computing an IIS of", params, log)) return st;
      ModelStore& s = model->store;
      // Only feasibility matters: the objective and the callback play no
      // part, so a QP is searched as an LP.
      work = iis::feasibility_copy(s);
      const Classification c = classify(work, false, params);
      model_class = c.model_class;
      if (model_class == ModelClass::kSemidefinite || model_class == ModelClass::kUnsupported) {
        log.line("Cannot compute an IIS of a semidefinite model");
        return QVX_ERR_ABORT_SOLVER_NOT_AVAILABLE;
      }
      s.discard_solution();
      start_engines(*model);
    }
    iis::Result result = run_engine(*model, [&] {
      return iis::compute(work, model_class, params, log,
                          Deadline(model->stop, time_left(params, start)));
    });
    std::lock_guard<std::mutex> lock(model->mutex);
    end_solve(*model);
    if (model->free_requested) return QVX_ERR_ERROR;
    if (result.error) {
      log.line(std::string("Failed: ") + QVXexplainerror(result.error));
      return result.error;
    }
    Solution& sol = model->store.solution;
    sol = Solution{};
    sol.status = QVX_STATUS_INFEASIBLE;
    sol.has_iis = true;
    sol.iis_col = std::move(result.col_flags);
    sol.iis_row = std::move(result.row_flags);
    sol.spx_iters = result.simplex_iterations;
    sol.solver_time = result.solver_time;
    sol.total_time = seconds_since(start);
    sol.presolve_time = std::max(0.0, sol.total_time - sol.solver_time);
    const auto count = [](const std::vector<int>& flags, int& objects, int& bounds) {
      objects = bounds = 0;
      for (int f : flags) {
        objects += f != 0;
        bounds += ((f & kIisLower) != 0) + ((f & kIisUpper) != 0);
      }
    };
    int cols, col_bounds, rows, row_sides;
    count(sol.iis_col, cols, col_bounds);
    count(sol.iis_row, rows, row_sides);
    log.line("IIS start: " + result.start);
    log.linef("IIS: %d bounds of %d columns, %d sides of %d rows%s", col_bounds, cols, row_sides,
              rows, result.irreducible ? "" : " (may not be irreducible)");
    if (!result.irreducible)
      log.line("Reduction stopped by the " + result.stopped_by +
               ": the subsystem is infeasible but may not be irreducible");
    log.linef("Time: %.3f s (engines %.3f s), %d subsystems solved, %d simplex iterations",
              sol.total_time, sol.solver_time, result.checks, result.simplex_iterations);
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXcleanupmilp(QVXmodel model, int* n) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    if (!n) return QVX_ERR_INVALID_ARGUMENT;
    ModelStore& s = m.store;
    double tol;
    {
      std::lock_guard<std::mutex> lock(m.env->mutex);
      tol = m.env->params.get(kMipIntegerTolerance);
    }
    struct Change {
      int col;
      double lb, ub;
      char type;
    };
    std::vector<Change> changes;
    for (int j = 0; j < s.num_cols(); ++j) {
      const char t = s.vtype[size_t(j)];
      if (t != 'B' && t != 'I' && t != 'N') continue;
      const double lo = s.lb[size_t(j)], up = s.ub[size_t(j)];
      const double new_lo = lo <= -QVX_INFINITY ? lo : std::ceil(lo - tol);
      const double new_up = up >= QVX_INFINITY ? up : std::floor(up + tol);
      if (new_lo > new_up) return QVX_ERR_MODEL_INVALID_INT_RELAX;
      const char new_t = (t == 'I' && new_lo >= 0 && new_up <= 1) ? 'B' : t;
      if (new_lo != lo || new_up != up || new_t != t) changes.push_back({j, new_lo, new_up, new_t});
    }
    for (const Change& c : changes) {
      s.lb[size_t(c.col)] = c.lb;
      s.ub[size_t(c.col)] = c.ub;
      s.vtype[size_t(c.col)] = c.type;
    }
    if (!changes.empty()) s.discard_solution();
    *n = static_cast<int>(changes.size());
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXsetcallbackfunc(QVXmodel model, QVXcallback cb, void* usrdata) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    m.callback = cb;
    m.usrdata = cb ? usrdata : nullptr;
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXsetinterruptcheck(QVXmodel model, QVXinterruptcheck check, void* usrdata) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    m.interrupt_check = check;
    m.interrupt_usrdata = check ? usrdata : nullptr;
    return QVX_ERR_OKAY;
  });
}

}  // extern "C"
