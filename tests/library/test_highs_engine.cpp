// The HiGHS engine from inside: the options it hands HiGHS and how a stop
// request reaches HiGHS's loops. Neither shows through the C API, so this
// test is built from the engine's sources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/highs/highs_engine.hpp"
#include "interfaces/highs_c_api.h"
#include "random_lp.hpp"

namespace qvx::highs {
namespace {

// random_lp's model; `type` 'I' makes every column integer, `quadratic`
// adds a convex diagonal.
ModelStore random_model(int n, int m, char type, bool quadratic) {
  ModelStore s;
  random_lp(
      n, m, 7, [&](double cost) { s.add_column(0, 10, cost, type, "", 0, nullptr, nullptr); },
      [&](const std::vector<int>& ind, const std::vector<double>& val, double upper) {
        s.add_row(int(ind.size()), ind.data(), val.data(), -QVX_INFINITY, upper, "");
      });
  if (quadratic)
    for (int j = 0; j < n; ++j) s.quad.push_back({j, j, 0.01});
  return s;
}

struct Kind {
  const char* name;
  char type;
  bool quadratic;
  int method;
};

Problem problem_of(const Kind& kind, int n, int m) {
  const ModelStore s = random_model(n, m, kind.type, kind.quadratic);
  Problem p;
  EXPECT_TRUE(build_problem(s, kind.type != 'C', kind.quadratic, 1e-6, p));
  return p;
}

double option(void* highs, const char* name) {
  double value = -1;
  EXPECT_EQ(Highs_getDoubleOptionValue(highs, name, &value), kHighsStatusOk) << name;
  return value;
}

// The simplex tolerances' defaults are HiGHS's own, and reach it unchanged
// for every model that HiGHS solves by simplex or branch-and-cut.
TEST(HighsOptions, DefaultFeasibilityTolerancesAreHighsOwn) {
  void* fresh = Highs_create();
  const double highs_primal = option(fresh, "primal_feasibility_tolerance");
  const double highs_dual = option(fresh, "dual_feasibility_tolerance");
  Highs_destroy(fresh);
  EXPECT_EQ(highs_dual, 1e-7);
  for (const Kind& kind : {Kind{"LP", 'C', false, -1}, Kind{"MIP", 'I', false, -1},
                           Kind{"QP", 'C', true, -1}}) {
    SCOPED_TRACE(kind.name);
    const Problem p = problem_of(kind, 5, 3);
    void* h = Highs_create();
    apply_options(h, p, Parameters{}, QVX_INFINITY, Logger{});
    EXPECT_EQ(option(h, "primal_feasibility_tolerance"), highs_primal);
    EXPECT_EQ(option(h, "dual_feasibility_tolerance"), highs_dual);
    Highs_destroy(h);
  }
}

// A raised flag interrupts each of HiGHS's loops at its first check; the
// same problem with the flag down solves to optimality.
TEST(HighsStop, ARaisedFlagInterruptsEveryLoop) {
  for (const Kind& kind : {Kind{"primal simplex", 'C', false, 0},
                           Kind{"dual simplex", 'C', false, 1},
                           Kind{"interior point", 'C', false, 2},
                           Kind{"branch-and-cut", 'I', false, -1}}) {
    SCOPED_TRACE(kind.name);
    const Problem p = problem_of(kind, 20, 10);
    Parameters params;
    params.set(kPresolve, 0);
    params.set(kMethod, kind.method);
    StopFlag stop;
    const Outcome free_run = solve(p, params, Deadline(stop, QVX_INFINITY), Logger{});
    EXPECT_EQ(free_run.error, 0);
    EXPECT_EQ(free_run.solution.status, QVX_STATUS_OPTIMAL);
    stop.request();
    const Outcome stopped = solve(p, params, Deadline(stop, QVX_INFINITY), Logger{});
    EXPECT_EQ(stopped.error, 0);
    EXPECT_EQ(stopped.stop_reason, "interrupted");
    EXPECT_TRUE(stopped.stopped);
    EXPECT_NE(stopped.solution.status, QVX_STATUS_OPTIMAL);
  }
}

}  // namespace
}  // namespace qvx::highs
