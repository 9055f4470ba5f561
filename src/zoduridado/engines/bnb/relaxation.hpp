// One HiGHS instance holding a continuous relaxation: the model's rows, then
// any rows added later (indicator rows, cuts). Bounds are changed in place,
// only where they differ from what HiGHS holds, so a child solved right after
// its parent starts from the parent's final basis without being told.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engines/certify/checks.hpp"
#include "engines/highs/highs_engine.hpp"

namespace qvx::bnb {

using HighsInt_t = int;  // HiGHS's HighsInt, checked to be int

// A basis in HiGHS's status codes, one byte each.
struct Basis {
  std::vector<signed char> col, row;
};

// Bounds as HiGHS will hold them once the pending changes are sent.
class Bounds {
 public:
  void assign(const std::vector<double>& lo, const std::vector<double>& hi);
  void set(int k, double lo, double hi);
  // Sends entry k again at the next flush (HiGHS was given other values).
  void resend(int k);
  void append(double lo, double hi);
  // Calls send(n, indices, lower, upper) with the changed entries, if any.
  template <class Send>
  void flush(Send send);
  const std::vector<double>& lower() const { return lo_; }
  const std::vector<double>& upper() const { return hi_; }
  size_t size() const { return lo_.size(); }

 private:
  std::vector<double> lo_, hi_, send_lo_, send_hi_;
  std::vector<char> changed_;
  std::vector<int> pending_;
};

class Relaxation {
 public:
  // kInterrupted: the deadline the relaxation watches was reached.
  // kRefused: HiGHS refused a call (see refused()). kUnchecked: no route
  // gave an answer that passes its check (see check_note()).
  enum class Result {
    kOptimal,
    kInfeasible,
    kUnbounded,
    kTimeLimit,
    kIterationLimit,
    kInterrupted,
    kFailed,
    kRefused,
    kUnchecked
  };

  Relaxation() = default;
  ~Relaxation();
  Relaxation(const Relaxation&) = delete;
  Relaxation& operator=(const Relaxation&) = delete;

  // 0, or the QVX_ERR_* code when HiGHS refuses the problem. HiGHS watches
  // `deadline` (which must outlive the relaxation) during every run.
  int create(const highs::Problem& problem, const Parameters& params, const Logger& log,
             const Deadline& deadline);
  bool quadratic() const { return quadratic_; }
  void set_col_bounds(int j, double lo, double hi) { cols_.set(j, lo, hi); }
  void set_row_bounds(int i, double lo, double hi) { rows_.set(i, lo, hi); }
  // Appends one row (sides +-HUGE_VAL when absent).
  void add_row(int nnz, const int* ind, const double* val, double lo, double hi);
  // Sends the pending bound changes to HiGHS.
  void flush();

  // Drops the basis: the next run starts cold.
  void forget_basis();
  Basis basis() const;
  // Rows added after the basis was taken start basic.
  void set_basis(const Basis& basis);

  // Runs HiGHS from its current state, or from scratch with its presolve.
  // time_left in seconds (>= 1e20: none). When HiGHS ends undecided or
  // fails, the relaxation is settled another way (see recover()). Its
  // answers are claims, checked before they are returned (the bounds of a
  // search rest on them): "optimal" by KKT with HiGHS's multipliers,
  // "infeasible" by its Farkas ray, "unbounded" by a ray (HiGHS's, or
  // found by find_ray(); see ray()). An answer that fails is sought again
  // from scratch, without presolve, by the primal simplex (a QP without
  // HiGHS's regularisation, started from the refused optimum when there
  // is one): its answers must pass the checks too (a run of the same engine
  // confirms nothing). Failing that, or when recover() fails, the
  // relaxation goes to the checked solve of engines/certify, and
  // kUnchecked means that found no checked answer either (kFailed is not
  // returned). A QP run that takes more than highs::qp_iteration_budget()
  // iterations has failed.
  Result run(double time_left, int64_t iteration_limit, bool presolve = false);
  int64_t iterations() const { return iterations_; }  // of the last run
  // Seconds spent checking answers (and seeking them again when a check
  // failed), over every run so far.
  double check_seconds() const { return check_seconds_; }
  double objective() const;  // internal sense, offset included
  // The first n column values and, when asked, their reduced costs.
  void solution(std::vector<double>& x, std::vector<double>* reduced_costs);
  // The HiGHS call that refused its arguments, or null. HiGHS then holds
  // something other than what this object believes, so every later run
  // ends kRefused: no answer is read from a problem nobody knows.
  const char* refused() const { return refused_; }
  // Why the last answer that failed its check failed, for the log.
  const std::string& check_note() const { return check_note_; }
  // The relaxation as it stands (bounds as HiGHS holds them once flushed),
  // for the checks. Valid until rows are added.
  certify::Problem view() const;
  const std::vector<double>& col_lower() const { return cols_.lower(); }
  const std::vector<double>& col_upper() const { return cols_.upper(); }
  const std::vector<double>& row_lower() const { return rows_.lower(); }
  const std::vector<double>& row_upper() const { return rows_.upper(); }

  // After kUnbounded: the ray that passed its check (is_ray()).
  const std::vector<double>& ray() const { return ray_; }
  // For an unbounded relaxation: HiGHS's ray of the last run, a point of
  // the relaxation found with the linear objective set aside (kOptimal:
  // solution() reads it, a point that passes the check, by the checked
  // solve where HiGHS's does not; kInfeasible is proved, by a Farkas ray or
  // a second route), and a ray found by a small LP over the recession cone. The rays
  // are false unless they pass is_ray().
  bool highs_ray(std::vector<double>& ray);
  Result run_without_objective(double time_left, int64_t iteration_limit);
  bool find_ray(double time_left, int64_t iteration_limit, std::vector<double>& ray);
  // Whether `ray` (one entry per column) is a direction along which every
  // bound and row of the relaxation as it now stands holds and the objective
  // falls without limit (certify::check_ray). It is scaled to a largest
  // entry of 1, entries below 1e-9 made zero, and turned to point downhill.
  bool is_ray(std::vector<double>& ray) const;

  // Driebeck-Tomlin penalties at the optimal basis of the last run: the
  // objective increase of the first dual simplex step once basic column j
  // (at `value`) is bounded by floor(value) (down) or ceil(value) (up);
  // HUGE_VAL when that step finds no entering variable (the child is
  // infeasible). Each is a lower bound on the child's increase.
  // prepare_penalties() must be called once after the run (false when HiGHS
  // has no factorisation to offer); penalties() is false for a column that
  // is not basic.
  bool prepare_penalties();
  bool penalties(int j, double value, double& down, double& up);

 private:
  // Records a refusal (kHighsStatusError) of `call`.
  void accept(int status, const char* call);
  // One run without presolve, the other way (see the .cpp): from scratch,
  // or for a QP from the optimum HiGHS holds when `from_last_optimum`.
  Result attempt_other_way(double time_left, int64_t iteration_limit,
                           bool from_last_optimum = false);
  // The relaxation as it stands, as a problem of its own.
  highs::Problem as_problem() const;
  // The checked solve of `p` (engines/certify), until the deadline the
  // relaxation watches; its optimum is kept here, not in HiGHS, and read by
  // solution(). kUnbounded comes with certify's ray in `o`, unchecked here.
  Result certified_run(const highs::Problem& p, int64_t iteration_limit, highs::Outcome& o);
  // certified_run() of the relaxation as it stands, its ray checked.
  Result solve_elsewhere(double time_left, int64_t iteration_limit);
  // `r` from a run, checked as run() says.
  Result checked(Result r, double time_left, int64_t iteration_limit);
  // Whether the optimum or the infeasibility HiGHS holds passes its check,
  // or (unbounded) a ray of it does (kept in ray_).
  bool proven(Result r, double time_left, int64_t iteration_limit);
  // One HiGHS run on what HiGHS holds; adds to iterations_.
  Result attempt(double time_left, int64_t iteration_limit, bool presolve);
  Result recover(double time_left, int64_t iteration_limit);

  void* h_ = nullptr;
  const char* refused_ = nullptr;
  Parameters params_;
  const Logger* log_ = nullptr;
  const Deadline* deadline_ = nullptr;
  // The last run's optimum came from solve_elsewhere().
  bool elsewhere_ = false;
  std::vector<double> ray_;
  std::vector<double> elsewhere_x_, elsewhere_reduced_costs_;
  double elsewhere_value_ = 0;
  certify::Tolerances tol_;
  std::string check_note_;
  double offset_ = 0;
  bool quadratic_ = false;
  int64_t qp_budget_ = 0;  // QP iterations a run may take before it has failed
  std::vector<double> cost_;
  std::vector<int64_t> q_start_;  // the Hessian's lower triangle, column-wise
  std::vector<int> q_index_;
  std::vector<double> q_value_;
  Bounds cols_, rows_;
  int64_t iterations_ = 0;
  double check_seconds_ = 0;
  // The matrix by rows, added rows included, for pricing tableau rows.
  std::vector<int64_t> row_start_;
  std::vector<int> row_index_;
  std::vector<double> row_value_;
  // Tableau data of the last optimal basis.
  bool all_duals_zero_ = false;
  std::vector<int> basic_position_;  // per column: its row in the basis, or -1
  std::vector<HighsInt_t> col_status_, row_status_;
  std::vector<double> col_dual_, row_dual_, tableau_row_, inverse_row_;
  std::vector<int> touched_, inverse_index_;
  // HiGHS's last solution: column values, reduced costs, row activities and
  // row multipliers; loaded_ while they are the last run's.
  std::vector<double> scratch_col_, scratch_dual_, scratch_row_, scratch_row2_;
  bool loaded_ = false;
  bool load_solution();
};

}  // namespace qvx::bnb
