#include "engines/bnb/relaxation.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engines/certify/certified_solve.hpp"
#include "interfaces/highs_c_api.h"
#include "zoduridado.h"

namespace qvx::bnb {

void Bounds::assign(const std::vector<double>& lo, const std::vector<double>& hi) {
  lo_ = lo;
  hi_ = hi;
  changed_.assign(lo.size(), 0);
  pending_.clear();
}

void Bounds::set(int k, double lo, double hi) {
  const size_t i = size_t(k);
  if (lo_[i] == lo && hi_[i] == hi) return;
  lo_[i] = lo;
  hi_[i] = hi;
  resend(k);
}

void Bounds::resend(int k) {
  if (!changed_[size_t(k)]) {
    changed_[size_t(k)] = 1;
    pending_.push_back(k);
  }
}

void Bounds::append(double lo, double hi) {
  lo_.push_back(lo);
  hi_.push_back(hi);
  changed_.push_back(0);
}

template <class Send>
void Bounds::flush(Send send) {
  if (pending_.empty()) return;
  std::sort(pending_.begin(), pending_.end());
  send_lo_.resize(pending_.size());
  send_hi_.resize(pending_.size());
  for (size_t k = 0; k < pending_.size(); ++k) {
    const size_t i = size_t(pending_[k]);
    send_lo_[k] = lo_[i];
    send_hi_[k] = hi_[i];
    changed_[i] = 0;
  }
  send(int(pending_.size()), pending_.data(), send_lo_.data(), send_hi_.data());
  pending_.clear();
}

Relaxation::~Relaxation() {
  if (h_) Highs_destroy(h_);
}

int Relaxation::create(const highs::Problem& p, const Parameters& params, const Logger& log,
                       const Deadline& deadline) {
  highs::Outcome loaded;
  h_ = highs::load(p, params, QVX_INFINITY, log, &deadline, loaded);
  if (!h_) return loaded.error;
  quadratic_ = p.quadratic;
  // HiGHS's QP solver prices by the primal simplex's rule. On node QPs the
  // rule it chooses, Devex, takes about twice the iterations of Dantzig's
  // and cycles past the budget on nodes that Dantzig's solves
  // (bench/miqp_nodes.py); a rule the user chose stands.
  if (quadratic_ && params.get_int(kSpxPrimalPricing) < 0)
    accept(Highs_setIntOptionValue(h_, "simplex_primal_edge_weight_strategy", 0),
           "Highs_setIntOptionValue");
  params_ = params;
  log_ = &log;
  deadline_ = &deadline;
  qp_budget_ = highs::qp_iteration_budget(p);
  tol_ = certify::Tolerances(params);
  offset_ = p.offset;
  cost_ = p.cost;
  if (p.quadratic && !p.q_value.empty()) {
    q_start_.assign(p.q_start.begin(), p.q_start.end());
    q_start_.resize(size_t(p.num_col) + 1, int64_t(p.q_value.size()));
    q_index_ = p.q_index;
    q_value_ = p.q_value;
  }
  cols_.assign(p.col_lower, p.col_upper);
  rows_.assign(p.row_lower, p.row_upper);
  // Rows from the column-wise matrix.
  const size_t m = rows_.size();
  row_start_.assign(m + 1, 0);
  for (int i : p.a_index) ++row_start_[size_t(i) + 1];
  for (size_t i = 0; i < m; ++i) row_start_[i + 1] += row_start_[i];
  row_index_.resize(p.a_index.size());
  row_value_.resize(p.a_value.size());
  std::vector<int64_t> fill(row_start_.begin(), row_start_.end() - 1);
  for (int j = 0; j < p.num_col; ++j) {
    const size_t end = j + 1 < p.num_col ? size_t(p.a_start[size_t(j) + 1]) : p.a_index.size();
    for (size_t k = size_t(p.a_start[size_t(j)]); k < end; ++k) {
      const int64_t at = fill[size_t(p.a_index[k])]++;
      row_index_[size_t(at)] = j;
      row_value_[size_t(at)] = p.a_value[k];
    }
  }
  return 0;
}

void Relaxation::add_row(int nnz, const int* ind, const double* val, double lo, double hi) {
  accept(Highs_addRow(h_, lo, hi, nnz, ind, val), "Highs_addRow");
  row_index_.insert(row_index_.end(), ind, ind + nnz);
  row_value_.insert(row_value_.end(), val, val + nnz);
  row_start_.push_back(int64_t(row_index_.size()));
  rows_.append(lo, hi);
}

void Relaxation::flush() {
  cols_.flush([this](int n, const int* set, const double* lo, const double* hi) {
    accept(Highs_changeColsBoundsBySet(h_, n, set, lo, hi), "Highs_changeColsBoundsBySet");
  });
  rows_.flush([this](int n, const int* set, const double* lo, const double* hi) {
    accept(Highs_changeRowsBoundsBySet(h_, n, set, lo, hi), "Highs_changeRowsBoundsBySet");
  });
}

void Relaxation::accept(int status, const char* call) {
  if (status == kHighsStatusError && !refused_) refused_ = call;
}

void Relaxation::forget_basis() { accept(Highs_clearSolver(h_), "Highs_clearSolver"); }

Basis Relaxation::basis() const {
  std::vector<HighsInt> col(cols_.size()), row(rows_.size());
  Basis b;
  if (Highs_getBasis(h_, col.data(), row.data()) != kHighsStatusOk) return b;
  b.col.assign(col.begin(), col.end());
  b.row.assign(row.begin(), row.end());
  return b;
}

void Relaxation::set_basis(const Basis& b) {
  // HiGHS's QP solver keeps its own active set; a simplex basis means
  // nothing to it.
  if (quadratic_ || b.col.size() != cols_.size()) return;
  flush();
  std::vector<int> col(b.col.begin(), b.col.end()), row(b.row.begin(), b.row.end());
  row.resize(rows_.size(), kHighsBasisStatusBasic);
  highs::make_basis_valid(col, cols_.lower().data(), cols_.upper().data());
  highs::make_basis_valid(row, rows_.lower().data(), rows_.upper().data());
  // A basis HiGHS will not take is only a lost warm start.
  if (Highs_setBasis(h_, col.data(), row.data()) != kHighsStatusOk)
    accept(Highs_setLogicalBasis(h_), "Highs_setLogicalBasis");
}

namespace {

using Clock = std::chrono::steady_clock;

// Where a relaxation with infinite column bounds is boxed to tell an
// unbounded objective from a finite optimum: far beyond any vertex of the
// models the library is meant for.
constexpr double kArtificialBound = 1e9;

}  // namespace

Relaxation::Result Relaxation::run(double time_left, int64_t iteration_limit, bool presolve) {
  iterations_ = 0;
  elsewhere_ = false;
  flush();
  Result r = refused_ ? Result::kRefused : attempt(time_left, iteration_limit, presolve);
  if (r == Result::kFailed) r = recover(time_left, iteration_limit);
  const Clock::time_point start = Clock::now();
  r = checked(r, time_left, iteration_limit);
  check_seconds_ += std::chrono::duration<double>(Clock::now() - start).count();
  return refused_ ? Result::kRefused : r;
}

// HiGHS 1.15.1's presolve has called feasible relaxations infeasible (with
// bounds that propagation left a hair wider than a side), and its simplex
// can end "optimal" at a point whose multipliers do not prove it.
Relaxation::Result Relaxation::checked(Result r, double time_left, int64_t iteration_limit) {
  ray_.clear();
  if (r == Result::kFailed && !refused_) {
    flush();  // the true bounds, after recover()'s box
    return solve_elsewhere(time_left, iteration_limit);
  }
  const bool claim =
      r == Result::kOptimal || r == Result::kInfeasible || r == Result::kUnbounded;
  if (!claim || refused_ || proven(r, time_left, iteration_limit)) return r;
  const std::string first_note = check_note_;
  flush();  // the true bounds, after recover()'s box (HiGHS then drops its optimum)
  const Result again = attempt_other_way(time_left, iteration_limit, r == Result::kOptimal);
  switch (again) {
    case Result::kOptimal:
    case Result::kUnbounded:
      if (proven(again, time_left, iteration_limit)) return again;
      break;
    case Result::kInfeasible:
      // Only with a ray: HiGHS has called feasible LPs and QPs infeasible
      // both ways, and a second run of one engine is no second route.
      if (proven(again, time_left, iteration_limit)) return again;
      break;
    case Result::kFailed:
      check_note_ = first_note;
      break;
    default:  // a limit: the caller's to handle
      return again;
  }
  return solve_elsewhere(time_left, iteration_limit);
}

// The relaxation as it stands, handed to the checked solve of continuous
// problems, whose routes go beyond HiGHS's (a feasibility LP, multipliers
// of its own, an interior point method). Rare, so its cost (a copy of the
// problem by columns) does not matter.
highs::Problem Relaxation::as_problem() const {
  const size_t n = cols_.size(), m = rows_.size();
  highs::Problem p;
  p.quadratic = quadratic_;
  p.num_col = int(n);
  p.num_row = int(m);
  p.offset = offset_;
  p.cost = cost_;
  p.col_lower = cols_.lower();
  p.col_upper = cols_.upper();
  p.row_lower = rows_.lower();
  p.row_upper = rows_.upper();
  std::vector<int> count(n + 1, 0);
  for (int j : row_index_) ++count[size_t(j) + 1];
  for (size_t j = 0; j < n; ++j) count[j + 1] += count[j];
  p.a_start.assign(count.begin(), count.end() - 1);
  p.a_index.resize(row_index_.size());
  p.a_value.resize(row_value_.size());
  for (size_t i = 0; i < m; ++i)
    for (int64_t k = row_start_[i]; k < row_start_[i + 1]; ++k) {
      const int at = count[size_t(row_index_[size_t(k)])]++;
      p.a_index[size_t(at)] = int(i);
      p.a_value[size_t(at)] = row_value_[size_t(k)];
    }
  if (quadratic_) {
    p.q_start.assign(q_start_.begin(), q_start_.end() - 1);
    p.q_index = q_index_;
    p.q_value = q_value_;
  }
  return p;
}

Relaxation::Result Relaxation::certified_run(const highs::Problem& p, int64_t iteration_limit,
                                             highs::Outcome& o) {
  Parameters params = params_;
  params.set(kSpxMaxIterations,
             int(std::clamp<int64_t>(iteration_limit - iterations_, 0, INT32_MAX)));
  o = certify::solve(p, params, *deadline_, *log_);
  iterations_ += o.solution.spx_iters + o.solution.ipm_iters;
  if (o.limit == QVX_ERR_ABORT_TIME_LIMIT || o.stopped) return Result::kInterrupted;
  if (o.limit == QVX_ERR_ABORT_ITERATION_LIMIT) return Result::kIterationLimit;
  switch (o.error ? -1 : o.solution.status) {
    case QVX_STATUS_OPTIMAL:
      elsewhere_ = true;
      elsewhere_x_ = o.solution.x;
      elsewhere_reduced_costs_ = o.solution.reduced_cost;
      elsewhere_reduced_costs_.resize(size_t(p.num_col), 0.0);
      elsewhere_value_ = o.solution.objval;
      return Result::kOptimal;
    case QVX_STATUS_INFEASIBLE:
      return Result::kInfeasible;
    case QVX_STATUS_UNBOUNDED:
      return Result::kUnbounded;
    default:
      check_note_ = o.refusal.empty() ? "no route gave a checked answer" : o.refusal;
      return Result::kUnchecked;
  }
}

Relaxation::Result Relaxation::solve_elsewhere(double time_left, int64_t iteration_limit) {
  highs::Outcome o;
  const Result r = certified_run(as_problem(), iteration_limit, o);
  switch (r) {
    case Result::kOptimal:
      return Result::kOptimal;
    case Result::kInfeasible:
      return Result::kInfeasible;
    case Result::kUnbounded: {
      std::vector<double> ray = o.ray;
      ray.resize(cols_.size(), 0.0);
      if (is_ray(ray) || find_ray(time_left, iteration_limit, ray)) {
        ray_ = std::move(ray);
        return Result::kUnbounded;
      }
      check_note_ = "no ray passes its check";
      return Result::kUnchecked;
    }
    default:
      return r;
  }
}

// The primal simplex for an LP; for a QP, HiGHS's QP solver without the
// regularisation it adds (1e-7 |x|^2 / 2), which moves its point and
// multipliers and can keep it from ending at all. That regularisation also
// shifts each reduced cost by 1e-7 x_j, which the check refuses on a column
// with an infinite bound once |x_j| passes about 10: every node of such a
// model is refused. Started from scratch, the QP solver without it then
// cycles past its budget on some nodes, which end in the checked solve;
// started from the refused optimum (its point and active set, which HiGHS
// still holds), it needs an iteration or two.
Relaxation::Result Relaxation::attempt_other_way(double time_left, int64_t iteration_limit,
                                                  bool from_last_optimum) {
  const bool hot = quadratic_ && from_last_optimum;
  if (hot)
    accept(Highs_setBoolOptionValue(h_, "qp_allow_hot_start", 1), "Highs_setBoolOptionValue");
  else
    forget_basis();
  const char* option = quadratic_ ? "qp_regularization_value" : "simplex_strategy";
  const HighsInt primal = 4, dual = 1;
  double regularization = 0;
  if (quadratic_) {
    accept(Highs_getDoubleOptionValue(h_, option, &regularization), "Highs_getDoubleOptionValue");
    accept(Highs_setDoubleOptionValue(h_, option, 0.0), "Highs_setDoubleOptionValue");
  } else {
    accept(Highs_setIntOptionValue(h_, option, primal), "Highs_setIntOptionValue");
  }
  Result r = attempt(time_left, iteration_limit, false);
  // From the regularised optimum of an unbounded QP (some 1e7 out along its
  // ray), the QP solver walks on along the ray and calls a point 1e16 away
  // optimal, where rounding swamps every tolerance of the check. Polishing
  // moves a point a little; an optimum beyond the box that tells unbounded
  // from finite is left to the checked solve.
  if (hot && r == Result::kOptimal && load_solution() &&
      std::any_of(scratch_col_.begin(), scratch_col_.end(),
                  [](double v) { return !(std::fabs(v) <= kArtificialBound); }))
    r = Result::kFailed;
  if (quadratic_)
    accept(Highs_setDoubleOptionValue(h_, option, regularization), "Highs_setDoubleOptionValue");
  else
    accept(Highs_setIntOptionValue(h_, option, dual), "Highs_setIntOptionValue");
  if (hot)
    accept(Highs_setBoolOptionValue(h_, "qp_allow_hot_start", 0), "Highs_setBoolOptionValue");
  return r;
}

bool Relaxation::proven(Result r, double time_left, int64_t iteration_limit) {
  if (r == Result::kUnbounded) {
    std::vector<double> ray;
    if (highs_ray(ray) || find_ray(time_left, iteration_limit, ray)) {
      ray_ = std::move(ray);
      return true;
    }
    check_note_ = "no ray passes its check";
    return false;
  }
  const certify::Problem p = view();
  const size_t m = rows_.size();
  certify::Verdict verdict;
  if (r == Result::kOptimal) {
    if (!load_solution()) {
      check_note_ = "HiGHS gave no solution";
      return false;
    }
    verdict = certify::check_optimal(p, scratch_col_.data(), scratch_row2_.data(), tol_);
  } else {
    std::vector<double> y(m);
    HighsInt has_ray = 0;
    if (Highs_getDualRay(h_, &has_ray, y.data()) == kHighsStatusOk && has_ray)
      verdict = certify::check_farkas(p, y.data(), tol_);
    else
      verdict = certify::Verdict{false, "HiGHS gave no Farkas ray"};
    // A single row that cannot hold over the bounds is a ray of its own.
    if (!verdict && certify::infeasible_row(p, tol_) >= 0) return true;
  }
  if (!verdict) check_note_ = verdict.why;
  return bool(verdict);
}

certify::Problem Relaxation::view() const {
  certify::Problem p;
  p.num_col = int(cols_.size());
  p.num_row = int(rows_.size());
  p.offset = offset_;
  p.cost = cost_.data();
  p.col_lower = cols_.lower().data();
  p.col_upper = cols_.upper().data();
  p.row_lower = rows_.lower().data();
  p.row_upper = rows_.upper().data();
  p.a = certify::Matrix{true, p.num_row, row_start_.data(), row_index_.data(), row_value_.data()};
  if (!q_value_.empty())
    p.q = certify::Matrix{false, p.num_col, q_start_.data(), q_index_.data(), q_value_.data()};
  return p;
}

Relaxation::Result Relaxation::attempt(double time_left, int64_t iteration_limit, bool presolve) {
  if (refused_) return Result::kRefused;
  loaded_ = false;
  const int64_t iterations_left = iteration_limit - iterations_;
  highs::prepare_run(h_, time_left, iterations_left, presolve);
  // HiGHS's QP solver can cycle without end: past a budget that grows with
  // the problem it has failed, which is no limit of the caller's.
  const bool budgeted = quadratic_ && qp_budget_ < iterations_left;
  if (budgeted)
    accept(Highs_setIntOptionValue(h_, "qp_iteration_limit", HighsInt(qp_budget_)),
           "Highs_setIntOptionValue");
  const HighsInt status = Highs_run(h_);
  HighsInt simplex = 0, qp = 0;
  accept(Highs_getIntInfoValue(h_, "simplex_iteration_count", &simplex), "Highs_getIntInfoValue");
  accept(Highs_getIntInfoValue(h_, "qp_iteration_count", &qp), "Highs_getIntInfoValue");
  iterations_ += std::max<HighsInt>(simplex, 0) + std::max<HighsInt>(qp, 0);
  if (status == kHighsStatusError) return Result::kFailed;
  switch (Highs_getModelStatus(h_)) {
    case kHighsModelStatusOptimal:
    case kHighsModelStatusModelEmpty:
      return Result::kOptimal;
    case kHighsModelStatusInfeasible:
      return Result::kInfeasible;
    case kHighsModelStatusUnbounded:
      return Result::kUnbounded;
    case kHighsModelStatusUnboundedOrInfeasible:
      if (!presolve) return Result::kUnbounded;
      // Presolve may stop at "one or the other"; the simplex decides.
      return attempt(time_left, iteration_limit, false);
    case kHighsModelStatusTimeLimit:
      return Result::kTimeLimit;
    case kHighsModelStatusIterationLimit:
      return budgeted ? Result::kFailed : Result::kIterationLimit;
    case kHighsModelStatusInterrupt:
      return Result::kInterrupted;
    default:
      return Result::kFailed;
  }
}

// HiGHS's simplex can end "unknown" on a relaxation that another route
// settles (1.15.1 does on some unbounded ones). As HiGHS's own MIP does:
// once more from scratch with presolve, then another way (see
// attempt_other_way()); then a copy without the linear objective tells
// infeasible from feasible, and a copy with every infinite column bound at
// +-kArtificialBound tells a finite optimum (no column on an artificial
// bound: it is the relaxation's own) from an unbounded objective.
Relaxation::Result Relaxation::recover(double time_left, int64_t iteration_limit) {
  const Clock::time_point start = Clock::now();
  auto left = [&] {
    return time_left >= QVX_INFINITY
               ? time_left
               : time_left - std::chrono::duration<double>(Clock::now() - start).count();
  };
  auto settled = [](Result r) { return r != Result::kFailed; };
  forget_basis();
  Result r = attempt(left(), iteration_limit, true);
  if (settled(r)) return r;
  r = attempt_other_way(left(), iteration_limit);
  if (settled(r)) return r;
  // A convex quadratic objective without its linear part is bounded below.
  const HighsInt n = HighsInt(cols_.size());
  const std::vector<double> zero(cols_.size(), 0.0);
  accept(Highs_changeColsCostByRange(h_, 0, n - 1, zero.data()), "Highs_changeColsCostByRange");
  forget_basis();
  r = attempt(left(), iteration_limit, false);
  accept(Highs_changeColsCostByRange(h_, 0, n - 1, cost_.data()), "Highs_changeColsCostByRange");
  if (r != Result::kOptimal) return r == Result::kUnbounded ? Result::kFailed : r;

  std::vector<int> boxed;
  std::vector<double> lo, hi;
  for (int j = 0; j < n; ++j) {
    const double l = cols_.lower()[size_t(j)], u = cols_.upper()[size_t(j)];
    if (std::isfinite(l) && std::isfinite(u)) continue;
    boxed.push_back(j);
    lo.push_back(std::isfinite(l) ? l : std::min(-kArtificialBound, u));
    hi.push_back(std::isfinite(u) ? u : std::max(kArtificialBound, l));
  }
  if (boxed.empty()) return Result::kFailed;  // bounded: nothing more to learn
  accept(
      Highs_changeColsBoundsBySet(h_, HighsInt(boxed.size()), boxed.data(), lo.data(), hi.data()),
      "Highs_changeColsBoundsBySet");
  for (int j : boxed) cols_.resend(j);  // the true bounds return at the next flush
  forget_basis();
  r = attempt(left(), iteration_limit, false);
  if (r != Result::kOptimal) return r == Result::kInfeasible ? Result::kFailed : r;
  std::vector<double> x(cols_.size());
  solution(x, nullptr);
  for (size_t k = 0; k < boxed.size(); ++k) {
    const double v = x[size_t(boxed[k])];
    const double margin = 1e-6 * kArtificialBound;
    if ((lo[k] == -kArtificialBound && v <= lo[k] + margin) ||
        (hi[k] == kArtificialBound && v >= hi[k] - margin))
      return Result::kUnbounded;
  }
  return Result::kOptimal;
}

Relaxation::Result Relaxation::run_without_objective(double time_left, int64_t iteration_limit) {
  iterations_ = 0;
  elsewhere_ = false;
  flush();
  const HighsInt n = HighsInt(cols_.size());
  const std::vector<double> zero(cols_.size(), 0.0);
  accept(Highs_changeColsCostByRange(h_, 0, n - 1, zero.data()), "Highs_changeColsCostByRange");
  Result r = attempt(time_left, iteration_limit, false);
  if (r == Result::kFailed) {
    forget_basis();
    r = attempt(time_left, iteration_limit, false);
  }
  accept(Highs_changeColsCostByRange(h_, 0, n - 1, cost_.data()), "Highs_changeColsCostByRange");
  if (refused_) return Result::kRefused;
  // HiGHS's point can miss a bound by more than the check allows where a
  // row mixes magnitudes (1e-6 c - 300000 a = -300000.000001 left a binary
  // at 1.0000076): such a point goes the way of no point.
  if (r == Result::kOptimal) {
    std::vector<double> x(cols_.size());
    solution(x, nullptr);
    if (!certify::check_feasible(view(), x.data(), tol_, false)) r = Result::kFailed;
  }
  switch (r) {
    case Result::kOptimal:
    case Result::kTimeLimit:
    case Result::kIterationLimit:
    case Result::kInterrupted:
      return r;
    default:
      break;
  }
  // Without a linear part the objective is bounded, so "unbounded" is
  // HiGHS failing (1.15.1's QP solver says it with a free column outside
  // the Hessian), and its "infeasible" is a claim without proof. A point
  // is all that is sought: the feasibility LP, by the checked solve.
  highs::Problem p = as_problem();
  p.quadratic = false;
  std::fill(p.cost.begin(), p.cost.end(), 0.0);
  p.q_start.clear();
  p.q_index.clear();
  p.q_value.clear();
  highs::Outcome o;
  r = certified_run(p, iteration_limit, o);
  return r == Result::kUnbounded ? Result::kUnchecked : r;
}

bool Relaxation::highs_ray(std::vector<double>& ray) {
  ray.assign(cols_.size(), 0.0);
  HighsInt has_ray = 0;
  return Highs_getPrimalRay(h_, &has_ray, ray.data()) == kHighsStatusOk && has_ray && is_ray(ray);
}

bool Relaxation::find_ray(double time_left, int64_t iteration_limit, std::vector<double>& ray) {
  const size_t n = cols_.size(), m = rows_.size();
  ray.assign(n, 0.0);
  // The recession cone within the box [-1, 1] on the columns' open sides:
  // minimising the objective over it finds a direction where it falls.
  std::vector<double> col_lo(n), col_hi(n), row_lo(m), row_hi(m);
  for (size_t j = 0; j < n; ++j) {
    col_lo[j] = std::isfinite(cols_.lower()[j]) ? 0.0 : -1.0;
    col_hi[j] = std::isfinite(cols_.upper()[j]) ? 0.0 : 1.0;
  }
  for (size_t i = 0; i < m; ++i) {
    row_lo[i] = std::isfinite(rows_.lower()[i]) ? 0.0 : -HUGE_VAL;
    row_hi[i] = std::isfinite(rows_.upper()[i]) ? 0.0 : HUGE_VAL;
  }
  flush();
  accept(Highs_changeColsBoundsByRange(h_, 0, HighsInt(n) - 1, col_lo.data(), col_hi.data()),
         "Highs_changeColsBoundsByRange");
  if (m > 0)
    accept(Highs_changeRowsBoundsByRange(h_, 0, HighsInt(m) - 1, row_lo.data(), row_hi.data()),
           "Highs_changeRowsBoundsByRange");
  forget_basis();
  const Result r = attempt(time_left, iteration_limit, false);
  if (r == Result::kOptimal) solution(ray, nullptr);
  // The true bounds return at the next flush.
  for (size_t j = 0; j < n; ++j) cols_.resend(int(j));
  for (size_t i = 0; i < m; ++i) rows_.resend(int(i));
  forget_basis();
  return r == Result::kOptimal && !refused_ && is_ray(ray);
}

bool Relaxation::is_ray(std::vector<double>& ray) const {
  double largest = 0, slope = 0;
  for (size_t j = 0; j < ray.size(); ++j) {
    largest = std::max(largest, std::fabs(ray[j]));
    slope += cost_[j] * ray[j];
  }
  if (!(largest > 0) || !std::isfinite(largest) || !std::isfinite(slope)) return false;
  const double scale = slope > 0 ? -1 / largest : 1 / largest;
  for (double& v : ray) v = std::fabs(v) <= 1e-9 * largest ? 0.0 : v * scale;
  return bool(certify::check_ray(view(), ray.data(), tol_));
}

double Relaxation::objective() const {
  return elsewhere_ ? elsewhere_value_ : Highs_getObjectiveValue(h_);
}

bool Relaxation::load_solution() {
  scratch_col_.resize(cols_.size());
  scratch_row_.resize(rows_.size());
  scratch_row2_.resize(rows_.size());
  scratch_dual_.resize(cols_.size());
  loaded_ = Highs_getSolution(h_, scratch_col_.data(), scratch_dual_.data(), scratch_row_.data(),
                              scratch_row2_.data()) == kHighsStatusOk;
  return loaded_;
}

void Relaxation::solution(std::vector<double>& x, std::vector<double>* reduced_costs) {
  const size_t n = x.size();
  if (elsewhere_) {
    std::copy(elsewhere_x_.begin(), elsewhere_x_.begin() + long(n), x.begin());
    if (reduced_costs)
      std::copy(elsewhere_reduced_costs_.begin(), elsewhere_reduced_costs_.begin() + long(n),
                reduced_costs->begin());
    return;
  }
  if (!loaded_ && !load_solution()) accept(kHighsStatusError, "Highs_getSolution");
  std::copy(scratch_col_.begin(), scratch_col_.begin() + long(n), x.begin());
  if (reduced_costs)
    std::copy(scratch_dual_.begin(), scratch_dual_.begin() + long(n), reduced_costs->begin());
}

}  // namespace qvx::bnb

namespace qvx::bnb {

bool Relaxation::prepare_penalties() {
  if (elsewhere_) return false;  // HiGHS holds no basis of this answer
  const size_t n = cols_.size(), m = rows_.size();
  std::vector<HighsInt> basic(m);
  if (m == 0 || Highs_getBasicVariables(h_, basic.data()) != kHighsStatusOk) return false;
  basic_position_.assign(n, -1);
  for (size_t p = 0; p < m; ++p)
    if (basic[p] >= 0) basic_position_[size_t(basic[p])] = int(p);
  col_status_.resize(n);
  row_status_.resize(m);
  if (Highs_getBasis(h_, col_status_.data(), row_status_.data()) != kHighsStatusOk) return false;
  col_dual_.resize(n);
  row_dual_.resize(m);
  scratch_col_.resize(n);
  scratch_row_.resize(m);
  if (Highs_getSolution(h_, scratch_col_.data(), col_dual_.data(), scratch_row_.data(),
                        row_dual_.data()) != kHighsStatusOk)
    return false;
  // With every reduced cost zero (a pure feasibility problem) each
  // penalty is zero: callers then skip the tableau work.
  auto zero = [](double d) { return std::fabs(d) < 1e-12; };
  all_duals_zero_ = std::all_of(col_dual_.begin(), col_dual_.end(), zero) &&
                    std::all_of(row_dual_.begin(), row_dual_.end(), zero);
  tableau_row_.assign(n, 0.0);
  inverse_row_.resize(m);
  inverse_index_.resize(m);
  return true;
}

bool Relaxation::penalties(int j, double value, double& down, double& up) {
  const int p = basic_position_[size_t(j)];
  if (p < 0) return false;
  const double f = value - std::floor(value);
  if (all_duals_zero_) {
    down = up = 0;
    return true;
  }
  HighsInt count = 0;
  if (Highs_getBasisInverseRow(h_, p, inverse_row_.data(), &count, inverse_index_.data()) !=
      kHighsStatusOk)
    return false;
  // Row p of B^-1 A, priced by rows over the support of row p of B^-1.
  touched_.clear();
  for (HighsInt t = 0; t < count; ++t) {
    const size_t i = size_t(inverse_index_[size_t(t)]);
    const double beta = inverse_row_[i];
    for (int64_t k = row_start_[i]; k < row_start_[i + 1]; ++k) {
      const size_t c = size_t(row_index_[size_t(k)]);
      if (tableau_row_[c] == 0.0) touched_.push_back(int(c));
      tableau_row_[c] += beta * row_value_[size_t(k)];
      if (tableau_row_[c] == 0.0) tableau_row_[c] = 1e-300;  // stays listed once
    }
  }
  // HiGHS's basis matrix is over [A I] with row variables s = -Ax, so the
  // tableau row reads x_j = -sum a_k x_k + sum b_i r_i over the nonbasic
  // columns k and row activities r_i: gamma_k = -a_k, gamma_i = b_i.
  double down_ratio = HUGE_VAL, up_ratio = HUGE_VAL;
  auto consider = [&](double gamma, double dual, HighsInt status, double lo, double hi) {
    if (std::fabs(gamma) < 1e-9 || status == kHighsBasisStatusBasic || lo == hi) return;
    const bool can_rise = status != kHighsBasisStatusUpper;  // at lower, or free
    const bool can_fall = status != kHighsBasisStatusLower;
    const double ratio = std::fabs(dual / gamma);
    // Down: x_j falls, so gamma * (move of the entering variable) < 0.
    if ((gamma < 0 && can_rise) || (gamma > 0 && can_fall)) down_ratio = std::min(down_ratio, ratio);
    if ((gamma > 0 && can_rise) || (gamma < 0 && can_fall)) up_ratio = std::min(up_ratio, ratio);
  };
  for (int k : touched_) {
    const double alpha = tableau_row_[size_t(k)];
    tableau_row_[size_t(k)] = 0.0;
    if (k == j) continue;
    consider(-alpha, col_dual_[size_t(k)], col_status_[size_t(k)], cols_.lower()[size_t(k)],
             cols_.upper()[size_t(k)]);
  }
  for (HighsInt t = 0; t < count; ++t) {
    const size_t i = size_t(inverse_index_[size_t(t)]);
    consider(inverse_row_[i], row_dual_[i], row_status_[i], rows_.lower()[i], rows_.upper()[i]);
  }
  down = down_ratio == HUGE_VAL ? HUGE_VAL : f * down_ratio;
  up = up_ratio == HUGE_VAL ? HUGE_VAL : (1 - f) * up_ratio;
  return true;
}

}  // namespace qvx::bnb
