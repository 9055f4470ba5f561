#include "engines/certify/certified_solve.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/deadline.hpp"
#include "core/tables.hpp"
#include "engines/certify/checks.hpp"
#include "engines/ipopt/ipopt_engine.hpp"
#include "zoduridado.h"

namespace qvx::certify {

namespace {

using Clock = std::chrono::steady_clock;

bool numeric_failure(int error) {
  return error == QVX_ERR_SIMPLEX_NUMERIC || error == QVX_ERR_INTERIOR_NUMERIC;
}

// A status that a limit or a stop request gave: nothing is claimed but the
// point, if any. (An undecided end without either is HiGHS failing.)
bool limited(const highs::Outcome& o) { return o.stopped || o.limit != 0; }

// The same problem without its objective and, with `relax`, without
// integrality: a point of it is a point of the problem.
highs::Problem feasibility_problem(const highs::Problem& p, bool relax) {
  highs::Problem f = p;
  f.offset = 0;
  std::fill(f.cost.begin(), f.cost.end(), 0.0);
  f.quadratic = false;
  f.q_start.clear();
  f.q_index.clear();
  f.q_value.clear();
  if (relax) {
    f.integer = false;
    f.integrality.clear();
  }
  f.warm = WarmBasis{};
  f.start_index.clear();
  f.start_value.clear();
  return f;
}

// The LP whose solutions are the problem's rays: a direction d in [-1, 1]
// that keeps every finite bound and side (d_j >= 0 where x_j has a lower
// bound, (Ad)_i <= 0 where row i has an upper side, ...) and Qd = 0,
// minimising c'd. The problem is unbounded, once feasible, exactly when
// this LP's optimum is negative.
highs::Problem ray_problem(const highs::Problem& p) {
  highs::Problem r;
  r.num_col = p.num_col;
  r.cost = p.cost;
  r.col_lower.resize(size_t(p.num_col));
  r.col_upper.resize(size_t(p.num_col));
  for (int j = 0; j < p.num_col; ++j) {
    r.col_lower[size_t(j)] = std::isfinite(p.col_lower[size_t(j)]) ? 0.0 : -1.0;
    r.col_upper[size_t(j)] = std::isfinite(p.col_upper[size_t(j)]) ? 0.0 : 1.0;
  }
  // Entries by column: A's, then each column's Q entries as rows Qd = 0
  // below A's (row m + i holds (Qd)_i).
  std::vector<std::vector<std::pair<int, double>>> extra(size_t(p.num_col));
  int q_rows = 0;
  if (p.quadratic && !p.q_value.empty()) {
    q_rows = p.num_col;
    for (int j = 0; j < p.num_col; ++j) {
      const size_t end = j + 1 < p.num_col ? size_t(p.q_start[size_t(j) + 1]) : p.q_value.size();
      for (size_t k = size_t(p.q_start[size_t(j)]); k < end; ++k) {
        const int i = p.q_index[k];
        const double v = p.q_value[k];
        extra[size_t(j)].push_back({p.num_row + i, v});  // (Qd)_i gains Q_ij d_j
        if (i != j) extra[size_t(i)].push_back({p.num_row + j, v});
      }
    }
  }
  r.num_row = p.num_row + q_rows;
  r.row_lower.resize(size_t(r.num_row), 0.0);
  r.row_upper.resize(size_t(r.num_row), 0.0);
  for (int i = 0; i < p.num_row; ++i) {
    r.row_lower[size_t(i)] = std::isfinite(p.row_lower[size_t(i)]) ? 0.0 : -INFINITY;
    r.row_upper[size_t(i)] = std::isfinite(p.row_upper[size_t(i)]) ? 0.0 : INFINITY;
  }
  for (int j = 0; j < p.num_col; ++j) {
    r.a_start.push_back(int(r.a_index.size()));
    const size_t end = j + 1 < p.num_col ? size_t(p.a_start[size_t(j) + 1]) : p.a_value.size();
    for (size_t k = size_t(p.a_start[size_t(j)]); k < end; ++k) {
      r.a_index.push_back(p.a_index[k]);
      r.a_value.push_back(p.a_value[k]);
    }
    std::sort(extra[size_t(j)].begin(), extra[size_t(j)].end());
    for (size_t k = 0; k < extra[size_t(j)].size(); ++k) {
      const auto& [row, value] = extra[size_t(j)][k];
      // Entries of one row summed (a diagonal entry arrives once).
      if (k > 0 && extra[size_t(j)][k - 1].first == row) {
        r.a_value.back() += value;
        continue;
      }
      r.a_index.push_back(row);
      r.a_value.push_back(value);
    }
  }
  return r;
}

// The rows' least total violation: minimise the sum of the slacks s over
// row_lower <= Ax + s_lower - s_upper <= row_upper, x within its bounds,
// s >= 0 (a slack for each finite side). It always has an optimum, which is
// positive exactly when the model is infeasible; its row multipliers are
// then a Farkas ray, whose gap is that optimum (LP duality), of our own
// making where HiGHS gives none or one that fails the check.
highs::Problem violation_problem(const highs::Problem& p) {
  highs::Problem v = feasibility_problem(p, true);
  for (int i = 0; i < p.num_row; ++i)
    for (const double sign : {1.0, -1.0}) {
      if (!std::isfinite(sign > 0 ? p.row_lower[size_t(i)] : p.row_upper[size_t(i)])) continue;
      v.a_start.push_back(int(v.a_index.size()));
      v.a_index.push_back(i);
      v.a_value.push_back(sign);
      v.cost.push_back(1);
      v.col_lower.push_back(0);
      v.col_upper.push_back(INFINITY);
      ++v.num_col;
    }
  return v;
}

// The columns that cannot matter: no cost, no entry in a row, no quadratic
// term. HiGHS 1.15.1's QP solver can call a bounded QP unbounded along such
// a column; fixing each at the value of its domain nearest zero changes
// nothing else.
bool fix_idle_columns(highs::Problem& p) {
  std::vector<char> used(size_t(p.num_col), 0);
  for (int j = 0; j < p.num_col; ++j) {
    const size_t end = j + 1 < p.num_col ? size_t(p.a_start[size_t(j) + 1]) : p.a_value.size();
    used[size_t(j)] = p.cost[size_t(j)] != 0 || end > size_t(p.a_start[size_t(j)]);
  }
  if (p.quadratic)
    for (int j = 0; j < p.num_col; ++j) {
      const size_t end = j + 1 < p.num_col ? size_t(p.q_start[size_t(j) + 1]) : p.q_value.size();
      for (size_t k = size_t(p.q_start[size_t(j)]); k < end; ++k)
        used[size_t(j)] = used[size_t(p.q_index[k])] = 1;
    }
  bool fixed = false;
  for (int j = 0; j < p.num_col; ++j) {
    if (used[size_t(j)]) continue;
    double& lo = p.col_lower[size_t(j)];
    double& hi = p.col_upper[size_t(j)];
    if (lo == hi || lo > hi) continue;
    const double value = std::clamp(0.0, lo, hi);
    lo = hi = value;
    fixed = true;
  }
  return fixed;
}

// The node budgets of the MIP solves that confirm or replace an answer, so
// that none runs on unbounded: without presolve, HiGHS can search an integer
// lattice without end (4y - z = 0, 8x + z = -19), and each node of such a
// walk costs time and memory that grow with its depth (HiGHS 1.15.1 on
// 16y - 12z = -15 without presolve: 20000 nodes in 1.4 s and 150 MB,
// 100000 in 11 s and 530 MB, about 5 kB a node). A feasibility solve gets
// kConfirmationNodes; the second search ten times the first's nodes, within
// [kConfirmationNodes, kSecondSearchNodes].
constexpr int kConfirmationNodes = 20000;
constexpr int kSecondSearchNodes = 100000;

// Interior point methods need tens of iterations, not thousands.
constexpr int kIpoptIterations = 1000;

Parameters without_presolve(const Parameters& params) {
  Parameters out = params;
  out.set(kPresolve, 0);
  return out;
}

class Referee {
 public:
  Referee(const highs::Problem& p, const Parameters& params, const Deadline& deadline,
          const Logger& log, const OwnSearch& own_search = {})
      : p_(p),
        view_(p),
        params_(params),
        deadline_(deadline),
        log_(log),
        tol_(params),
        own_search_(own_search) {}

  // The routes below, then DualObjVal from the multipliers they end with.
  highs::Outcome solve_continuous();
  highs::Outcome solve_mip();
  // Seconds of the engine's first run: the rest of a solve is the checks'.
  double first_seconds() const { return first_seconds_; }

 private:
  enum class Proof { kNone, kOptimal, kInfeasible, kUnbounded };

  highs::Outcome run(const highs::Problem& p, const Parameters& params) const {
    return highs::solve(p, params, deadline_, log_);
  }
  const Problem& view() const { return view_.problem(); }
  double min_objective(const std::vector<double>& x) const { return objective(view(), x.data()); }
  bool feasible(const std::vector<double>& x, bool integrality) const {
    return x.size() == size_t(p_.num_col) && check_feasible(view(), x.data(), tol_, integrality);
  }
  highs::Outcome seek_continuous();
  Proof prove_continuous(const highs::Outcome& o, std::string& why) const;
  // DualObjVal of a continuous outcome: the bound its multipliers prove, or
  // none when they prove nothing (a limit or a failed route can leave
  // multipliers that are not dual feasible). A QP's reduced costs become
  // the checked ones, c + Qx - A'y: HiGHS's QP solver reports its own,
  // which can miss those by 1e-5.
  void set_dual_bound(highs::Outcome& o) const;
  void note(const std::string& what) const { log_.line("Check: " + what); }

  // Outcomes made here, in the model's sense.
  highs::Outcome with_point(int status, const std::vector<double>& x) const;
  // Row multipliers y (HiGHS's signs, in the minimisation) and the reduced
  // costs they leave at x, in the model's sense.
  void set_multipliers(Solution& s, const std::vector<double>& x,
                       const std::vector<double>& y) const;
  highs::Outcome from_ipopt(const ipopt::Result& r) const;
  highs::Outcome honest(const highs::Outcome& first, const std::vector<double>& point) const;

  // Certifies the optimum of a QP at x with multipliers of its own when
  // the engine's fail: those of the LP that minimises the objective's
  // gradient at x over the rows and bounds. At an optimum that LP's
  // optimum is x's own value (its complementarity gap is the Frank-Wolfe
  // gap, which bounds f(x) - f* for a convex objective). HiGHS's QP solver
  // regularises its problem, so its multipliers miss by about 1e-7 |x|
  // while its point is right.
  bool repair_multipliers(highs::Outcome& o) const;
  std::vector<double> find_ray() const;
  // A checked point of the continuous problem; empty when none was found,
  // with `infeasible` set when a Farkas ray proved there is none: a single
  // row's, HiGHS's for the problem without objective, or the multipliers of
  // the rows' least violation. A verdict without a checked ray proves
  // nothing: another run of the same engine is no second route.
  std::vector<double> find_point(bool& infeasible) const;

  // MIP checks: the outcome stands as it is (true), or was refuted (false,
  // with `why`). `final` is the last route, solved without the cutoff: a
  // point of it that does not beat the cutoff means nothing does.
  bool check_mip(highs::Outcome& o, bool final, std::string& why);
  bool beats_cutoff(double value) const;
  // Whether the MIP's infeasibility is proven by a Farkas ray of its
  // relaxation. HiGHS's MIP verdict is no proof, however often it is
  // repeated: it has called feasible MIPs with wide coefficient ranges
  // infeasible with and without presolve. Only our own search proves more.
  bool relaxation_infeasible(std::string& why) const;
  // Looks for an integral point in the feasibility MIP (no objective),
  // without presolve and then with it (its presolve reduces a problem
  // without costs, unlike the first solve's); a point goes to mip_point_.
  // Its "infeasible" proves nothing. Once a solve: it would find the same
  // again.
  void find_mip_point();
  // The last route: our own branch-and-bound, started from the best checked
  // point, whose OPTIMAL, INFEASIBLE and UNBOUNDED carry its own proofs.
  // Without it, or when it settles nothing, the honest status.
  highs::Outcome search_own(const highs::Outcome& first);
  // The nodes of a search that replaces the first one's answer: ten times
  // its nodes within [kConfirmationNodes, kSecondSearchNodes], MIP/MaxNodes
  // if smaller.
  int64_t second_budget(const highs::Outcome& first) const;
  void drop_point(highs::Outcome& o, int status, const std::string& reason) const;

  highs::Outcome first_run() {
    const Clock::time_point start = Clock::now();
    highs::Outcome o = run(p_, params_);
    first_seconds_ = seconds_since(start);
    return o;
  }

  const highs::Problem& p_;
  double first_seconds_ = 0;
  HighsView view_;
  const Parameters& params_;
  const Deadline& deadline_;
  const Logger& log_;
  const Tolerances tol_;
  const OwnSearch& own_search_;
  std::vector<double> mip_point_;  // the best checked MIP point of any route
  bool mip_point_sought_ = false;
};

Referee::Proof Referee::prove_continuous(const highs::Outcome& o, std::string& why) const {
  const Solution& s = o.solution;
  if (o.error) {
    why = o.refusal.empty() ? QVXexplainerror(o.error) : o.refusal;
    return Proof::kNone;
  }
  switch (s.status) {
    case QVX_STATUS_OPTIMAL: {
      if (!s.has_solution || !s.has_duals) {
        why = "no multipliers to check the optimum with";
        return Proof::kNone;
      }
      std::vector<double> y(s.dual.size());
      for (size_t i = 0; i < y.size(); ++i) y[i] = p_.sense * s.dual[i];
      Verdict v = check_optimal(view(), s.x.data(), y.data(), tol_);
      why = v.why;
      return v ? Proof::kOptimal : Proof::kNone;
    }
    case QVX_STATUS_INFEASIBLE: {
      if (o.ray.size() != size_t(p_.num_row)) {
        why = "no Farkas ray";
        return Proof::kNone;
      }
      Verdict v = check_farkas(view(), o.ray.data(), tol_);
      why = v.why;
      return v ? Proof::kInfeasible : Proof::kNone;
    }
    case QVX_STATUS_UNBOUNDED: {
      if (o.ray.size() != size_t(p_.num_col)) {
        why = "no ray";
        return Proof::kNone;
      }
      Verdict v = check_ray(view(), o.ray.data(), tol_);
      if (v && !(s.has_solution && feasible(s.x, false))) v = Verdict{false, "no feasible point"};
      why = v.why;
      return v ? Proof::kUnbounded : Proof::kNone;
    }
    default:
      why = std::string("an undecided status ") + status_name(s.status);
      return Proof::kNone;
  }
}

highs::Outcome Referee::with_point(int status, const std::vector<double>& x) const {
  highs::Outcome o;
  Solution& s = o.solution;
  s.status = status;
  s.is_mip = p_.integer;
  s.has_solution = true;
  s.x = x;
  s.activity = activities(view(), x.data());
  s.objval = p_.sense * min_objective(x);
  s.dualobj = s.objval;
  if (p_.integer) {
    s.has_bound = status == QVX_STATUS_OPTIMAL;
    s.gap_abs = s.gap_rel = status == QVX_STATUS_OPTIMAL ? 0.0 : INFINITY;
  }
  return o;
}

void Referee::set_multipliers(Solution& s, const std::vector<double>& x,
                              const std::vector<double>& y) const {
  s.has_duals = true;
  s.dual.resize(y.size());
  for (size_t i = 0; i < y.size(); ++i) s.dual[i] = p_.sense * y[i];
  const std::vector<double> d = reduced_costs(view(), x.data(), y.data());
  s.reduced_cost.resize(d.size());
  for (size_t j = 0; j < d.size(); ++j) s.reduced_cost[j] = p_.sense * d[j];
}

highs::Outcome Referee::from_ipopt(const ipopt::Result& r) const {
  highs::Outcome o;
  Solution& s = o.solution;
  s.ipm_iters = r.iterations;
  switch (r.status) {
    case ipopt::Status::kOptimal: {
      o = with_point(QVX_STATUS_OPTIMAL, r.x);
      o.solution.ipm_iters = r.iterations;
      set_multipliers(o.solution, r.x, r.row_dual);
      return o;
    }
    case ipopt::Status::kInfeasible: s.status = QVX_STATUS_INFEASIBLE; break;
    case ipopt::Status::kLimit: s.status = QVX_STATUS_UNKNOWN; break;
    case ipopt::Status::kFailed: o.error = QVX_ERR_INTERIOR_NUMERIC; break;
  }
  return o;
}

bool Referee::repair_multipliers(highs::Outcome& o) const {
  Solution& s = o.solution;
  if (!p_.quadratic || o.error || s.status != QVX_STATUS_OPTIMAL || !feasible(s.x, false))
    return false;
  highs::Problem lp = feasibility_problem(p_, true);
  const std::vector<double> zero(size_t(p_.num_row), 0.0);
  lp.cost = reduced_costs(view(), s.x.data(), zero.data());  // the gradient c + Qx
  highs::Outcome linear = run(lp, params_);
  if (linear.error || linear.solution.status != QVX_STATUS_OPTIMAL || !linear.solution.has_duals)
    return false;
  std::vector<double> y(linear.solution.dual.size());
  for (size_t i = 0; i < y.size(); ++i) y[i] = p_.sense * linear.solution.dual[i];
  if (!check_optimal(view(), s.x.data(), y.data(), tol_)) return false;
  set_multipliers(s, s.x, y);
  return true;
}

std::vector<double> Referee::find_ray() const {
  const highs::Problem r = ray_problem(p_);
  highs::Outcome o = run(r, without_presolve(params_));
  if (o.error || o.solution.status != QVX_STATUS_OPTIMAL || !o.solution.has_solution) return {};
  if (!check_ray(view(), o.solution.x.data(), tol_)) return {};
  return o.solution.x;
}

std::vector<double> Referee::find_point(bool& infeasible) const {
  infeasible = false;
  if (infeasible_row(view(), tol_) >= 0) {
    infeasible = true;
    return {};
  }
  const highs::Problem f = feasibility_problem(p_, true);
  highs::Outcome o = run(f, without_presolve(params_));
  if (!o.error) {
    if (o.solution.has_solution && feasible(o.solution.x, false)) return o.solution.x;
    if (o.solution.status == QVX_STATUS_INFEASIBLE && o.ray.size() == size_t(p_.num_row) &&
        check_farkas(view(), o.ray.data(), tol_)) {
      infeasible = true;
      return {};
    }
  }
  if (deadline_.reached()) return {};
  o = run(violation_problem(p_), without_presolve(params_));
  const Solution& s = o.solution;
  if (o.error || !s.has_solution || s.x.size() < size_t(p_.num_col)) return {};
  std::vector<double> x(s.x.begin(), s.x.begin() + p_.num_col);
  if (feasible(x, false)) return x;
  if (s.status == QVX_STATUS_OPTIMAL && s.has_duals && s.dual.size() == size_t(p_.num_row) &&
      check_farkas(view(), s.dual.data(), tol_)) {
    note("the multipliers of the rows' least violation are a Farkas ray");
    infeasible = true;
  }
  return {};
}

highs::Outcome Referee::honest(const highs::Outcome& first,
                               const std::vector<double>& point) const {
  highs::Outcome o;
  if (!point.empty()) {
    o = with_point(QVX_STATUS_SUB_OPTIMAL, point);
    o.stop_reason = "optimality not confirmed";
  } else if (numeric_failure(first.error)) {
    o.error = first.error;
    o.refusal = first.refusal;
    note("no route gave an answer that passes the checks");
    return o;
  } else {
    o.solution.status = QVX_STATUS_UNKNOWN;
    o.solution.is_mip = p_.integer;
    o.stop_reason = "no answer passed the checks";
  }
  o.algorithm = first.algorithm;
  if (deadline_.reached()) {
    o.stopped = deadline_.stop_requested();
    o.limit = o.stopped ? 0 : QVX_ERR_ABORT_TIME_LIMIT;
    o.stop_reason = o.stopped ? "interrupted" : "time limit reached";
  }
  note(std::string("no route confirmed an answer: reporting ") +
       status_name(o.solution.status));
  return o;
}

void Referee::set_dual_bound(highs::Outcome& o) const {
  Solution& s = o.solution;
  s.has_bound = false;
  if (o.error || s.status == QVX_STATUS_UNBOUNDED || !s.has_solution || !s.has_duals ||
      s.dual.size() != size_t(p_.num_row) || s.x.size() != size_t(p_.num_col))
    return;
  std::vector<double> y(s.dual.size());
  for (size_t i = 0; i < y.size(); ++i) y[i] = p_.sense * s.dual[i];
  double bound = 0;
  if (Verdict v = dual_bound(view(), s.x.data(), y.data(), tol_, bound); !v) {
    note("the multipliers bound nothing, so DualObjVal is not given: " + v.why);
    return;
  }
  s.has_bound = true;
  s.dualobj = p_.sense * bound;
  if (p_.quadratic) {
    const std::vector<double> d = reduced_costs(view(), s.x.data(), y.data());
    s.reduced_cost.resize(d.size());
    for (size_t j = 0; j < d.size(); ++j) s.reduced_cost[j] = p_.sense * d[j];
  }
}

highs::Outcome Referee::solve_continuous() {
  highs::Outcome o = seek_continuous();
  set_dual_bound(o);
  return o;
}

highs::Outcome Referee::seek_continuous() {
  highs::Outcome first = first_run();
  if (first.error && !numeric_failure(first.error)) return first;  // refused, no memory
  if (!first.error && limited(first)) {
    // Only the point is claimed: it must be one.
    if (first.solution.has_solution && !feasible(first.solution.x, false)) {
      note("the point HiGHS stopped at breaks the model; it is dropped");
      first.solution.has_solution = first.solution.has_duals = first.solution.has_basis = false;
      first.solution.status = QVX_STATUS_UNKNOWN;
    }
    return first;
  }
  std::string why;
  Proof proof = prove_continuous(first, why);
  if (proof != Proof::kNone) {
    first.solution.has_primal_ray = proof == Proof::kUnbounded;
    first.solution.has_dual_ray = proof == Proof::kInfeasible;
    return first;
  }
  note(std::string("HiGHS's ") +
       (first.error ? "failure" : status_name(first.solution.status)) + " is not confirmed: " +
       why);

  std::vector<double> point;
  if (!first.error && first.solution.has_solution && feasible(first.solution.x, false))
    point = first.solution.x;
  std::vector<double> ray;
  if (!first.error && first.solution.status == QVX_STATUS_UNBOUNDED &&
      first.ray.size() == size_t(p_.num_col) && check_ray(view(), first.ray.data(), tol_))
    ray = first.ray;

  if (repair_multipliers(first)) {
    note("the multipliers of the LP over the gradient at HiGHS's point confirm its optimum");
    return first;
  }
  // A point, or a Farkas ray that proves there is none.
  if (point.empty() && !deadline_.reached()) {
    bool infeasible = false;
    point = find_point(infeasible);
    if (infeasible) {
      note("a Farkas ray proves the model infeasible");
      highs::Outcome o;
      o.algorithm = first.algorithm;
      o.solution.status = QVX_STATUS_INFEASIBLE;
      o.solution.has_dual_ray = true;
      return o;
    }
  }
  // A point that minimises the objective over the columns' bounds alone is
  // optimal with every row multiplier zero: with every column fixed, for
  // one (a branch-and-bound node that judges a point), where HiGHS's
  // tolerance, tighter than the checks', can call that point infeasible.
  if (!point.empty()) {
    const std::vector<double> zero(size_t(p_.num_row), 0.0);
    if (check_optimal(view(), point.data(), zero.data(), tol_)) {
      note("the point minimises the objective over the bounds alone, so it is optimal");
      highs::Outcome o = with_point(QVX_STATUS_OPTIMAL, point);
      o.algorithm = first.algorithm;
      set_multipliers(o.solution, point, zero);
      return o;
    }
  }
  // Once feasible, unbounded exactly when a ray exists.
  if (!point.empty() && !deadline_.reached()) {
    if (ray.empty()) ray = find_ray();
    if (!ray.empty()) {
      note("a feasible point and a ray prove the model unbounded");
      highs::Outcome o = with_point(QVX_STATUS_UNBOUNDED, point);
      o.algorithm = first.algorithm;
      o.solution.has_primal_ray = true;
      o.ray = std::move(ray);  // the certificate, for callers that use it
      return o;
    }
  }
  // The optimum, another way.
  struct Route {
    std::string name;
    std::function<highs::Outcome()> run;
  };
  std::vector<Route> routes;
  highs::Problem exact = p_;
  exact.regularized = false;
  if (p_.quadratic)
    routes.push_back({"HiGHS without regularisation",
                      [&] { return run(exact, without_presolve(params_)); }});
  else if (params_.get_int(kPresolve) != 0)
    routes.push_back({"HiGHS without presolve", [&] { return run(p_, without_presolve(params_)); }});
  highs::Problem reduced = p_;
  if (fix_idle_columns(reduced))
    routes.push_back({"HiGHS without the columns that cannot matter",
                      [&] { return run(reduced, without_presolve(params_)); }});
  const std::vector<double> start = !first.error && first.solution.has_solution
                                        ? first.solution.x
                                        : point;
  routes.push_back({"Ipopt " + ipopt::version() + " interior point", [&] {
                      return from_ipopt(ipopt::solve(p_, start, deadline_, kIpoptIterations));
                    }});
  for (const Route& route : routes) {
    if (deadline_.reached()) break;
    highs::Outcome o = route.run();
    proof = prove_continuous(o, why);
    if (proof == Proof::kNone && repair_multipliers(o)) proof = Proof::kOptimal;
    if (proof == Proof::kOptimal || (proof == Proof::kInfeasible && point.empty())) {
      note(route.name + " gives " + status_name(o.solution.status) + ", which the checks confirm");
      o.algorithm = first.algorithm + ", then " + route.name;
      o.solution.has_dual_ray = proof == Proof::kInfeasible;
      return o;
    }
    if (point.empty() && !o.error && o.solution.has_solution && feasible(o.solution.x, false))
      point = o.solution.x;
    note(route.name + " gives " + (o.error ? "a failure" : status_name(o.solution.status)) +
         ", not confirmed: " + why);
  }
  return honest(first, point);
}

bool Referee::beats_cutoff(double value) const {
  const double cutoff = params_.get(kMipCutoff);
  if (std::fabs(cutoff) >= QVX_INFINITY) return true;
  return value < p_.sense * cutoff;  // both in the minimisation
}

void Referee::drop_point(highs::Outcome& o, int status, const std::string& reason) const {
  Solution& s = o.solution;
  s.status = status;
  s.has_solution = false;
  s.x.clear();
  s.activity.clear();
  s.gap_abs = s.gap_rel = 0;
  o.stop_reason = reason;
}

bool Referee::relaxation_infeasible(std::string& why) const {
  bool infeasible = false;
  const std::vector<double> relaxed = find_point(infeasible);
  if (infeasible) {
    note("a Farkas ray of the relaxation proves the model infeasible");
    return true;
  }
  why = relaxed.empty() ? "the relaxation's infeasibility is not proven"
                        : "the relaxation is feasible, and HiGHS's verdict alone proves nothing";
  return false;
}

void Referee::find_mip_point() {
  if (mip_point_sought_) return;
  mip_point_sought_ = true;
  const highs::Problem f = feasibility_problem(p_, false);
  for (const bool presolve : {false, true}) {
    if (deadline_.reached()) return;
    Parameters params = presolve ? params_ : without_presolve(params_);
    params.set(kMipCutoff, QVX_INFINITY);
    params.set(kMipMaxNodes, std::min(params_.get_int(kMipMaxNodes), kConfirmationNodes));
    highs::Outcome o = run(f, params);
    if (!o.error && o.solution.has_solution && feasible(o.solution.x, true)) {
      if (mip_point_.empty()) mip_point_ = o.solution.x;
      return;
    }
  }
}

bool Referee::check_mip(highs::Outcome& o, bool final, std::string& why) {
  Solution& s = o.solution;
  if (o.error) {
    why = o.refusal.empty() ? QVXexplainerror(o.error) : o.refusal;
    return false;
  }
  if (s.has_solution) {
    if (!feasible(s.x, true)) {
      why = "its point breaks the model: " +
            check_feasible(view(), s.x.data(), tol_, true).why;
      if (limited(o)) {
        drop_point(o, QVX_STATUS_UNKNOWN, o.stop_reason);
        return true;
      }
      return false;
    }
    const double value = min_objective(s.x);
    if (mip_point_.empty() || value < min_objective(mip_point_)) mip_point_ = s.x;
    if (std::fabs(value - p_.sense * s.objval) > tol_.objective * (1 + std::fabs(value))) {
      why = "its objective value " + number_text(s.objval, 10) + " is not its point's " +
            number_text(p_.sense * value, 10);
      return false;
    }
    s.objval = p_.sense * value;
    // An unbounded model has points beyond any cutoff: the claim is settled
    // by the point and a ray below, whatever the point's own value.
    const bool claims_unbounded = !limited(o) && (s.status == QVX_STATUS_UNBOUNDED ||
                                                  s.status == QVX_STATUS_INF_OR_UBD);
    if (!beats_cutoff(value) && !claims_unbounded) {
      if (limited(o)) {
        drop_point(o, QVX_STATUS_UNKNOWN, o.stop_reason);
        return true;
      }
      if (final) {
        drop_point(o, QVX_STATUS_UNKNOWN, "nothing beats the cutoff");
        return true;
      }
      why = "its point does not beat MIP/Cutoff";
      return false;
    }
    if (s.has_bound && p_.sense * s.dualobj > value + tol_.objective * (1 + std::fabs(value))) {
      why = "its bound " + number_text(s.dualobj, 10) + " is beyond its value";
      return false;
    }
  }
  if (limited(o)) return true;
  switch (s.status) {
    case QVX_STATUS_OPTIMAL: {
      // The continuous part must be optimal for the integer part found;
      // with every column integer or fixed, the point is all there is.
      bool continuous = false;
      for (int j = 0; j < p_.num_col && !continuous; ++j)
        continuous = !p_.integrality[size_t(j)] &&
                     p_.col_lower[size_t(j)] != p_.col_upper[size_t(j)];
      if (!continuous) return true;
      highs::Problem fixed = p_;
      fixed.integer = false;
      fixed.integrality.clear();
      fixed.start_index.clear();
      fixed.start_value.clear();
      for (int j = 0; j < p_.num_col; ++j)
        if (p_.integrality[size_t(j)]) {
          const double v = std::round(s.x[size_t(j)]);
          fixed.col_lower[size_t(j)] = fixed.col_upper[size_t(j)] = v;
        }
      highs::Outcome f = Referee(fixed, params_, deadline_, log_).solve_continuous();
      if (f.error || limited(f)) return true;  // no verdict: HiGHS's stands
      if (f.solution.status == QVX_STATUS_UNBOUNDED) {
        highs::Outcome u = with_point(QVX_STATUS_UNBOUNDED, s.x);
        u.algorithm = o.algorithm;
        u.solution.has_solution = true;
        u.solution.has_primal_ray = true;
        note("the LP with the integer columns fixed is unbounded: so is the model");
        o = std::move(u);
        return true;
      }
      if (f.solution.status != QVX_STATUS_OPTIMAL) return true;
      const double value = min_objective(s.x), fixed_value = min_objective(f.solution.x);
      if (feasible(f.solution.x, true) && fixed_value < min_objective(mip_point_))
        mip_point_ = f.solution.x;
      if (fixed_value < value - std::max(tol_.objective * (1 + std::fabs(value)),
                                         params_.get(kMipGapAbs))) {
        why = "the LP with its integer columns fixed reaches " +
              number_text(p_.sense * fixed_value, 10) + ", better than its optimum";
        return false;
      }
      return true;
    }
    case QVX_STATUS_INFEASIBLE:
      // A point that passes the checks rules infeasibility out for good.
      if (!mip_point_.empty()) {
        why = "a point that passes the checks was found";
        return false;
      }
      return relaxation_infeasible(why);
    case QVX_STATUS_UNBOUNDED:
    case QVX_STATUS_INF_OR_UBD: {
      // Feasible with an integer point, and a ray of the relaxation
      // (rational data: the MIP is then unbounded), or nothing is proven.
      if (mip_point_.empty() && relaxation_infeasible(why)) {
        drop_point(o, QVX_STATUS_INFEASIBLE, "");
        return true;
      }
      if (mip_point_.empty()) find_mip_point();
      if (mip_point_.empty()) {
        why = "no integral point was found";
        return false;
      }
      if (!find_ray().empty()) {
        highs::Outcome u = with_point(QVX_STATUS_UNBOUNDED, mip_point_);
        u.algorithm = o.algorithm;
        u.solution.has_primal_ray = true;
        o = std::move(u);
        return true;
      }
      why = "the model is feasible and its relaxation has no ray";
      return false;
    }
    default:
      return true;
  }
}

int64_t Referee::second_budget(const highs::Outcome& first) const {
  return std::min<int64_t>(
      params_.get_int(kMipMaxNodes),
      std::clamp<int64_t>(10 * first.nodes, kConfirmationNodes, kSecondSearchNodes));
}

highs::Outcome Referee::solve_mip() {
  highs::Outcome first = first_run();
  if (first.error && !numeric_failure(first.error)) return first;
  std::string why;
  const bool nothing_beats_cutoff =
      !first.error && first.solution.status == QVX_STATUS_UNKNOWN &&
      first.stop_reason == "nothing beats the cutoff";
  if (!nothing_beats_cutoff && check_mip(first, false, why)) return first;
  if (nothing_beats_cutoff) why = "nothing beating the cutoff needs a second route";
  // HiGHS's MIP saying "infeasible" again would prove nothing more.
  const bool claims_infeasible = !first.error && first.solution.status == QVX_STATUS_INFEASIBLE;
  note(std::string("HiGHS's ") + (first.error ? "failure" : status_name(first.solution.status)) +
       " is not confirmed: " + why +
       (claims_infeasible ? "" : "; solving again without presolve and cutoff"));
  if (deadline_.reached()) return honest(first, mip_point_);
  if (claims_infeasible) return search_own(first);
  Parameters again = without_presolve(params_);
  again.set(kMipCutoff, QVX_INFINITY);
  again.set(kMipMaxNodes, int(second_budget(first)));
  highs::Outcome second = run(p_, again);
  if (check_mip(second, true, why)) {
    second.algorithm = first.algorithm + ", then again without presolve";
    if (second.solution.status != QVX_STATUS_UNBOUNDED && second.solution.has_solution &&
        !beats_cutoff(min_objective(second.solution.x)))
      drop_point(second, QVX_STATUS_UNKNOWN, "nothing beats the cutoff");
    return second;
  }
  note("the second solve is not confirmed either: " + why);
  return search_own(first);
}

highs::Outcome Referee::search_own(const highs::Outcome& first) {
  if (!own_search_ || deadline_.reached()) return honest(first, mip_point_);
  const int64_t budget = second_budget(first);
  note("searching with our own branch-and-bound, whose every pruned node carries its own "
       "proof, within " + std::to_string(budget) + " nodes");
  highs::Outcome own = own_search_(mip_point_, budget);
  if (own.error && !numeric_failure(own.error)) return own;  // no memory
  Solution& s = own.solution;
  if (!own.error && s.has_solution) {
    if (!feasible(s.x, true)) {
      note("its point breaks the model: " + check_feasible(view(), s.x.data(), tol_, true).why);
      s.has_solution = false;
      s.status = QVX_STATUS_UNKNOWN;
    } else if (mip_point_.empty() || min_objective(s.x) < min_objective(mip_point_)) {
      mip_point_ = s.x;
    }
  }
  const bool limited_search = own.error || limited(own);
  const bool settled =
      !limited_search &&
      (s.status == QVX_STATUS_OPTIMAL || s.status == QVX_STATUS_UNBOUNDED ||
       (s.status == QVX_STATUS_INFEASIBLE && mip_point_.empty()));
  if (settled) {
    note("our own branch-and-bound gives " + std::string(status_name(s.status)));
    own.algorithm = first.algorithm + ", then our own branch-and-bound";
    if (s.status == QVX_STATUS_OPTIMAL && !beats_cutoff(min_objective(s.x)))
      drop_point(own, QVX_STATUS_UNKNOWN, "nothing beats the cutoff");
    return own;
  }
  note("our own branch-and-bound settles nothing" +
       (own.stop_reason.empty() ? std::string() : " (" + own.stop_reason + ")"));
  return honest(first, mip_point_);
}

}  // namespace

highs::Outcome solve(const highs::Problem& problem, const Parameters& params,
                     const Deadline& deadline, const Logger& log, const OwnSearch& own_search) {
  const Clock::time_point start = Clock::now();
  Referee referee(problem, params, deadline, log, own_search);
  highs::Outcome o = problem.integer ? referee.solve_mip() : referee.solve_continuous();
  o.check_seconds = std::max(0.0, seconds_since(start) - referee.first_seconds());
  return o;
}

}  // namespace qvx::certify
