// Our own branch-and-bound: the model classes only it takes, checked against
// a brute-force oracle, and the limits, statuses and results of its solves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "tiny_oracle.hpp"

namespace {

class Lcg {
 public:
  explicit Lcg(unsigned seed) : state_(seed * 2654435761u + 1) {}
  int uniform(int lo, int hi) {  // inclusive
    state_ = state_ * 1103515245u + 12345u;
    return lo + int((state_ >> 16) % unsigned(hi - lo + 1));
  }

 private:
  unsigned state_;
};

tiny::Row row(std::vector<double> a, char sense, double rhs) { return {std::move(a), sense, rhs}; }

// max sum c x over four columns in [0, u], one knapsack row and a row that
// wants x0 or x3; SOS1 over all four with tied weights.
tiny::Model sos1_model(Lcg& r) {
  tiny::Model m;
  m.sense = -1;
  for (int j = 0; j < 4; ++j) m.add('C', 0, r.uniform(2, 6), r.uniform(1, 5));
  m.rows.push_back(row({1.0 * r.uniform(1, 3), 1.0 * r.uniform(1, 3), 1.0 * r.uniform(1, 3),
                        1.0 * r.uniform(1, 3)},
                       '<', r.uniform(4, 10)));
  m.rows.push_back(row({1, 0, 0, 1}, '>', 1));
  m.sos.push_back({1, {3, 1, 0, 2}, {2, 1, 2, 3}});  // columns 3 and 0 tie
  return m;
}

// A piecewise-linear choice: five weights on [0, 1] summing to 1, at most
// two adjacent ones nonzero (tied weights keep their given order).
tiny::Model sos2_model(Lcg& r) {
  tiny::Model m;
  m.sense = r.uniform(0, 1) ? 1 : -1;
  for (int j = 0; j < 5; ++j) m.add('C', 0, 1, r.uniform(-5, 5));
  const int y = m.add('C', -10, 10, 0);
  m.rows.push_back(row({1, 1, 1, 1, 1, 0}, '=', 1));
  // y = sum of breakpoint values times the weights, kept under a cap.
  std::vector<double> a(6);
  for (int j = 0; j < 5; ++j) a[size_t(j)] = r.uniform(-4, 4);
  a[size_t(y)] = -1;
  m.rows.push_back(row(a, '=', 0));
  m.rows.push_back(row({0, 0, 0, 0, 0, 1}, '<', r.uniform(-1, 3)));
  m.sos.push_back({2, {0, 1, 2, 3, 4}, {1, 2, 2, 3, 4}});
  return m;
}

// Two binaries switching rows on two continuous columns; the senses and
// active values cycle with the seed.
tiny::Model indicator_model(Lcg& r, unsigned seed) {
  tiny::Model m;
  m.sense = seed % 2 ? 1 : -1;
  const int z0 = m.add('B', 0, 1, r.uniform(-3, 3));
  const int z1 = m.add('B', 0, 1, r.uniform(-3, 3));
  m.add('C', 0, 8, r.uniform(-2, 2));
  m.add('C', 0, 8, r.uniform(-2, 2));
  m.rows.push_back(row({0, 0, 1, 1}, '>', r.uniform(1, 4)));
  m.rows.push_back(row({1, 1, 0, 0}, '>', 1));
  const char senses[] = {'<', '>', '='};
  m.indicators.push_back({z0, int(seed % 2),
                          row({0, 0, 1.0 * r.uniform(1, 3), 1.0 * r.uniform(-2, 2)},
                              senses[seed % 3], r.uniform(0, 6))});
  m.indicators.push_back({z1, int(seed / 2 % 2),
                          row({0, 0, 1.0 * r.uniform(-2, 2), 1.0 * r.uniform(1, 3)},
                              senses[(seed + 1) % 3], r.uniform(0, 6))});
  return m;
}

// A demand met by semi-continuous and semi-integer columns, each 0 or within
// its range, at a cost.
tiny::Model semi_model(Lcg& r) {
  tiny::Model m;
  for (int j = 0; j < 3; ++j) {
    const int lo = r.uniform(1, 3);
    m.add('S', lo, lo + r.uniform(1, 5), r.uniform(1, 6));
  }
  m.add('N', 2, 5, r.uniform(1, 6));
  m.rows.push_back(row({1, 1, 1, 1}, '>', r.uniform(3, 12)));
  m.rows.push_back(row({1, -1, 0, 0}, '<', r.uniform(0, 3)));
  return m;
}

// Three integers in [-3, 3] under a convex quadratic objective and a row.
tiny::Model integer_qp_model(Lcg& r) {
  tiny::Model m;
  for (int j = 0; j < 3; ++j) m.add('I', -3, 3, r.uniform(-6, 6));
  // L L' with L lower triangular: positive semidefinite.
  double l[3][3] = {{1.0 * r.uniform(1, 2), 0, 0},
                    {1.0 * r.uniform(-1, 1), 1.0 * r.uniform(1, 2), 0},
                    {1.0 * r.uniform(-1, 1), 1.0 * r.uniform(-1, 1), 0.5}};
  m.q.assign(3, std::vector<double>(3, 0));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) m.q[size_t(i)][size_t(j)] += l[i][k] * l[j][k] / 2;
  m.rows.push_back(row({1, 1, 1}, '>', r.uniform(-2, 3)));
  return m;
}

// An integer and a continuous column tied by a convex quadratic.
tiny::Model mixed_qp_model(Lcg& r) {
  tiny::Model m;
  m.add('I', -3, 3, r.uniform(-3, 3));
  m.add('C', -2, 4, r.uniform(-2, 2));
  const double k = r.uniform(1, 3) / 2.0;
  // (y - k x)^2 = y^2 - 2k xy + k^2 x^2
  m.q = {{k * k, -k}, {-k, 1}};
  m.rows.push_back(row({1, 1}, '<', r.uniform(0, 4) + 0.5));
  return m;
}

struct ModelClass {
  const char* name;
  std::function<tiny::Model(Lcg&, unsigned)> make;
  bool with_and_without_big_m;
};

class BranchAndBound : public ModelTest {
 protected:
  double dbl(const char* name) {
    double v = NAN;
    EXPECT_EQ(QVXgetdblattr(model, name, &v), 0) << name;
    return v;
  }
  std::vector<double> x(int n) {
    std::vector<int> ind(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) ind[size_t(j)] = j;
    std::vector<double> out(static_cast<size_t>(n));
    EXPECT_EQ(QVXgetdblattrlist(model, "X", n, ind.data(), out.data()), 0);
    return out;
  }
  void fresh_model() {
    QVXfreemodel(model);
    ASSERT_EQ(QVXnewmodel(env, &model, "m", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  }
  void set_int(const char* name, int v) { ASSERT_EQ(QVXsetintparam(QVXgetenv(model), name, v), 0); }
  void set_dbl(const char* name, double v) {
    ASSERT_EQ(QVXsetdblparam(QVXgetenv(model), name, v), 0);
  }
};

TEST_F(BranchAndBound, ModelClassesMatchABruteForceOracle) {
  const ModelClass classes[] = {
      {"SOS1", [](Lcg& r, unsigned) { return sos1_model(r); }, false},
      {"SOS2", [](Lcg& r, unsigned) { return sos2_model(r); }, false},
      {"indicator", indicator_model, true},
      {"semi-continuous and semi-integer", [](Lcg& r, unsigned) { return semi_model(r); }, false},
      {"integer QP", [](Lcg& r, unsigned) { return integer_qp_model(r); }, false},
      {"mixed-integer QP", [](Lcg& r, unsigned) { return mixed_qp_model(r); }, false},
  };
  int infeasible = 0;
  for (const ModelClass& c : classes)
    for (unsigned seed = 1; seed <= 12; ++seed)
      for (double big_m : {1e6, 1.0}) {
        if (big_m == 1.0 && !c.with_and_without_big_m) continue;
        SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed) +
                     " MIP/LinearizationBigM " + std::to_string(big_m));
        Lcg r(seed);
        const tiny::Model m = c.make(r, seed);
        const std::optional<double> expected = tiny::oracle(m);
        fresh_model();
        ASSERT_EQ(tiny::load(m, model), 0);
        set_dbl("MIP/LinearizationBigM", big_m);
        ASSERT_EQ(QVXoptimize(model), 0);
        if (!expected) {
          ++infeasible;
          EXPECT_EQ(int_attr("Status"), QVX_STATUS_INFEASIBLE);
          continue;
        }
        ASSERT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
        EXPECT_NEAR(dbl("ObjVal"), *expected, 1e-6 * std::max(1.0, std::fabs(*expected)));
        const std::vector<double> sol = x(m.n());
        EXPECT_TRUE(tiny::satisfies(m, sol, 1e-6));
        EXPECT_NEAR(m.objective(sol), dbl("ObjVal"), 1e-6);
      }
  EXPECT_LT(infeasible, 10);  // the table is mostly about optima
}

TEST_F(BranchAndBound, RelaxationsUnboundedOnlyUntilBranchingAreSolved) {
  struct Case {
    const char* name;
    std::function<void(tiny::Model&)> build;
    double optimum;
  };
  const Case cases[] = {
      // max x, x <= y, x and y never both nonzero: x = 0.
      {"SOS1 bounds what the relaxation does not",
       [](tiny::Model& m) {
         m.sense = -1;
         m.add('C', 0, 1e20, 1);
         m.add('C', 0, 1e20, 0);
         m.rows.push_back(row({1, -1}, '<', 0));
         m.sos.push_back({1, {0, 1}, {1, 2}});
       },
       0},
      // max x with x <= 5 when z = 1 and x <= 3 when z = 0; x has no upper
      // bound, so no big-M row exists.
      {"indicators without a big-M form",
       [](tiny::Model& m) {
         m.sense = -1;
         m.add('B', 0, 1, 0);
         m.add('C', 0, 1e20, 1);
         m.indicators.push_back({0, 1, row({0, 1}, '<', 5)});
         m.indicators.push_back({0, 0, row({0, 1}, '<', 3)});
       },
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tiny::Model m;
    c.build(m);
    fresh_model();
    ASSERT_EQ(tiny::load(m, model), 0);
    ASSERT_EQ(QVXoptimize(model), 0);
    EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
    EXPECT_NEAR(dbl("ObjVal"), c.optimum, 1e-6);
  }
  // A MIP whose relaxation stays unbounded: undecided without a solution.
  fresh_model();
  tiny::Model m;
  m.sense = -1;
  m.add('I', 0, 1e20, 1);
  m.add('C', 0, 1, 0);
  m.sos.push_back({1, {1}, {1}});
  ASSERT_EQ(tiny::load(m, model), 0);
  ASSERT_EQ(QVXoptimize(model), 0);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_INF_OR_UBD);
  EXPECT_EQ(int_attr("HasSolution"), 0);
}

TEST_F(BranchAndBound, NonConvexOrSemidefiniteIntegerModelsAreRefused) {
  tiny::Model m;
  m.add('I', -2, 2, 0);
  m.add('I', -2, 2, 0);
  m.q = {{0, 1}, {0, 0}};  // x*y is indefinite
  ASSERT_EQ(tiny::load(m, model), 0);
  EXPECT_EQ(QVXoptimize(model), QVX_ERR_ABORT_SOLVER_NOT_AVAILABLE);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_UNKNOWN);
  ASSERT_EQ(QVXdelq(model), 0);
  ASSERT_EQ(QVXaddpsdvar(model, 2, 0, nullptr, nullptr, "X"), 0);
  EXPECT_EQ(QVXoptimize(model), QVX_ERR_ABORT_SOLVER_NOT_AVAILABLE);
}

// A knapsack whose optimum takes many nodes to prove (Todd's family):
// max sum c x, sum c x <= floor(sum c / 2), x binary.
class HardKnapsack : public BranchAndBound {
 protected:
  void SetUp() override {
    BranchAndBound::SetUp();
    const int n = 15, k = 3;
    double total = 0;
    for (int j = 1; j <= n; ++j) {
      const double c = std::ldexp(1, k + n + 1) + std::ldexp(1, k + j) + 1;
      coef.push_back(c);
      total += c;
      ASSERT_EQ(QVXaddvar(model, 0, nullptr, nullptr, 'B', nullptr, c, 0, 1), 0);
    }
    capacity = std::floor(total / 2);
    std::vector<int> ind(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) ind[size_t(j)] = j;
    ASSERT_EQ(QVXaddrangeconstr(model, n, ind.data(), coef.data(), "cap", -1e20, capacity), 0);
    ASSERT_EQ(QVXsetintattr(model, "ModelSense", -1), 0);
    // A callback that does nothing sends the model to our branch-and-bound.
    ASSERT_EQ(QVXsetcallbackfunc(model, [](void*, void*, int, void*) { return 0; }, nullptr), 0);
    for (uint32_t subset = 0; subset < (1u << n); ++subset) {
      double v = 0;
      for (int j = 0; j < n; ++j)
        if (subset >> j & 1) v += coef[size_t(j)];
      if (v <= capacity) optimum = std::max(optimum, v);
    }
  }
  std::vector<double> coef;
  double capacity = 0, optimum = 0;
};

TEST_F(HardKnapsack, SolvesToOptimalityAndLeavesMipResults) {
  ASSERT_EQ(QVXoptimize(model), 0);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  EXPECT_EQ(dbl("ObjVal"), optimum);
  EXPECT_GE(dbl("DualObjVal"), optimum);
  EXPECT_LE(dbl("MIP/GapRel"), 1e-4);
  EXPECT_EQ(int_attr("HasSolution"), 1);
  EXPECT_GT(int_attr("SPX/NumIters"), 0);
  EXPECT_GE(dbl("SolutionTime"), dbl("SolverTime"));
  double v;
  int basis;
  const int zero[] = {0};
  EXPECT_EQ(QVXgetdblattrlist(model, "Activity", 1, zero, &v), 0);
  EXPECT_EQ(v, optimum);  // the row is the objective
  EXPECT_EQ(QVXgetdblattrlist(model, "DualSoln", 1, zero, &v), QVX_ERR_DATA_NOT_AVAILABLE);
  EXPECT_EQ(QVXgetdblattrlist(model, "RC", 1, zero, &v), QVX_ERR_DATA_NOT_AVAILABLE);
  EXPECT_EQ(QVXgetintattrlist(model, "ColBasis", 1, zero, &basis), QVX_ERR_DATA_NOT_AVAILABLE);
  EXPECT_EQ(QVXgetintattrlist(model, "RowBasis", 1, zero, &basis), QVX_ERR_DATA_NOT_AVAILABLE);
}

TEST_F(HardKnapsack, LimitsEndWithTheBestResultAndAnHonestStatus) {
  struct Case {
    const char* param;
    double value;
    bool expect_solution;
  };
  const Case cases[] = {
      {"MIP/MaxNodes", 3, true},  // the root's rounding gives a solution
      {"MIP/MaxNodes", 0, false},
      {"MIP/MaxSols", 1, true},
      {"MIP/MaxStallingNodes", 5, true},
      {"SPX/MaxIterations", 20, true},
      {"MaxTime", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.param) + " " + std::to_string(c.value));
    ASSERT_EQ(QVXresetparams(QVXgetenv(model)), 0);
    if (std::string(c.param) == "MaxTime")
      set_dbl(c.param, c.value);
    else
      set_int(c.param, int(c.value));
    ASSERT_EQ(QVXoptimize(model), 0);
    EXPECT_EQ(int_attr("Status"), c.expect_solution ? QVX_STATUS_SUB_OPTIMAL : QVX_STATUS_UNKNOWN);
    EXPECT_EQ(int_attr("HasSolution"), c.expect_solution ? 1 : 0);
    if (c.expect_solution) {  // found early, but not proven
      EXPECT_LE(dbl("ObjVal"), optimum);
      EXPECT_GT(dbl("DualObjVal"), optimum);
      EXPECT_GT(dbl("MIP/GapRel"), 1e-4);
    }
  }
}

TEST_F(HardKnapsack, GapsAndCutoffDecideWhatIsGoodEnough) {
  // A loose relative gap ends the search early, and says so.
  set_dbl("MIP/GapRel", 0.5);
  ASSERT_EQ(QVXoptimize(model), 0);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  EXPECT_LE(dbl("MIP/GapRel"), 0.5);
  EXPECT_LE(dbl("ObjVal"), optimum);

  // Maximising: a cutoff above the optimum leaves nothing wanted.
  ASSERT_EQ(QVXresetparams(QVXgetenv(model)), 0);
  set_dbl("MIP/Cutoff", optimum + 1);
  ASSERT_EQ(QVXoptimize(model), 0);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_UNKNOWN);
  EXPECT_EQ(int_attr("HasSolution"), 0);
  // At or below the optimum the cutoff only prunes.
  set_dbl("MIP/Cutoff", optimum);
  ASSERT_EQ(QVXoptimize(model), 0);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  EXPECT_EQ(dbl("ObjVal"), optimum);
}

TEST_F(BranchAndBound, StartValuesAreCompletedCheckedAndKept) {
  // min x0 + 2 x1 + 3 y, x0 + x1 >= 1, y >= 0.5 x0, SOS1 {x0, x1}: the start
  // sets x0 = 1 and leaves y to be completed (y = 0.5, objective 2.5).
  tiny::Model m;
  m.add('B', 0, 1, 1);
  m.add('B', 0, 1, 2);
  m.add('C', 0, 10, 3);
  m.rows.push_back(row({1, 1, 0}, '>', 1));
  m.rows.push_back(row({-0.5, 0, 1}, '>', 0));
  m.sos.push_back({1, {0, 1}, {1, 2}});
  ASSERT_EQ(tiny::load(m, model), 0);
  set_int("MIP/MaxNodes", 0);  // nothing but the start
  struct Start {
    std::vector<double> values;
    int status;
    double objective;
  };
  const double unset = QVX_UNDEFINED;
  const Start starts[] = {
      {{1, unset, unset}, QVX_STATUS_SUB_OPTIMAL, 2.5},
      {{1, 0, 0.5}, QVX_STATUS_SUB_OPTIMAL, 2.5},
      {{1, 1, 4}, QVX_STATUS_UNKNOWN, 0},   // breaks the SOS
      {{0.5, unset, unset}, QVX_STATUS_UNKNOWN, 0},  // not integral
  };
  const int all[] = {0, 1, 2};
  for (const Start& s : starts) {
    SCOPED_TRACE(s.values[0]);
    ASSERT_EQ(QVXsetdblattrlist(model, "Start", 3, all, s.values.data()), 0);
    ASSERT_EQ(QVXoptimize(model), 0);
    EXPECT_EQ(int_attr("Status"), s.status);
    if (s.status == QVX_STATUS_SUB_OPTIMAL) {
      EXPECT_NEAR(dbl("ObjVal"), s.objective, 1e-9);
      EXPECT_NEAR(x(3)[2], 0.5, 1e-9);
    }
  }
  // The search itself finds the optimum, x1 = 1 and y = 0 (objective 2).
  set_int("MIP/MaxNodes", 1000);
  ASSERT_EQ(QVXoptimize(model), 0);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  EXPECT_NEAR(dbl("ObjVal"), 2, 1e-9);
}

TEST_F(BranchAndBound, SemiColumnsWithEmptyRangesCanStillBeZero) {
  // A semi-continuous column whose range is empty can only be 0: that is a
  // feasible model, not crossed bounds.
  tiny::Model m;
  m.add('S', 5, 3, -1);
  m.add('N', 2, 4, 1);
  m.rows.push_back(row({1, 1}, '<', 10));
  ASSERT_EQ(tiny::load(m, model), 0);
  ASSERT_EQ(QVXoptimize(model), 0);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  EXPECT_EQ(dbl("ObjVal"), 0);
}

}  // namespace
