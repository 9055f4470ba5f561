// Solving LPs, QPs and MIPs with known optima, statuses, limits and the
// solution attributes they leave.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "fixture.hpp"
#include "random_lp.hpp"
#include "sample_models.hpp"

namespace {

class Solve : public ModelTest {
 protected:
  void quad(int r, int c, double v) {
    ASSERT_EQ(QVXaddqpterms(model, 1, &r, &c, &v), 0);
  }
  // max 3x + 5y: x <= 4, 2y <= 12, 3x + 2y <= 18; optimum 36 at (2, 6).
  void wyndor() {
    var('C', 3, 0, 1e20, "x");
    var('C', 5, 0, 1e20, "y");
    add_row({0}, {1}, -1e20, 4, "plant1");
    add_row({1}, {2}, -1e20, 12, "plant2");
    add_row({0, 1}, {3, 2}, -1e20, 18, "plant3");
    ASSERT_EQ(QVXsetintattr(model, "ModelSense", -1), 0);
  }
  // A market-split feasibility problem (Cornuejols and Dawande): a few
  // equality rows over binaries with random weights, which branch-and-bound
  // takes minutes to settle.
  void market_split() {
    const int rows = 4, cols = 30;
    unsigned seed = 20240611;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return int((seed >> 16) % 100);
    };
    for (int j = 0; j < cols; ++j) var('B', 0, 0, 1);
    for (int i = 0; i < rows; ++i) {
      std::vector<int> ind;
      std::vector<double> val;
      double sum = 0;
      for (int j = 0; j < cols; ++j) {
        ind.push_back(j);
        val.push_back(next());
        sum += val.back();
      }
      const double half = std::floor(sum / 2);
      add_row(ind, val, half, half);
    }
  }
  void random_lp(int n, int m, unsigned seed) {
    ::random_lp(
        n, m, seed, [&](double cost) { var('C', cost, 0, 10); },
        [&](const std::vector<int>& ind, const std::vector<double>& val, double upper) {
          add_row(ind, val, -1e20, upper);
        });
  }
};

constexpr double kTol = 1e-6;

}  // namespace

TEST_F(Solve, LinearProgramWithDualsBasisAndDualObjective) {
  wyndor();
  optimize();
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  EXPECT_EQ(int_attr("HasSolution"), 1);
  EXPECT_NEAR(dbl("ObjVal"), 36, kTol);
  EXPECT_NEAR(dbl("DualObjVal"), 36, kTol);
  std::vector<double> x = list("X", 2);
  EXPECT_NEAR(x[0], 2, kTol);
  EXPECT_NEAR(x[1], 6, kTol);
  // In the model's own (maximising) sense: reduced cost = c - A'y.
  std::vector<double> y = list("DualSoln", 3);
  EXPECT_NEAR(y[0], 0, kTol);
  EXPECT_NEAR(y[1], 1.5, kTol);
  EXPECT_NEAR(y[2], 1, kTol);
  std::vector<double> rc = list("RC", 2);
  EXPECT_NEAR(rc[0], 0, kTol);
  EXPECT_NEAR(rc[1], 0, kTol);
  std::vector<double> act = list("Activity", 3);
  EXPECT_NEAR(act[2], 18, kTol);
  int rb[3];
  const int rows[] = {0, 1, 2};
  ASSERT_EQ(QVXgetintattrlist(model, "RowBasis", 3, rows, rb), 0);
  EXPECT_EQ(rb[0], 1);  // plant1 has slack: basic
  EXPECT_EQ(rb[1], 2);  // at its right-hand side
  EXPECT_EQ(rb[2], 2);
  double gap;
  EXPECT_EQ(QVXgetdblattr(model, "MIP/GapRel", &gap), QVX_ERR_DATA_NOT_AVAILABLE);
  EXPECT_GE(dbl("SolutionTime"), dbl("SolverTime"));
}

TEST_F(Solve, ChangesDiscardTheSolutionButNamesAndStartsKeepIt) {
  wyndor();
  optimize();
  const int zero[] = {0};
  char name[] = "renamed";
  char* names[] = {name};
  ASSERT_EQ(QVXsetstrattrlist(model, "VarName", 1, zero, names), 0);
  const double start = 1;
  ASSERT_EQ(QVXsetdblattrlist(model, "Start", 1, zero, &start), 0);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  const double ub = 1;
  ASSERT_EQ(QVXsetdblattrlist(model, "UB", 1, zero, &ub), 0);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_UNKNOWN);
  EXPECT_EQ(int_attr("HasSolution"), 0);
  double v;
  EXPECT_EQ(QVXgetdblattr(model, "ObjVal", &v), QVX_ERR_NO_SOLN);
  optimize();
  EXPECT_NEAR(dbl("ObjVal"), 33, kTol);  // x = 1, y = 6
  ASSERT_EQ(QVXreset(model, 0), 0);
  EXPECT_EQ(int_attr("Status"), 0);
  EXPECT_EQ(dbl("SolutionTime"), 0);
}

TEST_F(Solve, ConvexQuadraticPrograms) {
  // min x^2 + y^2 - 2x - 4y, x + y <= 2: the projection of (1, 2), (0.5, 1.5).
  var('C', -2, 0, 1e20);
  var('C', -4, 0, 1e20);
  quad(0, 0, 1);
  quad(1, 1, 1);
  add_row({0, 1}, {1, 1}, -1e20, 2);
  optimize();
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  EXPECT_NEAR(dbl("ObjVal"), -4.5, 1e-5);
  EXPECT_NEAR(list("X", 2)[0], 0.5, 1e-5);
  EXPECT_NEAR(dbl("DualObjVal"), -4.5, 1e-4);
  EXPECT_NEAR(list("DualSoln", 1)[0], -1, 1e-5);
  int basis;
  const int zero[] = {0};
  EXPECT_EQ(QVXgetintattrlist(model, "ColBasis", 1, zero, &basis), QVX_ERR_DATA_NOT_AVAILABLE);

  // Split off-diagonal terms count once each: x^2 + 0.5xy + 0.5yx + y^2 - 3x,
  // y free: x = 2, y = -1, value -3.
  ASSERT_EQ(QVXdelq(model), 0);
  const int both[] = {0, 1};
  const double obj[] = {-3, 0}, lb[] = {-1e20, -1e20};
  ASSERT_EQ(QVXsetdblattrlist(model, "Obj", 2, both, obj), 0);
  ASSERT_EQ(QVXsetdblattrlist(model, "LB", 2, both, lb), 0);
  ASSERT_EQ(QVXdelconstrs(model, 1, zero), 0);
  quad(0, 0, 1);
  quad(0, 1, 0.5);
  quad(1, 0, 0.5);
  quad(1, 1, 1);
  optimize();
  EXPECT_NEAR(dbl("ObjVal"), -3, 1e-5);
  std::vector<double> x = list("X", 2);
  EXPECT_NEAR(x[0], 2, 1e-5);
  EXPECT_NEAR(x[1], -1, 1e-5);

  // Maximising a concave objective is fine; maximising a convex one is not.
  ASSERT_EQ(QVXsetintattr(model, "ModelSense", -1), 0);
  EXPECT_EQ(QVXoptimize(model), QVX_ERR_ABORT_SOLVER_NOT_AVAILABLE);
  EXPECT_EQ(int_attr("Status"), 0);
}

TEST_F(Solve, NonConvexObjectivesAreRefused) {
  var('C', 0, -1, 1);
  var('C', 0, -1, 1);
  quad(0, 1, 1);  // x*y is indefinite
  EXPECT_EQ(QVXoptimize(model), QVX_ERR_ABORT_SOLVER_NOT_AVAILABLE);
  ASSERT_EQ(QVXdelq(model), 0);
  quad(0, 0, -1);
  EXPECT_EQ(QVXoptimize(model), QVX_ERR_ABORT_SOLVER_NOT_AVAILABLE);

  // sum x_j^2 + 1.8 x_j x_{j+1} over [-1, 1]^1600: every 2x2 principal
  // minor is positive, the least eigenvalue about -1.6. Refused at any size,
  // not solved to a stationary point that other points beat.
  ASSERT_EQ(QVXdelq(model), 0);
  for (int j = 2; j < 1600; ++j) var('C', 1e-3 * (j % 7), -1, 1);
  for (int j = 0; j < 1600; ++j) {
    quad(j, j, 1);
    if (j + 1 < 1600) quad(j, j + 1, 1.8);
  }
  EXPECT_EQ(QVXoptimize(model), QVX_ERR_ABORT_SOLVER_NOT_AVAILABLE);
}

TEST_F(Solve, MixedIntegerProgramsReportGapAndBound) {
  // max 5a + 4b + 3c over nonnegative integers: optimum 13 at (2, 0, 1).
  for (double c : {5.0, 4.0, 3.0}) var('I', c, 0, 10);
  add_row({0, 1, 2}, {2, 3, 1}, -1e20, 5);
  add_row({0, 1, 2}, {4, 1, 2}, -1e20, 11);
  add_row({0, 1, 2}, {3, 4, 2}, -1e20, 8);
  ASSERT_EQ(QVXsetintattr(model, "ModelSense", -1), 0);
  optimize();
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  EXPECT_NEAR(dbl("ObjVal"), 13, kTol);
  std::vector<double> x = list("X", 3);
  EXPECT_NEAR(x[0], 2, kTol);
  EXPECT_NEAR(x[2], 1, kTol);
  EXPECT_GE(dbl("DualObjVal"), 13 - kTol);
  EXPECT_LE(dbl("MIP/GapRel"), 1e-4);
  EXPECT_NEAR(dbl("MIP/GapAbs"), dbl("DualObjVal") - 13, 1e-9);
  double v;
  const int zero[] = {0};
  EXPECT_EQ(QVXgetdblattrlist(model, "DualSoln", 1, zero, &v), QVX_ERR_DATA_NOT_AVAILABLE);
  EXPECT_EQ(QVXgetdblattrlist(model, "RC", 1, zero, &v), QVX_ERR_DATA_NOT_AVAILABLE);
  int basis;
  EXPECT_EQ(QVXgetintattrlist(model, "ColBasis", 1, zero, &basis), QVX_ERR_DATA_NOT_AVAILABLE);

  // Binaries take their bounds within [0, 1] whatever is stored.
  const char b = 'B';
  const int all[] = {0, 1, 2};
  const char types[] = {b, b, b};
  ASSERT_EQ(QVXsetcharattrlist(model, "VType", 3, all, types), 0);
  optimize();
  EXPECT_NEAR(dbl("ObjVal"), 9, kTol);  // a = b = 1
}

TEST_F(Solve, InfeasibleUnboundedAndTrivialModels) {
  var('C', 1, -1e20, 1e20);
  add_row({0}, {1}, 1, 1e20);
  add_row({0}, {1}, -1e20, 0);
  optimize();
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_INFEASIBLE);
  EXPECT_EQ(int_attr("HasSolution"), 0);
  double v;
  EXPECT_EQ(QVXgetdblattr(model, "ObjVal", &v), QVX_ERR_NO_SOLN);

  const int both[] = {0, 1};
  ASSERT_EQ(QVXdelconstrs(model, 2, both), 0);
  ASSERT_EQ(QVXsetintparam(QVXgetenv(model), "Presolve", 0), 0);
  ASSERT_EQ(QVXsetintattr(model, "ModelSense", -1), 0);
  optimize();
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_UNBOUNDED);

  // Crossed bounds need no engine.
  const int zero[] = {0};
  const double lb = 2, ub = 1;
  ASSERT_EQ(QVXsetdblattrlist(model, "LB", 1, zero, &lb), 0);
  ASSERT_EQ(QVXsetdblattrlist(model, "UB", 1, zero, &ub), 0);
  optimize();
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_INFEASIBLE);

  // No columns: OPTIMAL at ObjConst, unless an empty row excludes 0.
  ASSERT_EQ(QVXdelvars(model, 1, zero), 0);
  ASSERT_EQ(QVXsetdblattr(model, "ObjConst", 4.5), 0);
  optimize();
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  EXPECT_EQ(dbl("ObjVal"), 4.5);
  add_row({}, {}, 1, 2);
  optimize();
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_INFEASIBLE);
}

TEST_F(Solve, LimitsEndWithAnHonestStatusNotAnError) {
  random_lp(60, 40, 7);
  ASSERT_EQ(QVXsetintparam(QVXgetenv(model), "SPX/MaxIterations", 1), 0);
  ASSERT_EQ(QVXsetintparam(QVXgetenv(model), "Presolve", 0), 0);
  optimize();
  const int status = int_attr("Status");
  EXPECT_TRUE(status == QVX_STATUS_SUB_OPTIMAL || status == QVX_STATUS_UNKNOWN) << status;
  EXPECT_EQ(int_attr("HasSolution"), status == QVX_STATUS_SUB_OPTIMAL);

  ASSERT_EQ(QVXresetparams(QVXgetenv(model)), 0);
  ASSERT_EQ(QVXsetdblparam(QVXgetenv(model), "MaxTime", 0), 0);
  optimize();
  EXPECT_NE(int_attr("Status"), QVX_STATUS_OPTIMAL);
}

// DualObjVal after a limit is a bound on the optimum, or not given: the
// multipliers a limit leaves are rarely dual feasible.
TEST_F(Solve, ALimitLeavesNoDualObjectiveThatBoundsNothing) {
  random_lp(60, 40, 7);
  for (int j = 0; j < 60; ++j) quad(j, j, 0.1 + 0.01 * j);
  for (int j = 0; j + 1 < 60; j += 2) quad(j, j + 1, 0.05);
  for (const char* kind : {"QP", "LP"}) {
    SCOPED_TRACE(kind);
    if (std::string(kind) == "LP") ASSERT_EQ(QVXdelq(model), 0);
    ASSERT_EQ(QVXresetparams(QVXgetenv(model)), 0);
    optimize();
    ASSERT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
    const double optimum = dbl("ObjVal"), tol = 1e-6 * (1 + std::fabs(optimum));
    EXPECT_NEAR(dbl("DualObjVal"), optimum, tol);
    for (const int iterations : {1, 3, 10}) {
      ASSERT_EQ(QVXsetintparam(QVXgetenv(model), "SPX/MaxIterations", iterations), 0);
      // Primal simplex stops at a feasible point with (infeasible) duals.
      ASSERT_EQ(QVXsetintparam(QVXgetenv(model), "Method", 0), 0);
      ASSERT_EQ(QVXreset(model, 1), 0);  // no warm start
      optimize();
      double bound = 0;
      const int read = QVXgetdblattr(model, "DualObjVal", &bound);
      if (int_attr("HasSolution") == 0)
        EXPECT_EQ(read, QVX_ERR_NO_SOLN);
      else if (read == 0)
        EXPECT_LE(bound, optimum + tol) << iterations << " iterations";
      else
        EXPECT_EQ(read, QVX_ERR_DATA_NOT_AVAILABLE);
    }
  }
}

// 4y - z = 0, 8x + z = -19 over free integers has no solution (the left
// side of 8x + 4y = -19 is even), which HiGHS's presolve sees at once.
// Without presolve, HiGHS 1.15.1 dives without end, and a limit then makes
// it wind the dive up at a cost that grows with the square of its depth:
// with its own time limit alone, MaxTime 2 took 6.5 s and MaxTime 5 took 38 s.
// The limit ends both calls with their statuses; how far past it they end is
// measured by bench/time_limits, not here, where a loaded machine decides.
TEST_F(Solve, MaxTimeHoldsWhereHighsWouldWindUpPastIt) {
  for (int j = 0; j < 3; ++j) var('I', 0, -1e20, 1e20);
  add_row({1, 2}, {4, -1}, 0, 0);
  add_row({0, 2}, {8, 1}, -19, -19);
  ASSERT_EQ(QVXsetintparam(QVXgetenv(model), "Presolve", 0), 0);
  ASSERT_EQ(QVXsetdblparam(QVXgetenv(model), "MaxTime", 2), 0);
  struct Call {
    const char* name;
    int (*run)(QVXmodel);
    int result;
  };
  for (const Call& call : {Call{"QVXoptimize", QVXoptimize, 0},
                           Call{"QVXcomputeIIS", QVXcomputeIIS, QVX_ERR_ABORT_TIME_LIMIT}}) {
    SCOPED_TRACE(call.name);
    EXPECT_EQ(call.run(model), call.result);
    EXPECT_EQ(int_attr("Status"), QVX_STATUS_UNKNOWN);
    EXPECT_EQ(int_attr("HasSolution"), 0);
  }
}

// A time limit that ends a search before it settles leaves the best point
// found, and it meets the model. Minimise the misses of the market split's
// rows (slack columns, the split itself infeasible or too hard to settle in
// the time): a start with every binary at 0 is a point, so the status is
// SUB_OPTIMAL whatever the machine's speed, on HiGHS MIP and in our own
// branch-and-bound alike.
TEST_F(Solve, ATimeLimitEndsTheSearchWithItsBestPoint) {
  for (bool own_search : {false, true}) {
    SCOPED_TRACE(own_search ? "branch-and-bound" : "HiGHS MIP");
    QVXfreemodel(model);
    ASSERT_EQ(QVXnewmodel(env, &model, "m", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    market_split();
    const int binaries = int_attr("NumVars"), rows = int_attr("NumConstrs");
    std::vector<double> start(static_cast<size_t>(binaries), 0.0);
    for (int i = 0; i < rows; ++i) {
      const int over = int_attr("NumVars");
      var('C', 1, 0, 1e20);
      var('C', 1, 0, 1e20);
      const int row[] = {i, i};
      const int cols[] = {over, over + 1};
      const double vals[] = {-1, 1};
      ASSERT_EQ(QVXchgcoeffs(model, 2, row, cols, vals), 0);
    }
    std::vector<int> starts(static_cast<size_t>(binaries));
    for (int j = 0; j < binaries; ++j) starts[size_t(j)] = j;
    ASSERT_EQ(QVXsetdblattrlist(model, "Start", binaries, starts.data(), start.data()), 0);
    if (own_search) {
      ASSERT_EQ(QVXsetcallbackfunc(model, [](void*, void*, int, void*) { return 0; }, nullptr),
                0);
    }
    ASSERT_EQ(QVXsetdblparam(QVXgetenv(model), "MaxTime", 1), 0);
    optimize();
    EXPECT_EQ(int_attr("Status"), QVX_STATUS_SUB_OPTIMAL);
    ASSERT_EQ(int_attr("HasSolution"), 1);
    const int n = int_attr("NumVars");
    const std::vector<double> x = list("X", n);
    double objective = 0;
    // Within the tolerances the engines work to (MIP/IntegerTolerance and
    // the primal ones, 1e-6 by default).
    for (int j = 0; j < n; ++j) {
      if (j < binaries)
        EXPECT_NEAR(x[size_t(j)], std::round(x[size_t(j)]), 1e-6) << j;
      else
        objective += x[size_t(j)];
      EXPECT_GE(x[size_t(j)], -1e-6) << j;
      if (j < binaries) EXPECT_LE(x[size_t(j)], 1 + 1e-6) << j;
    }
    EXPECT_NEAR(dbl("ObjVal"), objective, 1e-6 * (1 + objective));
    EXPECT_LE(dbl("DualObjVal"), dbl("ObjVal") + 1e-6);
    // Each row, recomputed from the point.
    int nnz = 0;
    ASSERT_EQ(QVXgetconstrs(model, &nnz, nullptr, nullptr, nullptr, 0, rows), 0);
    std::vector<int> beg(static_cast<size_t>(rows)), ind(static_cast<size_t>(nnz));
    std::vector<double> val(static_cast<size_t>(nnz)), side(static_cast<size_t>(rows));
    ASSERT_EQ(QVXgetconstrs(model, &nnz, beg.data(), ind.data(), val.data(), 0, rows), 0);
    std::vector<int> all_rows(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) all_rows[size_t(i)] = i;
    ASSERT_EQ(QVXgetdblattrlist(model, "RHS", rows, all_rows.data(), side.data()), 0);
    for (int i = 0; i < rows; ++i) {
      double activity = 0;
      const int end = i + 1 < rows ? beg[size_t(i + 1)] : nnz;
      for (int k = beg[size_t(i)]; k < end; ++k)
        activity += val[size_t(k)] * x[size_t(ind[size_t(k)])];
      EXPECT_NEAR(activity, side[size_t(i)], 1e-6 * (1 + std::fabs(side[size_t(i)]))) << i;
    }
  }
}

TEST_F(Solve, ResolvingAfterASmallChangeWarmStarts) {
  random_lp(80, 60, 11);
  ASSERT_EQ(QVXsetintparam(QVXgetenv(model), "Presolve", 0), 0);
  optimize();
  const int cold = int_attr("SPX/NumIters");
  ASSERT_GT(cold, 5);
  const double before = dbl("ObjVal");
  const int zero[] = {0};
  double rhs = 0;
  ASSERT_EQ(QVXgetdblattrlist(model, "RHS", 1, zero, &rhs), 0);
  rhs *= 0.999;
  ASSERT_EQ(QVXsetdblattrlist(model, "RHS", 1, zero, &rhs), 0);
  optimize();
  EXPECT_LT(int_attr("SPX/NumIters"), cold / 2);
  EXPECT_GE(dbl("ObjVal"), before - 1e-9);  // a tighter row cannot improve a minimum
  // clearall drops the stored basis: the next solve starts cold again.
  ASSERT_EQ(QVXreset(model, 1), 0);
  optimize();
  EXPECT_GE(int_attr("SPX/NumIters"), cold / 2);
}

TEST_F(Solve, MethodsAgreeOnTheOptimum) {
  random_lp(40, 30, 3);
  double reference = 0;
  for (int method : {-1, 0, 1, 2}) {
    SCOPED_TRACE(method);
    ASSERT_EQ(QVXsetintparam(QVXgetenv(model), "Method", method), 0);
    ASSERT_EQ(QVXreset(model, 1), 0);
    optimize();
    EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
    if (method == -1) reference = dbl("ObjVal");
    EXPECT_NEAR(dbl("ObjVal"), reference, 1e-6);
  }
  // Interior point without crossover leaves no basis.
  ASSERT_EQ(QVXsetintparam(QVXgetenv(model), "SolutionTarget", 1), 0);
  optimize();
  int basis;
  const int zero[] = {0};
  EXPECT_EQ(QVXgetintattrlist(model, "ColBasis", 1, zero, &basis), QVX_ERR_DATA_NOT_AVAILABLE);
  EXPECT_GT(int_attr("IPM/NumIters"), 0);
}

TEST_F(Solve, IndicatorsNeedABinaryColumnWhenSolved) {
  var('B', 1, 0, 1);
  var('C', 1, 0, 1);
  const int first[] = {0};
  const double one = 1;
  ASSERT_EQ(QVXaddgenconstrIndicator(model, "", 0, 1, 1, first, &one, '<', 0), 0);
  optimize();
  const char c = 'C';
  ASSERT_EQ(QVXsetcharattrlist(model, "VType", 1, first, &c), 0);
  EXPECT_EQ(QVXoptimize(model), QVX_ERR_MODEL_INVALID_INDICATOR_COL_IDX);
  EXPECT_EQ(QVXoptimize(nullptr), QVX_ERR_INVALID_ARGUMENT);
}

TEST_F(Solve, CleanupRoundsIntegerBoundsInwardAllOrNothing) {
  var('I', 0, 0.2, 0.9999999);
  var('I', 0, -2.5, 3.5);
  var('C', 0, 0.5, 0.7);
  int changed = -1;
  ASSERT_EQ(QVXcleanupmilp(model, &changed), 0);
  EXPECT_EQ(changed, 2);
  std::vector<double> lb = list("LB", 3), ub = list("UB", 3);
  EXPECT_EQ(lb[0], 1);
  EXPECT_EQ(ub[0], 1);
  EXPECT_EQ(lb[1], -2);
  EXPECT_EQ(ub[1], 3);
  EXPECT_EQ(lb[2], 0.5);  // continuous columns are left alone
  char t;
  const int first[] = {0};
  ASSERT_EQ(QVXgetcharattrlist(model, "VType", 1, first, &t), 0);
  EXPECT_EQ(t, 'B');  // an integer within [0, 1] becomes binary
  var('I', 0, 0.2, 0.8);
  EXPECT_EQ(QVXcleanupmilp(model, &changed), QVX_ERR_MODEL_INVALID_INT_RELAX);
  EXPECT_EQ(list("UB", 2)[1], 3);
  EXPECT_EQ(QVXcleanupmilp(model, nullptr), QVX_ERR_INVALID_ARGUMENT);
}

// Coefficients anywhere in the library's range reach HiGHS as stored: none
// is dropped as negligible or refused as too large.
TEST_F(Solve, CoefficientsFarFromOneAreSolvedAsStored) {
  const struct {
    const char* name;
    char type;
    double upper, coefficient, rhs, optimum;
  } cases[] = {
      // min x: coefficient * x >= rhs within [0, upper].
      {"1e-10, LP", 'C', 1e12, 1e-10, 1, 1e10},
      {"1e-10, MIP", 'I', 1e12, 1e-10, 1, 1e10},
      {"2e-12, LP", 'C', 1e14, 2e-12, 1, 5e11},
      {"1e16, LP", 'C', 10, 1e16, 3e16, 3},
      {"1e16, MIP", 'I', 10, 1e16, 2.5e16, 3},
      {"9.9e19, LP", 'C', 10, 9.9e19, 9.9e19, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(QVXfreemodel(model), 0);
    ASSERT_EQ(QVXnewmodel(env, &model, "m", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    var(c.type, 1, 0, c.upper);
    add_row({0}, {c.coefficient}, c.rhs, 1e20);
    optimize();
    EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
    EXPECT_NEAR(dbl("ObjVal"), c.optimum, 1e-6 * c.optimum);
  }
}

// What HiGHS would drop is refused before solving, never solved without it.
TEST_F(Solve, CoefficientsHighsWouldDropAreRefused) {
  var('C', 1, 0, 1e20);
  var('C', 1, 0, 1e20);
  add_row({0, 1}, {1, 1}, 1, 1e20);
  const int row = 0, col = 1;
  const double tiny = 1e-13;
  ASSERT_EQ(QVXchgcoeffs(model, 1, &row, &col, &tiny), 0);
  EXPECT_EQ(QVXoptimize(model), QVX_ERR_ABORT_SOLVER_NOT_AVAILABLE);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_UNKNOWN);
  const double one = 1;
  ASSERT_EQ(QVXchgcoeffs(model, 1, &row, &col, &one), 0);
  optimize();
  quad(0, 0, 4e-13);  // x'Qx / 2 with Q = 8e-13
  EXPECT_EQ(QVXoptimize(model), QVX_ERR_ABORT_SOLVER_NOT_AVAILABLE);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_UNKNOWN);
}

TEST_F(Solve, CutoffThatNothingBeatsGivesUnknown) {
  // An integer x in [2, 10]: the optimum is 2 when minimising, 10 when
  // maximising.
  const struct {
    int sense;
    double cutoff;
    int status;
    double objective;
  } cases[] = {
      {1, 1.5, QVX_STATUS_UNKNOWN, 0},
      {-1, 10.5, QVX_STATUS_UNKNOWN, 0},
      {1, 5, QVX_STATUS_OPTIMAL, 2},
      {-1, 5, QVX_STATUS_OPTIMAL, 10},
  };
  var('I', 1, 2, 10);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "sense " << c.sense << ", cutoff " << c.cutoff);
    ASSERT_EQ(QVXsetintattr(model, "ModelSense", c.sense), 0);
    ASSERT_EQ(QVXsetdblparam(QVXgetenv(model), "MIP/Cutoff", c.cutoff), 0);
    optimize();
    EXPECT_EQ(int_attr("Status"), c.status);
    EXPECT_EQ(int_attr("HasSolution"), c.status == QVX_STATUS_OPTIMAL);
    if (c.status == QVX_STATUS_OPTIMAL) {
      EXPECT_NEAR(dbl("ObjVal"), c.objective, kTol);
    }
  }
}

// Freeing the model must end the solve at its next check. Without a time
// limit, nothing else would end this search.
TEST_F(Solve, FreeingTheModelStopsTheSolve) {
  market_split();
  std::atomic<bool> done{false};
  int result = 1;
  std::thread solver([&] {
    result = QVXoptimize(model);
    done = true;
  });
  // A running solve refuses changes; wait for that.
  while (!done && QVXsetdblattr(model, "ObjConst", 0) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool solving = !done;
  EXPECT_EQ(QVXfreemodel(model), 0);
  solver.join();
  model = nullptr;
  ASSERT_TRUE(solving) << "the solve ended before the model was freed";
  EXPECT_EQ(result, QVX_ERR_ERROR);
}

namespace {

// The registered interrupt check of the solves below: it counts its calls,
// tries to change the model from inside the solve, and answers "stop" from
// its `stop_at`-th call on.
struct Interrupt {
  QVXmodel model = nullptr;
  int stop_at = 0;
  std::atomic<int> calls{0};
  std::atomic<int> change{1};

  static int check(void* usrdata) {
    auto* self = static_cast<Interrupt*>(usrdata);
    const int call = ++self->calls;
    if (call == 1) self->change = QVXsetinterruptcheck(self->model, nullptr, nullptr);
    return call >= self->stop_at ? 1 : 0;
  }
};

}  // namespace

// Each engine's loop polls the check: HiGHS's MIP and simplex, our
// branch-and-bound (a callback sends the MIP there), DSDP, and the IIS
// search. The solve ends at the check's first "stop", as a user stop (the
// check is asked no more), not at its time limit; the next solve runs
// unwatched to its end.
TEST_F(Solve, TheInterruptCheckStopsEveryEngine) {
  enum Case { kHighsMip, kBranchAndBound, kSimplex, kDsdp, kIis };
  for (Case c : {kHighsMip, kBranchAndBound, kSimplex, kDsdp, kIis}) {
    SCOPED_TRACE(int(c));
    QVXfreemodel(model);
    ASSERT_EQ(QVXnewmodel(env, &model, "m", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    if (c == kHighsMip || c == kBranchAndBound || c == kIis) market_split();
    if (c == kBranchAndBound) {
      ASSERT_EQ(QVXsetcallbackfunc(model, [](void*, void*, int, void*) { return 0; }, nullptr), 0);
    }
    if (c == kSimplex) random_lp(300, 200, 7);
    if (c == kDsdp) {
      ASSERT_EQ(build_eigenvalue_model(model), 0);
    }
    const double time_limit = 60;
    ASSERT_EQ(QVXsetdblparam(QVXgetenv(model), "MaxTime", time_limit), 0);
    Interrupt interrupt;
    interrupt.model = model;
    interrupt.stop_at = 3;
    ASSERT_EQ(QVXsetinterruptcheck(model, Interrupt::check, &interrupt), 0);
    const int status = c == kIis ? QVXcomputeIIS(model) : QVXoptimize(model);
    EXPECT_EQ(interrupt.calls, 3);
    EXPECT_EQ(interrupt.change, QVX_ERR_ERROR);
    if (c == kIis) {
      EXPECT_EQ(status, QVX_ERR_ABORT_CTRL_C);
      continue;
    }
    EXPECT_EQ(status, 0);
    const int solution_status = int_attr("Status");
    EXPECT_TRUE(solution_status == QVX_STATUS_SUB_OPTIMAL ||
                solution_status == QVX_STATUS_UNKNOWN)
        << solution_status;
    if (c == kSimplex || c == kDsdp) {
      ASSERT_EQ(QVXsetinterruptcheck(model, nullptr, nullptr), 0);
      optimize();
      EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
      EXPECT_EQ(interrupt.calls, 3);
    }
  }
}
