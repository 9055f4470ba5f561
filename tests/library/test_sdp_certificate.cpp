// The checks behind a semidefinite solve's status, on small models written
// out by hand: points measured against their rows' sides, rays that must
// keep every row and bound they could run into, Farkas certificates that
// must not lean on the sides' size, and multipliers whose bound is the
// Lagrangian value.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engines/dsdp/certificate.hpp"

namespace {

using qvx::dsdp::BlockTerm;
using qvx::dsdp::CheckTolerances;
using qvx::dsdp::ModelDirection;
using qvx::dsdp::SemidefiniteModel;
using qvx::dsdp::SparseVector;

constexpr double kInf = 1e20;

// One 2 x 2 PSD variable, no columns unless added; entries by packed
// position (0: X00, 1: X10, 2: X11), each off-diagonal one counted twice.
struct TwoByTwo {
  SemidefiniteModel m;
  TwoByTwo() { m.dim = {2}; m.obj_blocks = {{}}; }
  TwoByTwo& objective(int sense, SparseVector c) {
    m.sense = sense;
    m.obj_blocks[0] = std::move(c);
    return *this;
  }
  TwoByTwo& row(SparseVector s, double lo, double up) {
    m.lhs.push_back(lo);
    m.rhs.push_back(up);
    m.row_linear.push_back({});
    m.row_blocks.push_back({BlockTerm{0, std::move(s)}});
    return *this;
  }
};

std::vector<std::vector<double>> matrix(double x00, double x01, double x11) {
  return {{x00, x01, x01, x11}};
}

TEST(SemidefiniteChecks, PointsMissTheirRowsRelativeToTheSide) {
  // X00 - X11 = 0 and X10 (twice) = -0.5: along X00 = X11 the first row's
  // terms grow while its activity stays.
  TwoByTwo t;
  t.row({{0, 2}, {1, -1}}, 0, 0).row({{1}, {1}}, -0.5, -0.5);
  struct Case {
    const char* name;
    std::vector<std::vector<double>> x;
    bool within;
  };
  const Case cases[] = {
      {"on the rows", matrix(0.5, -0.25, 0.5), true},
      {"within the tolerance", matrix(0.5 + 4e-9, -0.25, 0.5), true},
      // Missing by 1e5 next to terms of 1e16: relative to the terms, it
      // would pass.
      {"a large point missing by 1e5", matrix(5e15 + 1e5, -0.25, 5e15), false},
      {"not positive semidefinite", matrix(0.1, -0.25, 0.1), false},
      {"not finite", matrix(NAN, -0.25, 0.5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qvx::dsdp::check_point(t.m, {}, c.x, 1e-8).within(1e-8), c.within);
  }
  EXPECT_DOUBLE_EQ(qvx::dsdp::check_point(t.m, {}, matrix(0.5 + 1e5, -0.25, 0.5), 1e-8).rows, 1e5);
}

TEST(SemidefiniteChecks, RaysKeepEveryRowAndBoundTheyCouldRunInto) {
  CheckTolerances tol;
  // max X00 with X11 = 1: X00 grows without limit along E00.
  TwoByTwo open;
  open.objective(-1, {{0}, {1}}).row({{2}, {1}}, 1, 1);
  // The same with X00 <= 10 (a row): bounded.
  TwoByTwo closed = open;
  closed.row({{0}, {1}}, -kInf, 10);
  // Beside X, a column x >= 0 that gains as it falls (max ... - x), in no row.
  TwoByTwo falling = open;
  falling.m.lb = {0};
  falling.m.ub = {kInf};
  falling.m.cost = {-1};
  // A column x >= 0 tied to X00 by the row x - X00 = 0.
  TwoByTwo tied = open;
  tied.m.lb = {0};
  tied.m.ub = {kInf};
  tied.m.cost = {0};
  tied.row({{0}, {-1}}, 0, 0);
  tied.m.row_linear.back() = {{0}, {1}};
  struct Case {
    const char* name;
    const SemidefiniteModel* model;
    ModelDirection ray;
    bool holds;
  };
  const Case cases[] = {
      {"along E00", &open.m, {{}, matrix(1, 0, 0), {}}, true},
      {"along E00, scaled", &open.m, {{}, matrix(1e12, 0, 0), {}}, true},
      {"with a miss of DSDP's size", &open.m, {{}, matrix(1, 0, 1e-10), {}}, true},
      {"changing the equality row", &open.m, {{}, matrix(1, 0, 1e-3), {}}, false},
      {"not positive semidefinite", &open.m, {{}, matrix(1, 0.1, 0), {}}, false},
      {"worsening", &open.m, {{}, matrix(-1, 0, 0), {}}, false},
      {"no direction", &open.m, {{}, matrix(0, 0, 0), {}}, false},
      {"into a one-sided row", &closed.m, {{}, matrix(1, 0, 0), {}}, false},
      {"a column through its bound", &falling.m, {{-1}, matrix(0, 0, 0), {}}, false},
      {"a column that follows its row", &tied.m, {{1}, matrix(1, 0, 0), {}}, true},
      {"a column that does not", &tied.m, {{0}, matrix(1, 0, 0), {}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qvx::dsdp::check_ray(*c.model, c.ray, tol), c.holds);
  }
}

TEST(SemidefiniteChecks, FarkasCertificatesDoNotLeanOnTheSidesSize) {
  CheckTolerances tol;
  // tr X = -1, proved impossible by y = -1: -tr X = 1, yet <-I, X> <= 0.
  TwoByTwo negative_trace;
  negative_trace.row({{0, 2}, {1, 1}}, -1, -1);
  // tr X = 1e9 is feasible, however far: G = I is no certificate, even
  // though 1 is tiny next to the margin 1e9.
  TwoByTwo far;
  far.row({{0, 2}, {1, 1}}, 1e9, 1e9);
  // X00 <= -1 (one-sided): y must lean on the finite side.
  TwoByTwo one_sided;
  one_sided.row({{0}, {1}}, -kInf, -1);
  struct Case {
    const char* name;
    const SemidefiniteModel* model;
    std::vector<double> y;
    bool holds;
  };
  const Case cases[] = {
      {"negative trace", &negative_trace.m, {-1}, true},
      {"negative trace, scaled", &negative_trace.m, {-1e9}, true},
      {"negative trace, wrong sign", &negative_trace.m, {1}, false},
      {"a feasible model with large points", &far.m, {1}, false},
      {"a side that is there", &one_sided.m, {-1}, true},
      {"a side that is not", &one_sided.m, {1}, false},
      {"no multipliers", &negative_trace.m, {0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qvx::dsdp::check_farkas(*c.model, {{}, {}, c.y}, tol), c.holds);
  }
}

TEST(SemidefiniteChecks, MultipliersProveTheirLagrangianBound) {
  CheckTolerances tol;
  // min X00 + 2 X11 subject to tr X = 1: optimum 1 at y = 1, Z = diag(0, 1).
  TwoByTwo t;
  t.objective(1, {{0, 2}, {1, 2}}).row({{0, 2}, {1, 1}}, 1, 1);
  qvx::Solution sol;
  sol.dual = {1};
  auto check = [&] { return qvx::dsdp::check_multipliers(t.m, sol, tol); };
  EXPECT_TRUE(check().feasible);
  EXPECT_DOUBLE_EQ(check().bound, 1);
  sol.dual = {0.5};  // feasible, a weaker bound
  EXPECT_TRUE(check().feasible);
  EXPECT_DOUBLE_EQ(check().bound, 0.5);
  sol.dual = {1.5};  // Z = diag(-0.5, 0.5): no bound at all
  EXPECT_FALSE(check().feasible);
  // As a row tr X >= 1 the multiplier must be at least 0; as tr X <= 1 at most 0.
  t.m.rhs = {kInf};
  sol.dual = {1};
  EXPECT_TRUE(check().feasible);
  t.m.lhs = {-kInf};
  t.m.rhs = {1};
  EXPECT_FALSE(check().feasible);
  sol.dual = {0};
  EXPECT_TRUE(check().feasible);
  EXPECT_DOUBLE_EQ(check().bound, 0);
}

TEST(SemidefiniteChecks, PositiveDefiniteAfterAShift) {
  const std::vector<double> singular = {1, 1, 1, 1}, indefinite = {1, 2, 2, 1};
  EXPECT_FALSE(qvx::dsdp::positive_definite_after_shift(singular, 2, 0));
  EXPECT_TRUE(qvx::dsdp::positive_definite_after_shift(singular, 2, 1e-12));
  EXPECT_FALSE(qvx::dsdp::positive_definite_after_shift(indefinite, 2, 0.9));  // eigenvalue -1
  EXPECT_TRUE(qvx::dsdp::positive_definite_after_shift(indefinite, 2, 1.1));
  EXPECT_FALSE(qvx::dsdp::positive_definite_after_shift({NAN, 0, 0, 1}, 2, 1));
}

}  // namespace
