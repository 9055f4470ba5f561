// Deciding whether a subsystem of a model is feasible: the model with some of
// its column bounds and row sides relaxed to infinity, and everything else
// (types, SOS, indicators) as given.
#pragma once

#include <memory>
#include <vector>

#include "core/log.hpp"
#include "core/params.hpp"
#include "engines/certify/checks.hpp"
#include "engines/classify.hpp"
#include "engines/highs/highs_engine.hpp"
#include "store/model_store.hpp"

namespace qvx::iis {

// Column bounds and row sides in the store's convention (|v| >= 1e20 is
// infinite).
struct Bounds {
  std::vector<double> col_lower, col_upper, row_lower, row_upper;
};

Bounds bounds_of(const ModelStore& model);

enum class Verdict {
  kFeasible,
  kInfeasible,
  kLimit,         // a limit ended the solve undecided; Check::limit says which
  kFailed,        // the engine failed numerically, even from a fresh start
  kNotAvailable,  // no engine decides this model class
  kStopped,       // the caller asked the search to stop
};

struct Check {
  Verdict verdict;
  int limit = 0;  // the QVX_ERR_ABORT_* code for kLimit
};

// Answers "is this subsystem feasible?" for one model (linear objective
// only), with the engine its class needs. Every check runs until the one
// deadline the oracle was given, which its engines also watch.
//
// LP checks keep one HiGHS instance: each check changes only the bounds that
// differ from the previous one and re-solves from the last basis with dual
// simplex, without presolve. The first, cold, solve keeps the model's
// objective: any objective decides feasibility, and a zero one leaves dual
// simplex fully degenerate (it made proving a 10000-column LP infeasible 3.6
// times slower). Later checks use a zero objective, so that every basis stays
// dual feasible when bounds are relaxed and the first feasible point ends
// the solve. Discrete checks solve the model afresh with a zero objective,
// by our branch-and-bound. Every verdict is proven: "feasible" by a point
// that meets the subsystem, an LP's "infeasible" by a Farkas ray that passes
// the check (or the checked continuous solve), a discrete one's by the
// lattice test or a complete search whose closed nodes were each proven so.
class SubsystemOracle {
 public:
  // `model` must outlive the oracle; discrete checks rewrite its bounds and
  // sides.
  SubsystemOracle(ModelStore& model, ModelClass model_class, const Parameters& params,
                  const Logger& log, const Deadline& deadline);
  ~SubsystemOracle();
  SubsystemOracle(const SubsystemOracle&) = delete;
  SubsystemOracle& operator=(const SubsystemOracle&) = delete;

  // `simplex_iterations`: what an LP check may spend (INT_MAX: no limit).
  Check check(const Bounds& bounds, int simplex_iterations);

  // LP classes only: HiGHS's IIS of the subsystem, as kIisLower | kIisUpper
  // flags per column and row. False when HiGHS finds none or fails.
  bool highs_iis(const Bounds& bounds, std::vector<int>& col_flags, std::vector<int>& row_flags);

  int checks() const { return checks_; }
  int simplex_iterations() const { return simplex_iterations_; }
  double solver_time() const { return solver_time_; }

 private:
  struct HighsDeleter {
    void operator()(void* highs) const;
  };

  bool trivially_infeasible(const Bounds& bounds) const;
  bool sync_bounds(const Bounds& bounds);  // loads the LP instance on first use
  Check check_linear(const Bounds& bounds, int simplex_iterations);
  // The held LP subsystem through the checked continuous solve.
  Check certified_verdict();
  Check search_discrete(const Bounds& bounds);
  Check interrupted() const;
  Check verdict_of(const highs::Outcome& outcome);
  // The LP instance's problem with the bounds it holds; whether its point
  // meets them, and whether its infeasibility has a Farkas ray.
  certify::Problem held_problem() const;
  bool point_holds() const;
  bool infeasibility_proven() const;

  ModelStore& model_;
  const ModelClass model_class_;
  Parameters params_;
  const Logger& log_;
  const Deadline& deadline_;
  const certify::Tolerances tol_;
  std::vector<char> empty_row_;  // rows without a nonzero coefficient

  // LP checks.
  highs::Problem problem_;
  std::unique_ptr<certify::HighsView> view_;  // of problem_, made with the instance
  std::unique_ptr<void, HighsDeleter> highs_;
  bool zero_costs_ = false;  // after the first LP check
  void drop_costs();
  std::vector<double> col_lower_, col_upper_, row_lower_, row_upper_;  // as HiGHS holds them

  int checks_ = 0;
  int simplex_iterations_ = 0;
  double solver_time_ = 0;
};

}  // namespace qvx::iis
