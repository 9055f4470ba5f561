// Semidefinite models, solved by DSDP: closed forms, the SDPA example, every
// kind of bound and row, statuses, limits, and duals that agree with the
// primal solution and with the simplex solve of the same LP.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixture.hpp"

namespace {

constexpr double kTol = 1e-6;
const double kPi = std::acos(-1.0);

struct Cell {
  int r, c;
  double v;
};
using Cells = std::vector<Cell>;

Cells identity(int dim) {
  Cells cells;
  for (int i = 0; i < dim; ++i) cells.push_back({i, i, 1});
  return cells;
}

// The cells of a symmetric matrix's lower triangle, from all its entries.
Cells lower_cells(int dim, const std::vector<double>& full) {
  Cells cells;
  for (int r = 0; r < dim; ++r)
    for (int c = 0; c <= r; ++c)
      if (full[size_t(r * dim + c)] != 0) cells.push_back({r, c, full[size_t(r * dim + c)]});
  return cells;
}

// The symmetric matrix that coefficient cells stand for: a cell sets both
// (r, c) and (c, r), a later cell overwriting an earlier one.
std::vector<double> symmetric(int dim, const Cells& cells) {
  std::vector<double> s(static_cast<size_t>(dim * dim), 0.0);
  for (const Cell& c : cells) s[size_t(c.r * dim + c.c)] = s[size_t(c.c * dim + c.r)] = c.v;
  return s;
}

double inner(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0;
  for (size_t k = 0; k < a.size(); ++k) sum += a[k] * b[k];
  return sum;
}

// Eigenvalues of a small symmetric matrix, by cyclic Jacobi rotations.
std::vector<double> eigenvalues(std::vector<double> a, int n) {
  auto at = [&a, n](int r, int c) -> double& { return a[size_t(r * n + c)]; };
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) off += at(p, q) * at(p, q);
    if (off < 1e-30) break;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) {
        if (at(p, q) == 0) continue;
        const double theta = (at(q, q) - at(p, p)) / (2 * at(p, q));
        const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double kp = at(k, p), kq = at(k, q);
          at(k, p) = c * kp - s * kq;
          at(k, q) = s * kp + c * kq;
        }
        for (int k = 0; k < n; ++k) {
          const double pk = at(p, k), qk = at(q, k);
          at(p, k) = c * pk - s * qk;
          at(q, k) = s * pk + c * qk;
        }
      }
  }
  std::vector<double> values;
  for (int i = 0; i < n; ++i) values.push_back(at(i, i));
  return values;
}

double smallest_eigenvalue(const std::vector<double>& a, int n) {
  const std::vector<double> values = eigenvalues(a, n);
  return *std::min_element(values.begin(), values.end());
}

class Semidefinite : public ModelTest {
 protected:
  struct Term {
    int var;
    Cells cells;
  };
  using Linear = std::vector<std::pair<int, double>>;

  // Starts over with an empty model, for the next case of a table.
  void fresh() {
    QVXfreemodel(model);
    ASSERT_EQ(QVXnewmodel(env, &model, "m", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    dims_.clear();
  }
  int psd_var(int dim, const Cells& obj = {}) {
    std::vector<int> pos;
    std::vector<double> val;
    for (const Cell& c : obj) {
      pos.push_back(c.r * dim + c.c);
      val.push_back(c.v);
    }
    EXPECT_EQ(QVXaddpsdvar(model, dim, int(pos.size()), pos.data(), val.data(), nullptr), 0);
    dims_.push_back(dim);
    return int(dims_.size()) - 1;
  }
  void psd_row(const Linear& linear, const std::vector<Term>& terms, double lo, double up) {
    std::vector<int> ind, vars, beg, pos;
    std::vector<double> val, pval;
    for (const auto& [j, v] : linear) {
      ind.push_back(j);
      val.push_back(v);
    }
    for (const Term& t : terms) {
      vars.push_back(t.var);
      beg.push_back(int(pos.size()));
      for (const Cell& c : t.cells) {
        pos.push_back(c.r * dims_[size_t(t.var)] + c.c);
        pval.push_back(c.v);
      }
    }
    ASSERT_EQ(QVXaddrangepsdconstr(model, int(ind.size()), int(vars.size()), int(pos.size()),
                                   ind.data(), val.data(), vars.data(), beg.data(), pos.data(),
                                   pval.data(), nullptr, lo, up),
              0);
  }
  void set_sense(int sense) { ASSERT_EQ(QVXsetintattr(model, "ModelSense", sense), 0); }
  void set_param(const char* name, double value) {
    ASSERT_EQ(QVXsetdblparam(QVXgetenv(model), name, value), 0) << name;
  }
  void set_param(const char* name, int value) {
    ASSERT_EQ(QVXsetintparam(QVXgetenv(model), name, value), 0) << name;
  }
  // PsdX of variable k: all Dim^2 entries, row-major.
  std::vector<double> psd_x(int k) {
    const int dim = dims_[size_t(k)];
    int total = -1, beg = -1, rows = -1, cols = -1;
    EXPECT_EQ(QVXgetmatattrlist(model, "PsdX", 1, &k, &total, nullptr, nullptr, nullptr, nullptr,
                                nullptr),
              0);
    EXPECT_EQ(total, dim * dim);
    std::vector<int> pos(static_cast<size_t>(total));
    std::vector<double> val(static_cast<size_t>(total), NAN);
    EXPECT_EQ(
        QVXgetmatattrlist(model, "PsdX", 1, &k, &total, &beg, &rows, &cols, pos.data(), val.data()),
        0);
    EXPECT_EQ(beg, 0);
    EXPECT_EQ(rows, dim);
    EXPECT_EQ(cols, dim);
    for (int p = 0; p < total; ++p) EXPECT_EQ(pos[size_t(p)], p);
    return val;
  }
  // Whether solution attributes give NO_SOLN, as after a solve without one.
  void expect_no_solution() {
    double v;
    EXPECT_EQ(int_attr("HasSolution"), 0);
    EXPECT_EQ(QVXgetdblattr(model, "ObjVal", &v), QVX_ERR_NO_SOLN);
    int total, k = 0;
    if (!dims_.empty()) {
      EXPECT_EQ(QVXgetmatattrlist(model, "PsdX", 1, &k, &total, nullptr, nullptr, nullptr, nullptr,
                                  nullptr),
                QVX_ERR_NO_SOLN);
    }
  }
  // min <C, X> subject to tr X = 1 for the n x n second-difference matrix
  // C = tridiag(-1, 2, -1), whose least eigenvalue is 2 - 2 cos(pi / (n + 1)).
  double second_difference(int n) {
    Cells c;
    for (int i = 0; i < n; ++i) {
      c.push_back({i, i, 2});
      if (i + 1 < n) c.push_back({i + 1, i, -1});
    }
    const int k = psd_var(n, c);
    psd_row({}, {{k, identity(n)}}, 1, 1);
    return 2 - 2 * std::cos(kPi / (n + 1));
  }

  std::vector<int> dims_;
};

const char* const kSdpaExample =
    "\"Example 1: mDim = 3, nBLOCK = 1, {2}\"\n"
    "3 = mDIM\n"
    "1 = nBOLCK\n"
    "2 = bLOCKsTRUCT\n"
    "48 -8 20\n"
    "0 1 1 1 -11\n"
    "0 1 2 2 23\n"
    "1 1 1 1 10\n"
    "1 1 1 2 4\n"
    "2 1 2 2 -8\n"
    "3 1 1 2 -8\n"
    "3 1 2 2 -2\n";

}  // namespace

TEST_F(Semidefinite, TraceOneGivesTheExtremeEigenvalue) {
  const double root2 = std::sqrt(2.0);
  const Cells second_difference3 = {{0, 0, 2}, {1, 1, 2}, {2, 2, 2}, {0, 1, -1}, {1, 2, -1}};
  struct Case {
    const char* name;
    int dim;
    Cells cost;
    int sense;
    double expected;
  };
  const Case cases[] = {
      {"diagonal", 2, {{0, 0, 1}, {1, 1, 2}}, 1, 1},
      {"one triangle", 2, {{0, 0, 2}, {1, 0, 1}, {1, 1, 2}}, 1, 1},
      {"one triangle, maximised", 2, {{0, 0, 2}, {1, 0, 1}, {1, 1, 2}}, -1, 3},
      {"both triangles", 2, {{0, 0, 1}, {0, 1, 2}, {1, 0, 2}, {1, 1, 1}}, 1, -1},
      {"a later entry overwrites", 2, {{0, 1, 5}, {1, 0, 1}, {0, 0, 2}, {1, 1, 2}}, 1, 1},
      {"3 x 3", 3, second_difference3, 1, 2 - root2},
      {"3 x 3, maximised", 3, second_difference3, -1, 2 + root2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    psd_var(c.dim, c.cost);
    psd_row({}, {{0, identity(c.dim)}}, 1, 1);
    set_sense(c.sense);
    optimize();
    EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
    const double tol = kTol * std::max(1.0, std::fabs(c.expected));
    EXPECT_NEAR(dbl("ObjVal"), c.expected, tol);
    EXPECT_NEAR(dbl("DualObjVal"), c.expected, tol);
    // The multiplier of tr X = 1 is the eigenvalue itself.
    EXPECT_NEAR(list("DualSoln", 1)[0], c.expected, tol);
    EXPECT_NEAR(list("Activity", 1)[0], 1, kTol);
    const std::vector<double> x = psd_x(0);
    for (int r = 0; r < c.dim; ++r)
      for (int col = 0; col < r; ++col)
        EXPECT_EQ(x[size_t(r * c.dim + col)], x[size_t(col * c.dim + r)]);
    EXPECT_NEAR(inner(symmetric(c.dim, c.cost), x), c.expected, tol);
    EXPECT_GE(smallest_eigenvalue(x, c.dim), -kTol);
    EXPECT_GT(int_attr("IPM/NumIters"), 0);
  }
}

TEST_F(Semidefinite, SdpaExampleReadFromAFile) {
  // One name per process: copies of the suite may run side by side.
  const std::string file =
      ::testing::TempDir() + "zdd_sdpa_example_" + std::to_string(::getpid()) + ".dat-s";
  std::ofstream(file) << kSdpaExample;
  QVXfreemodel(model);
  model = nullptr;
  ASSERT_EQ(QVXreadmodel(env, file.c_str(), &model), 0);
  std::remove(file.c_str());
  dims_ = {2};
  EXPECT_EQ(int_attr("NumPsdVars"), 1);
  EXPECT_EQ(int_attr("NumConstrs"), 3);
  EXPECT_EQ(int_attr("NumVars"), 0);
  EXPECT_EQ(int_attr("ModelSense"), -1);

  // Its single feasible point is positive definite, so the sense does not matter.
  for (int sense : {-1, 1}) {
    SCOPED_TRACE(sense);
    set_sense(sense);
    optimize();
    EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
    EXPECT_NEAR(dbl("ObjVal"), -41.9, 41.9 * kTol);
    EXPECT_NEAR(dbl("DualObjVal"), -41.9, 41.9 * kTol);
    const std::vector<double> x = psd_x(0);
    const double expected[] = {5.9, -1.375, -1.375, 1};
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(x[k], expected[k], 1e-5);
    const std::vector<double> activity = list("Activity", 3);
    EXPECT_NEAR(activity[0], 48, 48 * kTol);
    EXPECT_NEAR(activity[2], 20, 20 * kTol);
  }
  // What a semidefinite solve does not produce.
  int basis;
  double gap;
  const int first[] = {0};
  EXPECT_EQ(QVXgetintattrlist(model, "RowBasis", 1, first, &basis), QVX_ERR_DATA_NOT_AVAILABLE);
  EXPECT_EQ(QVXgetdblattr(model, "MIP/GapAbs", &gap), QVX_ERR_DATA_NOT_AVAILABLE);
  EXPECT_EQ(int_attr("SPX/NumIters"), 0);
  EXPECT_GE(dbl("SolutionTime"), dbl("SolverTime"));
}

TEST_F(Semidefinite, ScalarColumnsOfEveryBoundKind) {
  // min x + X11 + 2 X22 subject to tr X = 1 and x + 2 X12 = 0. With
  // X12 = -x/2 and the largest X11 the rows allow, the objective is
  // f(x) = x + 1.5 - sqrt(1 - x^2) / 2, least at x = -2 / sqrt(5).
  auto f = [](double x) { return x + 1.5 - std::sqrt(1 - x * x) / 2; };
  auto slope = [](double x) { return 1 + x / (2 * std::sqrt(1 - x * x)); };
  const double best = -2 / std::sqrt(5.0);
  struct Case {
    const char* name;
    double lb, ub, x;
  };
  const Case cases[] = {
      {"free", -1e20, 1e20, best},
      {"lower bound, not reached", -1, 1e20, best},
      {"lower bound, reached", -0.5, 1e20, -0.5},
      {"upper bound, not reached", -1e20, 0, best},
      {"upper bound, reached", -1e20, -0.95, -0.95},
      {"boxed, inside", -2, 2, best},
      {"boxed, at its lower bound", -0.6, 0.3, -0.6},
      {"boxed, at its upper bound", -0.99, -0.9, -0.9},
      {"fixed", 0.6, 0.6, 0.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    var('C', 1, c.lb, c.ub);
    psd_var(2, {{0, 0, 1}, {1, 1, 2}});
    psd_row({}, {{0, identity(2)}}, 1, 1);
    psd_row({{0, 1}}, {{0, {{1, 0, 1}}}}, 0, 0);
    optimize();
    EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
    EXPECT_NEAR(dbl("ObjVal"), f(c.x), kTol);
    EXPECT_NEAR(list("X", 1)[0], c.x, kTol);
    // The multipliers converge more slowly than the values: about the square
    // root of the gap tolerance.
    const bool at_bound = c.x == c.lb || c.x == c.ub;
    EXPECT_NEAR(list("RC", 1)[0], at_bound ? slope(c.x) : 0, 1e-4);
    EXPECT_NEAR(list("Activity", 2)[1], 0, kTol);
  }
}

TEST_F(Semidefinite, RowsOfEveryKind) {
  const Cells cheap_first = {{0, 0, 1}, {1, 1, 2}};
  struct Case {
    const char* name;
    Cells cost;
    int sense;
    double lo, up;
    double objective, dual, activity;
  };
  const Case cases[] = {
      {"range, at its lower side", cheap_first, 1, 1, 3, 1, 1, 1},
      {"range, at its upper side", cheap_first, -1, 1, 3, 6, 2, 3},
      {"range, an indefinite cost", {{0, 0, 1}, {0, 1, 2}, {1, 1, 1}}, 1, -5, 4, -4, -1, 4},
      {"at most", {{0, 0, -1}, {1, 1, 2}}, 1, -1e20, 3, -3, -1, 3},
      {"at least", cheap_first, 1, 2, 1e20, 2, 1, 2},
      {"free", cheap_first, 1, -1e20, 1e20, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    psd_var(2, c.cost);
    psd_row({}, {{0, identity(2)}}, c.lo, c.up);
    set_sense(c.sense);
    optimize();
    EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
    EXPECT_NEAR(dbl("ObjVal"), c.objective, kTol * std::max(1.0, std::fabs(c.objective)));
    EXPECT_NEAR(dbl("DualObjVal"), c.objective, kTol * std::max(1.0, std::fabs(c.objective)));
    EXPECT_NEAR(list("DualSoln", 1)[0], c.dual, kTol);
    EXPECT_NEAR(list("Activity", 1)[0], c.activity, kTol);
  }
}

TEST_F(Semidefinite, ValuesBeyondTheSolversFirstBounds) {
  // min X11 + 2 X22 subject to a tr X = b: the objective is b / a and the
  // multiplier 1 / a. DSDP starts with the trace of X below 1e8 and the
  // multipliers within 1e7.
  struct Case {
    const char* name;
    double a, b;
  };
  const Case cases[] = {
      {"a large trace", 1, 1e9}, {"a large multiplier", 1e-8, 1e-8}, {"both moderate", 1e-3, 1e3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    psd_var(2, {{0, 0, 1}, {1, 1, 2}});
    psd_row({}, {{0, {{0, 0, c.a}, {1, 1, c.a}}}}, c.b, c.b);
    optimize();
    EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
    EXPECT_NEAR(dbl("ObjVal"), c.b / c.a, kTol * c.b / c.a);
    EXPECT_NEAR(list("DualSoln", 1)[0], 1 / c.a, kTol / c.a);
  }
}

TEST_F(Semidefinite, InfeasibleAndUnboundedModelsComeWithTheirCertificates) {
  // The points of a model whose rows leave only a half-line: DSDP's points
  // run into its bound on the trace of X, and such a point (widened twice,
  // with a trace of 1e16) was once reported SUB_OPTIMAL, or the solve
  // failed numerically.
  auto half_line = [&](int dim, const std::vector<std::vector<double>>& rows,
                       const std::vector<double>& sides, const std::vector<double>& cost) {
    psd_var(dim, lower_cells(dim, cost));
    for (size_t i = 0; i < rows.size(); ++i)
      psd_row({}, {{0, lower_cells(dim, rows[i])}}, sides[i], sides[i]);
    set_sense(-1);
  };
  struct Case {
    const char* name;
    std::function<void()> build;
    int status;
  };
  const Case cases[] = {
      {"negative trace",
       [&] {
         psd_var(2, identity(2));
         psd_row({}, {{0, identity(2)}}, -1, -1);
       },
       QVX_STATUS_INFEASIBLE},
      {"a diagonal entry without limit",  // min -X11 with X22 = 1
       [&] {
         psd_var(2, {{0, 0, -1}});
         psd_row({}, {{0, {{1, 1, 1}}}}, 1, 1);
       },
       QVX_STATUS_UNBOUNDED},
      {"scalar bounds against the matrix",  // x <= 1 and X11 <= tr X = 1
       [&] {
         var('C', 0, 0, 1);
         psd_var(2);
         psd_row({}, {{0, identity(2)}}, 1, 1);
         psd_row({{0, 1}}, {{0, {{0, 0, 1}}}}, 5, 5);
       },
       QVX_STATUS_INFEASIBLE},
      {"a row without terms",
       [&] {
         psd_var(2, identity(2));
         psd_row({}, {}, 1, 1);
       },
       QVX_STATUS_INFEASIBLE},
      {"a free column in no row, with a cost",
       [&] {
         var('C', 1, -1e20, 1e20);
         psd_var(2, identity(2));
         psd_row({}, {{0, identity(2)}}, 1, 1);
       },
       QVX_STATUS_UNBOUNDED},
      {"a column in no row that gains without limit",
       [&] {
         var('C', -1, 0, 1e20);
         psd_var(2, identity(2));
         psd_row({}, {{0, identity(2)}}, 1, 1);
       },
       QVX_STATUS_UNBOUNDED},
      {"2 x 2 on a half-line: max X00, 3 X11 - 3 X00 = 0, X00 - 4 X01 + 3 X11 = 1",
       [&] { half_line(2, {{-3, 0, 0, 3}, {1, -2, -2, 3}}, {0, 1}, {1, 0, 0, 0}); },
       QVX_STATUS_UNBOUNDED},
      {"3 x 3 on a half-line: five rows",
       [&] {
         half_line(3,
                   {{2, -3, 1, -3, 4, -2, 1, -2, -2},
                    {4, -3, 1, -3, 2, -1, 1, -1, 4},
                    {2, -2, 3, -2, 2, 1, 3, 1, 4},
                    {0, 0, 0, 0, 0, -1, 0, -1, -2},
                    {-4, 2, -3, 2, 0, 1, -3, 1, 0}},
                   {4, 24, 28, -8, -12}, {2, 0, 0, 0, 0, 0, 0, 0, 1});
       },
       QVX_STATUS_UNBOUNDED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    c.build();
    optimize();
    EXPECT_EQ(int_attr("Status"), c.status);
    EXPECT_EQ(int_attr("HasPrimalRay"), c.status == QVX_STATUS_UNBOUNDED);
    EXPECT_EQ(int_attr("HasDualRay"), c.status == QVX_STATUS_INFEASIBLE);
    expect_no_solution();
  }
}

TEST_F(Semidefinite, LimitsAndTolerances) {
  const double expected = second_difference(12);
  optimize();
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  EXPECT_NEAR(dbl("ObjVal"), expected, kTol);
  const int iterations = int_attr("IPM/NumIters");

  set_param("IPM/GapTolerance", 1e-3);
  optimize();
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  EXPECT_LT(int_attr("IPM/NumIters"), iterations);
  EXPECT_NEAR(dbl("ObjVal"), expected, 1e-2);
  set_param("IPM/GapTolerance", 1e-8);

  set_param("IPM/MaxIterations", 2);
  optimize();  // a limit ends the solve with a status, not an error
  EXPECT_LE(int_attr("IPM/NumIters"), 2);
  EXPECT_NE(int_attr("Status"), QVX_STATUS_OPTIMAL);
  set_param("IPM/MaxIterations", 2147483647);

  set_param("MaxTime", 0.0);
  optimize();
  EXPECT_LE(int_attr("IPM/NumIters"), 1);
  const int status = int_attr("Status");
  EXPECT_TRUE(status == QVX_STATUS_UNKNOWN || status == QVX_STATUS_SUB_OPTIMAL) << status;
}

TEST_F(Semidefinite, DualsMeetThePrimalSolution) {
  // min <C, X> + x over a 3 x 3 X and x >= 0, with tr X = 1, a row that
  // holds X01 from one triangle (so twice) and x, and a range on X22.
  const Cells cost = {{0, 0, 2}, {1, 0, 1}, {1, 1, 3}, {2, 1, 1}, {2, 2, 4}};
  const Cells coupling = {{0, 1, 1}}, corner = {{2, 2, 1}};
  var('C', 1, 0, 1e20);
  psd_var(3, cost);
  psd_row({}, {{0, identity(3)}}, 1, 1);
  psd_row({{0, 1}}, {{0, coupling}}, 0.2, 1e20);
  psd_row({}, {{0, corner}}, 0.1, 0.5);
  optimize();
  ASSERT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  EXPECT_NEAR(dbl("DualObjVal"), dbl("ObjVal"), kTol);

  const std::vector<double> y = list("DualSoln", 3), activity = list("Activity", 3);
  const std::vector<double> x = psd_x(0);
  // Z = C - sum_i y_i A_i is the dual slack: positive semidefinite, and
  // orthogonal to X.
  std::vector<double> z = symmetric(3, cost);
  const std::vector<Cells> a = {identity(3), coupling, corner};
  for (size_t i = 0; i < 3; ++i) {
    const std::vector<double> ai = symmetric(3, a[i]);
    for (size_t k = 0; k < z.size(); ++k) z[k] -= y[i] * ai[k];
  }
  EXPECT_GE(smallest_eigenvalue(z, 3), -kTol);
  EXPECT_NEAR(inner(x, z), 0, kTol);
  // The scalar column and the one-sided rows: complementary too.
  const double rc = list("RC", 1)[0], column = list("X", 1)[0];
  EXPECT_NEAR(rc, 1 - y[1], kTol);
  EXPECT_GE(rc, -kTol);
  EXPECT_NEAR(rc * column, 0, kTol);
  EXPECT_GE(y[1], -kTol);
  EXPECT_NEAR(y[1] * (activity[1] - 0.2), 0, kTol);
  EXPECT_NEAR(y[2] * (activity[2] - (y[2] > 0 ? 0.1 : 0.5)), 0, kTol);
  EXPECT_NEAR(activity[0], 1, kTol);
  EXPECT_NEAR(activity[1], 2 * x[1] + column, kTol);
}

TEST_F(Semidefinite, AnLpAgreesWithTheSimplexSolve) {
  // max 3a + 5b: a <= 4, 2b <= 12, 3a + 2b <= 18, 1 <= a + b <= 100, a, b >= 0,
  // as an LP, with scalar columns beside an unused PSD variable, and with
  // a and b as 1 x 1 PSD variables.
  enum class Form { kLp, kScalarColumns, kPsdColumns };
  const double cost[] = {3, 5};
  const std::vector<Linear> rows = {{{0, 1}}, {{1, 2}}, {{0, 3}, {1, 2}}, {{0, 1}, {1, 1}}};
  const double lo[] = {-1e20, -1e20, -1e20, 1}, up[] = {4, 12, 18, 100};
  auto build = [&](Form form) {
    fresh();
    for (double c : cost) {
      if (form == Form::kPsdColumns)
        psd_var(1, {{0, 0, c}});
      else
        var('C', c, 0, 1e20);
    }
    if (form == Form::kScalarColumns) psd_var(2);
    for (size_t i = 0; i < rows.size(); ++i) {
      std::vector<Term> terms;
      if (form == Form::kPsdColumns)
        for (const auto& [j, v] : rows[i]) terms.push_back({j, {{0, 0, v}}});
      psd_row(form == Form::kPsdColumns ? Linear{} : rows[i], terms, lo[i], up[i]);
    }
    set_sense(-1);
  };
  build(Form::kLp);
  optimize();
  const double objective = dbl("ObjVal");
  const std::vector<double> duals = list("DualSoln", 4), values = list("X", 2), rc = list("RC", 2);
  ASSERT_NEAR(objective, 36, kTol);

  for (Form form : {Form::kScalarColumns, Form::kPsdColumns}) {
    SCOPED_TRACE(form == Form::kPsdColumns ? "1 x 1 PSD variables" : "scalar columns");
    build(form);
    optimize();
    EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
    EXPECT_NEAR(dbl("ObjVal"), objective, 36 * kTol);
    EXPECT_NEAR(dbl("DualObjVal"), objective, 36 * kTol);
    const std::vector<double> y = list("DualSoln", 4);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(y[i], duals[i], kTol) << i;
    for (int j = 0; j < 2; ++j) {
      if (form == Form::kPsdColumns) {
        EXPECT_NEAR(psd_x(j)[0], values[size_t(j)], kTol);
      } else {
        EXPECT_NEAR(list("X", 2)[size_t(j)], values[size_t(j)], kTol);
        EXPECT_NEAR(list("RC", 2)[size_t(j)], rc[size_t(j)], kTol);
      }
    }
  }
}

TEST_F(Semidefinite, AnEliminationThatOverflowsFailsWithoutReachingTheSolver) {
  // The free column's only row holds it with 1e-300: eliminating it through
  // that row multiplies its cost by 1e300.
  var('C', 1e19, -1e20, 1e20);
  psd_var(2, identity(2));
  psd_row({}, {{0, identity(2)}}, 1, 1);
  psd_row({{0, 1e-300}}, {{0, {{1, 0, 1}}}}, 0, 0);
  EXPECT_EQ(QVXoptimize(model), QVX_ERR_INTERIOR_NUMERIC);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_UNKNOWN);
}

TEST_F(Semidefinite, ModelsNoEngineTakesAreRefused) {
  struct Case {
    const char* name;
    std::function<void()> add;
  };
  const Case cases[] = {
      {"an integer column", [&] { var('I', 1, 0, 10); }},
      {"a binary column", [&] { var('B', 1, 0, 1); }},
      {"a semi-continuous column", [&] { var('S', 1, 1, 2); }},
      {"a quadratic objective",
       [&] {
         var('C', 0, 0, 1);
         const int zero = 0;
         const double one = 1;
         ASSERT_EQ(QVXaddqpterms(model, 1, &zero, &zero, &one), 0);
       }},
      {"an SOS constraint",
       [&] {
         var('C', 0, 0, 1);
         var('C', 0, 0, 1);
         const int type = 1, beg = 0, members[] = {0, 1};
         ASSERT_EQ(QVXaddsos(model, 1, 2, &type, &beg, members, nullptr), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    psd_var(2, identity(2));
    psd_row({}, {{0, identity(2)}}, 1, 1);
    c.add();
    EXPECT_EQ(QVXoptimize(model), QVX_ERR_ABORT_SOLVER_NOT_AVAILABLE);
    EXPECT_EQ(int_attr("Status"), QVX_STATUS_UNKNOWN);
  }
}

// A 26-byte file declares one block of 46340 rows: its X alone takes 8.6 GB
// in DSDP's packed form. Under an address-space limit a little above what
// the process already holds, the solve must end with NOMEMORY (not a
// numerical failure) without touching that memory; the child process keeps
// the limit to itself.
TEST(SemidefiniteMemory, ABlockBeyondTheMemoryGivesNomemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#else
  const std::string file =
      ::testing::TempDir() + "zdd_huge_block_" + std::to_string(::getpid()) + ".dat-s";
  std::ofstream(file) << "1\n1\n46340\n1\n1 1 1 1 1\n";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto solve_under_a_limit = [&file] {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = rlim_t(pages) * 4096 + (rlim_t(1) << 30);
    const rlimit cap{limit, limit};
    if (setrlimit(RLIMIT_AS, &cap)) std::exit(2);
    QVXenv env = nullptr;
    QVXmodel model = nullptr;
    if (QVXemptyenv(&env) || QVXreadmodel(env, file.c_str(), &model)) std::exit(3);
    const int error = QVXoptimize(model);
    std::fprintf(stderr, "QVXoptimize: %d\n", error);
    std::exit(error == QVX_ERR_NOMEMORY ? 0 : 1);
  };
  EXPECT_EXIT(solve_under_a_limit(), ::testing::ExitedWithCode(0), "QVXoptimize: -2\n");
  std::remove(file.c_str());
#endif
}

TEST_F(Semidefinite, SolvesOnSeveralThreadsStayCorrectAndQuiet) {
  // DSDP keeps process-wide state and prints when overlapping solves disturb
  // it; only our own log lines may appear.
  constexpr int kThreads = 4;
  std::vector<double> got(kThreads, NAN), want(kThreads, NAN);
  ::testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const int n = 20 + t;
      QVXenv e = nullptr;
      QVXmodel m = nullptr;
      if (QVXemptyenv(&e) || QVXnewmodel(e, &m, "", 0, nullptr, nullptr, nullptr, nullptr, nullptr))
        return;
      std::vector<int> pos, diag;
      std::vector<double> val, ones;
      for (int i = 0; i < n; ++i) {
        pos.push_back(i * n + i);
        val.push_back(2);
        if (i + 1 < n) {
          pos.push_back((i + 1) * n + i);
          val.push_back(-1);
        }
        diag.push_back(i * n + i);
        ones.push_back(1);
      }
      const int first = 0, beg = 0;
      if (QVXaddpsdvar(m, n, int(pos.size()), pos.data(), val.data(), nullptr) == 0 &&
          QVXaddrangepsdconstr(m, 0, 1, n, nullptr, nullptr, &first, &beg, diag.data(), ones.data(),
                               nullptr, 1, 1) == 0 &&
          QVXoptimize(m) == 0)
        QVXgetdblattr(m, "ObjVal", &got[size_t(t)]);
      want[size_t(t)] = 2 - 2 * std::cos(kPi / (n + 1));
      QVXfreemodel(m);
      QVXfreeenv(e);
    });
  for (std::thread& t : threads) t.join();
  const std::string out = ::testing::internal::GetCapturedStdout();
  for (int t = 0; t < kThreads; ++t) EXPECT_NEAR(got[size_t(t)], want[size_t(t)], kTol) << t;
  std::istringstream lines(out);
  std::string line;
  const char* const ours[] = {"Optimizing model", "Engine: DSDP", "Largest row violation",
                              "Result:", "Time:"};
  while (std::getline(lines, line)) {
    bool known = false;
    for (const char* prefix : ours) known = known || line.rfind(prefix, 0) == 0;
    EXPECT_TRUE(known) << line;
  }
}
