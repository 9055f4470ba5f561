#include "engines/iis/subsystem_oracle.hpp"

#include "engines/bnb/bnb_engine.hpp"
#include "engines/certify/certified_solve.hpp"
#include "engines/lattice.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

#include "interfaces/highs_c_api.h"
#include "zoduridado.h"

namespace qvx::iis {

namespace {

bool is_semi(char type) { return type == 'S' || type == 'N'; }

int iis_flags(HighsInt bound_status) {
  switch (bound_status) {
    case kHighsIisBoundLower:
      return kIisLower;
    case kHighsIisBoundUpper:
      return kIisUpper;
    case kHighsIisBoundBoxed:
      return kIisLower | kIisUpper;
    default:
      return 0;  // free: the column is in the rows, its bounds are not
  }
}

}  // namespace

Bounds bounds_of(const ModelStore& s) { return {s.lb, s.ub, s.lhs, s.rhs}; }

void SubsystemOracle::HighsDeleter::operator()(void* highs) const { Highs_destroy(highs); }

SubsystemOracle::SubsystemOracle(ModelStore& model, ModelClass model_class,
                                 const Parameters& params, const Logger& log,
                                 const Deadline& deadline)
    : model_(model),
      model_class_(model_class),
      params_(params),
      log_(log),
      deadline_(deadline),
      tol_(params) {
  // A cutoff would turn feasible subsystems away.
  params_.set(kMipCutoff, QVX_INFINITY);
  empty_row_.assign(size_t(model.num_rows()), 1);
  for (int i = 0; i < model.num_rows(); ++i) {
    const RowView row = model.matrix().row(i);
    for (int k = 0; k < row.size; ++k)
      if (row.val[k] != 0.0) empty_row_[size_t(i)] = 0;
  }
  if (model_class == ModelClass::kLinear) {
    // Warm starts need a simplex basis, which presolve would not leave after
    // an infeasible solve.
    params_.set(kMethod, 1);
    params_.set(kPresolve, 0);
    if (!highs::build_problem(model, false, false, tol_.integer, problem_)) throw std::bad_alloc();
    col_lower_ = problem_.col_lower;
    col_upper_ = problem_.col_upper;
    row_lower_ = problem_.row_lower;
    row_upper_ = problem_.row_upper;
  }
}

SubsystemOracle::~SubsystemOracle() = default;

// Crossed bounds or sides, and empty rows that exclude 0, need no engine. A
// semi-continuous column with crossed bounds can still be 0.
bool SubsystemOracle::trivially_infeasible(const Bounds& b) const {
  for (int j = 0; j < model_.num_cols(); ++j) {
    const size_t k = size_t(j);
    if (is_semi(model_.vtype[k])) continue;
    double lower, upper;
    highs::column_bounds(model_.vtype[k], b.col_lower[k], b.col_upper[k], tol_.integer, lower,
                         upper);
    if (lower > upper) return true;
  }
  const double tolerance = params_.get(kSpxPrimalTolerance);
  for (int i = 0; i < model_.num_rows(); ++i) {
    const size_t k = size_t(i);
    if (b.row_lower[k] > b.row_upper[k]) return true;
    if (empty_row_[k] && (b.row_lower[k] > tolerance || b.row_upper[k] < -tolerance)) return true;
  }
  return false;
}

Check SubsystemOracle::check(const Bounds& bounds, int simplex_iterations) {
  ++checks_;
  if (trivially_infeasible(bounds)) return {Verdict::kInfeasible};
  switch (model_class_) {
    case ModelClass::kEmpty:
      return {Verdict::kFeasible};
    case ModelClass::kLinear:
      return check_linear(bounds, simplex_iterations);
    case ModelClass::kMixedInteger:
    case ModelClass::kBranchAndBound:
      return search_discrete(bounds);
    default:
      return {Verdict::kNotAvailable};
  }
}

bool SubsystemOracle::sync_bounds(const Bounds& b) {
  const int n = model_.num_cols(), m = model_.num_rows();
  std::vector<HighsInt> cols, rows;
  std::vector<double> col_lower, col_upper, row_lower, row_upper;
  for (int j = 0; j < n; ++j) {
    const size_t k = size_t(j);
    double lower, upper;
    highs::column_bounds(model_.vtype[k], b.col_lower[k], b.col_upper[k], tol_.integer, lower,
                         upper);
    if (highs_ && lower == col_lower_[k] && upper == col_upper_[k]) continue;
    cols.push_back(j);
    col_lower.push_back(col_lower_[k] = lower);
    col_upper.push_back(col_upper_[k] = upper);
  }
  for (int i = 0; i < m; ++i) {
    const size_t k = size_t(i);
    const double lower = highs::to_highs_lower(b.row_lower[k]);
    const double upper = highs::to_highs_upper(b.row_upper[k]);
    if (highs_ && lower == row_lower_[k] && upper == row_upper_[k]) continue;
    rows.push_back(i);
    row_lower.push_back(row_lower_[k] = lower);
    row_upper.push_back(row_upper_[k] = upper);
  }
  if (!highs_) {
    problem_.col_lower = col_lower_;
    problem_.col_upper = col_upper_;
    problem_.row_lower = row_lower_;
    problem_.row_upper = row_upper_;
    view_ = std::make_unique<certify::HighsView>(problem_);
    highs::Outcome loaded;
    void* h = highs::load(problem_, params_, QVX_INFINITY, log_, &deadline_, loaded);
    if (!h && loaded.error == QVX_ERR_NOMEMORY) throw std::bad_alloc();
    highs_.reset(h);
    return h != nullptr;
  }
  void* h = highs_.get();
  if (!cols.empty() &&
      Highs_changeColsBoundsBySet(h, HighsInt(cols.size()), cols.data(), col_lower.data(),
                                  col_upper.data()) == kHighsStatusError)
    return false;
  if (!rows.empty() &&
      Highs_changeRowsBoundsBySet(h, HighsInt(rows.size()), rows.data(), row_lower.data(),
                                  row_upper.data()) == kHighsStatusError)
    return false;
  return true;
}

// A run our deadline interrupted: stopped, or out of time.
Check SubsystemOracle::interrupted() const {
  if (deadline_.stop_requested()) return {Verdict::kStopped};
  return {Verdict::kLimit, QVX_ERR_ABORT_TIME_LIMIT};
}

Check SubsystemOracle::check_linear(const Bounds& bounds, int simplex_iterations) {
  if (!sync_bounds(bounds)) return {Verdict::kFailed};
  void* h = highs_.get();
  int iterations_left = simplex_iterations;
  // "Infeasible or unbounded" is settled without the objective; a warm start
  // that ends undecided is tried once more from scratch. A verdict is a
  // claim: "feasible" needs a point that meets the subsystem, "infeasible"
  // a Farkas ray that passes the check. A second run of the same engine
  // proves nothing more, so a verdict still without a ray goes to the
  // checked continuous solve, which finds a point or builds a ray of its
  // own. The tries share the budget.
  bool infeasible_once = false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    highs::prepare_run(h, deadline_.seconds_left(), iterations_left, false);
    const auto run_start = std::chrono::steady_clock::now();
    Highs_run(h);
    solver_time_ += seconds_since(run_start);
    HighsInt iterations = 0;
    if (Highs_getIntInfoValue(h, "simplex_iteration_count", &iterations) == kHighsStatusOk &&
        iterations > 0) {
      simplex_iterations_ += int(iterations);
      if (iterations_left != INT32_MAX)
        iterations_left = std::max(0, iterations_left - int(iterations));
    }
    const HighsInt status = Highs_getModelStatus(h);
    switch (status) {
      case kHighsModelStatusOptimal:
      case kHighsModelStatusUnbounded:
      case kHighsModelStatusModelEmpty:
        if (point_holds()) {
          drop_costs();
          return {Verdict::kFeasible};
        }
        drop_costs();
        Highs_clearSolver(h);
        break;
      case kHighsModelStatusUnboundedOrInfeasible:
      case kHighsModelStatusInfeasible:
        // With a zero objective "or unbounded" says nothing more.
        if (status == kHighsModelStatusUnboundedOrInfeasible && !zero_costs_) {
          drop_costs();
          break;
        }
        if (infeasibility_proven()) {
          drop_costs();
          return {Verdict::kInfeasible};
        }
        if (infeasible_once) {
          drop_costs();
          return certified_verdict();
        }
        infeasible_once = true;
        drop_costs();
        Highs_clearSolver(h);
        break;
      case kHighsModelStatusTimeLimit:
        return {Verdict::kLimit, QVX_ERR_ABORT_TIME_LIMIT};
      case kHighsModelStatusIterationLimit:
        return {Verdict::kLimit, QVX_ERR_ABORT_ITERATION_LIMIT};
      case kHighsModelStatusInterrupt:
        return interrupted();
      default:
        Highs_clearSolver(h);
    }
  }
  return {Verdict::kFailed};
}

Check SubsystemOracle::certified_verdict() {
  highs::Problem p = problem_;
  p.col_lower = col_lower_;
  p.col_upper = col_upper_;
  p.row_lower = row_lower_;
  p.row_upper = row_upper_;
  std::fill(p.cost.begin(), p.cost.end(), 0.0);
  p.warm = {};
  return verdict_of(certify::solve(p, params_, deadline_, log_));
}

certify::Problem SubsystemOracle::held_problem() const {
  certify::Problem p = view_->problem();
  p.col_lower = col_lower_.data();
  p.col_upper = col_upper_.data();
  p.row_lower = row_lower_.data();
  p.row_upper = row_upper_.data();
  return p;
}

bool SubsystemOracle::point_holds() const {
  const size_t n = size_t(model_.num_cols()), m = size_t(model_.num_rows());
  std::vector<double> x(n), d(n), activity(m), y(m);
  if (Highs_getSolution(highs_.get(), x.data(), d.data(), activity.data(), y.data()) !=
      kHighsStatusOk)
    return false;
  return bool(certify::check_feasible(held_problem(), x.data(), tol_, false));
}

bool SubsystemOracle::infeasibility_proven() const {
  const certify::Problem p = held_problem();
  if (certify::infeasible_row(p, tol_) >= 0) return true;
  std::vector<double> y(size_t(model_.num_rows()));
  HighsInt has_ray = 0;
  return Highs_getDualRay(highs_.get(), &has_ray, y.data()) == kHighsStatusOk && has_ray &&
         certify::check_farkas(p, y.data(), tol_);
}

void SubsystemOracle::drop_costs() {
  if (zero_costs_) return;
  zero_costs_ = true;
  const int n = model_.num_cols();
  if (n > 0)
    Highs_changeColsCostByRange(highs_.get(), 0, n - 1, std::vector<double>(size_t(n), 0.0).data());
}

// The discrete classes: the lattice test, then our branch-and-bound, which
// stops at its first feasible point and calls a subsystem infeasible only
// when its search is complete and every node it closed was proven so
// (propagation, a checked Farkas ray). HiGHS's MIP decides nothing here:
// it has called feasible models infeasible, and on some subsystems of
// those it fills memory within seconds.
Check SubsystemOracle::search_discrete(const Bounds& b) {
  model_.lb = b.col_lower;
  model_.ub = b.col_upper;
  model_.lhs = b.row_lower;
  model_.rhs = b.row_upper;
  if (lattice_infeasible_row(model_, params_) >= 0) return {Verdict::kInfeasible};
  // The objective is set aside: with it, a subsystem whose relaxation is
  // unbounded is one the search can end only with a ray, not a point.
  std::vector<double> costs(model_.obj.size(), 0.0);
  model_.obj.swap(costs);
  const auto start = std::chrono::steady_clock::now();
  const bnb::FeasibilityResult found = bnb::find_feasible(model_, params_, deadline_);
  solver_time_ += seconds_since(start);
  simplex_iterations_ += found.simplex_iterations;
  model_.obj.swap(costs);
  switch (found.verdict) {
    case bnb::Feasibility::kFeasible:
      return {Verdict::kFeasible};
    case bnb::Feasibility::kInfeasible:
      return {Verdict::kInfeasible};
    case bnb::Feasibility::kLimit:
      return {Verdict::kLimit, found.code};
    case bnb::Feasibility::kStopped:
      return {Verdict::kStopped};
    default:
      return {Verdict::kFailed};
  }
}

Check SubsystemOracle::verdict_of(const highs::Outcome& outcome) {
  const Solution& sol = outcome.solution;
  solver_time_ += sol.solver_time;
  simplex_iterations_ += sol.spx_iters;
  if (outcome.error) return {Verdict::kFailed};
  if (outcome.stopped) return {Verdict::kStopped};
  if (sol.has_solution) return {Verdict::kFeasible};
  switch (sol.status) {
    case QVX_STATUS_INFEASIBLE:
    case QVX_STATUS_INF_OR_UBD:  // the objective is zero: never unbounded
      return {Verdict::kInfeasible};
    case QVX_STATUS_OPTIMAL:
    case QVX_STATUS_UNBOUNDED:
      return {Verdict::kFeasible};
    default:
      return outcome.limit ? Check{Verdict::kLimit, outcome.limit} : Check{Verdict::kFailed};
  }
}

bool SubsystemOracle::highs_iis(const Bounds& bounds, std::vector<int>& col_flags,
                                std::vector<int>& row_flags) {
  if (model_class_ != ModelClass::kLinear) return false;
  if (!sync_bounds(bounds)) return false;
  void* h = highs_.get();
  // HiGHS's IIS search asks its time limit only between its LP solves,
  // which heed neither our interrupt nor their own time limit, and each
  // takes about as long as the solve that proved the model infeasible (a
  // chain of 20000 rows ran 2 s past MaxTime); it also ends up to a second
  // late on a chain of 2000 rows given 5 s. It gets three quarters of the
  // time left less one such solve, or is not asked.
  const double room = 0.75 * deadline_.seconds_left() - solver_time_;
  if (room <= 0) return false;
  highs::prepare_run(h, room, INT32_MAX, false);
  highs::set_iis_options(h, room);
  const size_t n = size_t(model_.num_cols()), m = size_t(model_.num_rows());
  std::vector<HighsInt> col_index(n), row_index(m), col_bound(n), row_bound(m);
  std::vector<HighsInt> col_status(n), row_status(m);
  HighsInt num_col = 0, num_row = 0;
  const auto start = std::chrono::steady_clock::now();
  const HighsInt status =
      Highs_getIis(h, &num_col, &num_row, col_index.data(), row_index.data(), col_bound.data(),
                   row_bound.data(), col_status.data(), row_status.data());
  solver_time_ += seconds_since(start);
  if (status == kHighsStatusError || (num_col == 0 && num_row == 0)) return false;
  col_flags.assign(n, 0);
  row_flags.assign(m, 0);
  for (HighsInt k = 0; k < num_col; ++k)
    col_flags[size_t(col_index[size_t(k)])] = iis_flags(col_bound[size_t(k)]);
  for (HighsInt k = 0; k < num_row; ++k)
    row_flags[size_t(row_index[size_t(k)])] = iis_flags(row_bound[size_t(k)]);
  return true;
}

}  // namespace qvx::iis
