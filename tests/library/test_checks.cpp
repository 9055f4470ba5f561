// The checks every engine answer passes (engines/certify/checks.hpp), on
// problems small enough to see through: each case is a claim (a point, a
// point with multipliers, a Farkas ray, a ray) and whether it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engines/certify/checks.hpp"
#include "engines/convexity.hpp"
#include "engines/highs/highs_engine.hpp"

namespace qvx::certify {
namespace {

constexpr double kInf = INFINITY;

// min c'x + x'Qx/2 over dense rows; Q dense and symmetric (lower triangle
// taken), `integer` marks integer columns.
struct Small {
  std::vector<double> cost;
  std::vector<std::vector<double>> q;  // empty: none
  std::vector<std::pair<double, double>> bounds;
  std::vector<std::vector<double>> rows;
  std::vector<std::pair<double, double>> sides;
  std::vector<int> integer;
};

highs::Problem problem_of(const Small& s) {
  highs::Problem p;
  p.num_col = int(s.cost.size());
  p.num_row = int(s.rows.size());
  p.cost = s.cost;
  for (const auto& [lo, hi] : s.bounds) {
    p.col_lower.push_back(lo);
    p.col_upper.push_back(hi);
  }
  for (const auto& [lo, hi] : s.sides) {
    p.row_lower.push_back(lo);
    p.row_upper.push_back(hi);
  }
  for (int j = 0; j < p.num_col; ++j) {
    p.a_start.push_back(int(p.a_index.size()));
    for (int i = 0; i < p.num_row; ++i)
      if (s.rows[size_t(i)][size_t(j)] != 0) {
        p.a_index.push_back(i);
        p.a_value.push_back(s.rows[size_t(i)][size_t(j)]);
      }
  }
  if (!s.q.empty()) {
    p.quadratic = true;
    for (int j = 0; j < p.num_col; ++j) {
      p.q_start.push_back(int(p.q_index.size()));
      for (int i = j; i < p.num_col; ++i)
        if (s.q[size_t(i)][size_t(j)] != 0) {
          p.q_index.push_back(i);
          p.q_value.push_back(s.q[size_t(i)][size_t(j)]);
        }
    }
  }
  if (!s.integer.empty()) {
    p.integer = true;
    p.integrality = s.integer;
  }
  return p;
}

enum class Claim { kFeasible, kIntegral, kOptimal, kFarkas, kRay };

struct Case {
  const char* name;
  Small problem;
  Claim claim;
  std::vector<double> x, y;  // the point (or ray) and the row multipliers (or Farkas ray)
  bool holds;
};

// min x + y over x + y >= 1 (row 0), x, y >= 0.
const Small kCover = {{1, 1}, {}, {{0, kInf}, {0, kInf}}, {{1, 1}}, {{1, kInf}}, {}};
// min x over 49x >= 49, x in [-1e15, 1e15]: the multiplier 1/49 leaves a
// reduced cost of 1e-16 by rounding, 1e15 away from the bound it prices.
const Small kHugeBox = {{1}, {}, {{-1e15, 1e15}}, {{49}}, {{49, kInf}}, {}};
// min (x + y)^2 / 2 + x over free x, y: unbounded along (-1, 1).
const Small kUnboundedQp = {{1, 0}, {{1, 1}, {1, 1}}, {{-kInf, kInf}, {-kInf, kInf}}, {}, {}, {}};
// x + y >= 3 and x + y <= 1 (rows 0 and 1), x, y in [0, 5].
const Small kCrossedRows = {{0, 0}, {}, {{0, 5}, {0, 5}}, {{1, 1}, {1, 1}}, {{3, kInf}, {-kInf, 1}}, {}};
// x >= 1 and x <= 1 - 1e-9: infeasible, but only within the tolerances.
const Small kTouchingRows = {{0}, {}, {{-kInf, kInf}}, {{1}, {1}}, {{1, kInf}, {-kInf, 1 - 1e-9}}, {}};
// Rows scaled by 1e6 and 1e-7, whose Farkas rays need multipliers 1e13
// apart: x + y >= 30 and x + y <= 1 with x, y in [0, 50] (still crossed
// with the second side relaxed by the tolerance, 1e-6 of the scaled row:
// 10 of x + y), and kTouchingRows scaled so.
const Small kCrossedScaledRows = {{0, 0}, {}, {{0, 50}, {0, 50}}, {{1e6, 1e6}, {1e-7, 1e-7}},
                                  {{3e7, kInf}, {-kInf, 1e-7}}, {}};
const Small kTouchingScaledRows = {
    {0}, {}, {{-kInf, kInf}}, {{1e6}, {1e-7}}, {{1e6, kInf}, {-kInf, 1e-7 * (1 - 1e-9)}}, {}};
// min -x over x >= 0, with and without the row x <= 5.
const Small kHalfLine = {{-1}, {}, {{0, kInf}}, {}, {}, {}};
const Small kCapped = {{-1}, {}, {{0, kInf}}, {{1}}, {{-kInf, 5}}, {}};
// min x^2 - x over free x: optimum at 1/2, curved along every direction.
const Small kParabola = {{-1}, {{2}}, {{-kInf, kInf}}, {}, {}, {}};
// min x over integer x in [0, 10].
const Small kInteger = {{1}, {}, {{0, 10}}, {}, {}, {1}};

const Case kCases[] = {
    {"point inside", kCover, Claim::kFeasible, {0.5, 0.5}, {}, true},
    {"point short of a row by the tolerance", kCover, Claim::kFeasible, {0.4999995, 0.5}, {}, true},
    {"point short of a row", kCover, Claim::kFeasible, {0.49, 0.5}, {}, false},
    {"point below a bound", kCover, Claim::kFeasible, {-0.01, 1.01}, {}, false},
    {"point not finite", kCover, Claim::kFeasible, {NAN, 1}, {}, false},
    {"integral point", kInteger, Claim::kIntegral, {3}, {}, true},
    {"fractional point", kInteger, Claim::kIntegral, {3.5}, {}, false},
    {"LP optimum with its multiplier", kCover, Claim::kOptimal, {0.3, 0.7}, {1}, true},
    {"LP optimum with a multiplier of the wrong sign", kCover, Claim::kOptimal, {0.3, 0.7}, {-1},
     false},
    {"LP point off its optimum", kCover, Claim::kOptimal, {1, 1}, {1}, false},
    {"LP optimum without multipliers", kCover, Claim::kOptimal, {0.3, 0.7}, {0}, false},
    {"LP optimum inside a huge box", kHugeBox, Claim::kOptimal, {1}, {1.0 / 49}, true},
    {"LP point off its optimum inside a huge box", kHugeBox, Claim::kOptimal, {2}, {1.0 / 49},
     false},
    {"unbounded QP called optimal", kUnboundedQp, Claim::kOptimal, {-5e6, 5e6 - 0.5}, {}, false},
    {"QP optimum", kParabola, Claim::kOptimal, {0.5}, {}, true},
    {"QP point near its optimum", kParabola, Claim::kOptimal, {0.5 + 1e-9}, {}, true},
    {"QP point off its optimum", kParabola, Claim::kOptimal, {0.6}, {}, false},
    {"Farkas ray of crossed rows", kCrossedRows, Claim::kFarkas, {}, {1, -1}, true},
    {"Farkas ray of either sign", kCrossedRows, Claim::kFarkas, {}, {-1, 1}, true},
    {"a combination that proves nothing", kCrossedRows, Claim::kFarkas, {}, {1, 1}, false},
    {"rows apart by less than the tolerance", kTouchingRows, Claim::kFarkas, {}, {1, -1}, false},
    {"Farkas ray of rows scaled 1e13 apart", kCrossedScaledRows, Claim::kFarkas, {}, {1e-6, -1e7},
     true},
    {"Farkas ray of rows scaled apart, judged in the model's terms", kTouchingScaledRows,
     Claim::kFarkas, {}, {1e-6, -1e7}, false},
    {"a combination of scaled rows that proves nothing", kCrossedScaledRows, Claim::kFarkas, {},
     {1e-6, 1e7}, false},
    {"ray of a half line", kHalfLine, Claim::kRay, {1}, {}, true},
    {"ray that leaves a row", kCapped, Claim::kRay, {1}, {}, false},
    {"ray along which the objective curves", kParabola, Claim::kRay, {1}, {}, false},
    {"ray of an unbounded QP", kUnboundedQp, Claim::kRay, {-1, 1}, {}, true},
    {"zero ray", kHalfLine, Claim::kRay, {0}, {}, false},
};

class Checks : public ::testing::TestWithParam<Case> {};

TEST_P(Checks, HoldOnlyWhereTheClaimIsTrue) {
  const Case& c = GetParam();
  const highs::Problem p = problem_of(c.problem);
  const HighsView view(p);
  const Tolerances tol;
  std::vector<double> y = c.y;
  y.resize(size_t(p.num_row), 0.0);
  Verdict v;
  switch (c.claim) {
    case Claim::kFeasible: v = check_feasible(view.problem(), c.x.data(), tol, false); break;
    case Claim::kIntegral: v = check_feasible(view.problem(), c.x.data(), tol, true); break;
    case Claim::kOptimal: v = check_optimal(view.problem(), c.x.data(), y.data(), tol); break;
    case Claim::kFarkas: v = check_farkas(view.problem(), y.data(), tol); break;
    case Claim::kRay: v = check_ray(view.problem(), c.x.data(), tol); break;
  }
  EXPECT_EQ(v.ok, c.holds) << c.name << ": " << v.why;
  if (!v.ok) EXPECT_FALSE(v.why.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, Checks, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* s = info.param.name; *s; ++s)
                             name += std::isalnum(static_cast<unsigned char>(*s)) ? *s : '_';
                           return name;
                         });

TEST(Checks, ASingleRowProvesInfeasibilityWhenItsSidesAreOutOfReach) {
  // Row 0 has no entries and needs 1; row 1 needs x + y >= 5 with both in
  // [0, 2]; row 2 can hold.
  const Small s = {{0, 0}, {}, {{0, 2}, {0, 2}},
                   {{0, 0}, {1, 1}, {1, -1}}, {{1, kInf}, {5, kInf}, {-1, 1}}, {}};
  const highs::Problem p = problem_of(s);
  const HighsView view(p);
  EXPECT_EQ(infeasible_row(view.problem(), Tolerances()), 0);
  const Small holds = {{0, 0}, {}, {{0, 2}, {0, 2}}, {{1, 1}}, {{4, kInf}}, {}};
  const highs::Problem q = problem_of(holds);
  EXPECT_EQ(infeasible_row(HighsView(q).problem(), Tolerances()), -1);
}

TEST(Checks, ReducedCostsAreTheGradientLessTheRowsPrices) {
  const highs::Problem p = problem_of(kUnboundedQp);
  const HighsView view(p);
  const double x[] = {1, 2};
  const std::vector<double> d = reduced_costs(view.problem(), x, nullptr);
  EXPECT_EQ(d, (std::vector<double>{4, 3}));
}

// Quadratic objectives, as terms v x_r x_c, whose convexity is decided
// before any engine sees them.
std::vector<QuadTerm> chain(int n, double square, double product) {
  std::vector<QuadTerm> t;
  for (int j = 0; j < n; ++j) t.push_back({j, j, square});
  for (int j = 0; j + 1 < n; ++j) t.push_back({j, j + 1, product});
  return t;
}

// Sum of (x_j - x_{j+1})^2: semidefinite and singular (constant x).
std::vector<QuadTerm> path(int n) {
  std::vector<QuadTerm> t;
  for (int j = 0; j + 1 < n; ++j) {
    t.push_back({j, j, 1});
    t.push_back({j + 1, j + 1, 1});
    t.push_back({j, j + 1, -2});
  }
  return t;
}

// Sum of (x_i - x_j)^2 over the edges of a side x side grid: semidefinite,
// singular (constant x), and filling in when factorised; `dent` is taken
// off the middle column's square, which makes it indefinite.
std::vector<QuadTerm> grid(int side, double dent) {
  std::vector<QuadTerm> t;
  auto edge = [&](int i, int j) {
    t.push_back({i, i, 1});
    t.push_back({j, j, 1});
    t.push_back({i, j, -2});
  };
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      if (c + 1 < side) edge(r * side + c, r * side + c + 1);
      if (r + 1 < side) edge(r * side + c, (r + 1) * side + c);
    }
  const int middle = side * side / 2;
  t.push_back({middle, middle, -dent});
  return t;
}

// hub * x_0^2 + sum over j > 0 of x_j^2 + 0.1 x_0 x_j: one column in every
// pair, convex exactly when hub > 0.0025 (n - 1).
std::vector<QuadTerm> arrow(int n, double hub) {
  std::vector<QuadTerm> t = {{0, 0, hub}};
  for (int j = 1; j < n; ++j) {
    t.push_back({j, j, 1});
    t.push_back({0, j, 0.1});
  }
  return t;
}

// (sum x)^2 less `dent` times each square: a dense block, semidefinite of
// rank one, indefinite with any dent.
std::vector<QuadTerm> all_pairs(int n, double dent) {
  std::vector<QuadTerm> t;
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) t.push_back({i, j, i == j ? 1 - dent : 2});
  return t;
}

// A random sparse block of n columns, three products a column, each
// square `slack` above the sum of its row's products (Gershgorin): definite
// for slack > 0, and far too much fill for any elimination. With `dented`,
// the first square is 0.005, which makes its 2 x 2 minors negative.
std::vector<QuadTerm> random_dominant(int n, double slack, bool dented) {
  std::mt19937 random(7);
  std::vector<QuadTerm> t;
  std::vector<double> row_sum(size_t(n), 0.0);
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < 3; ++k) {
      const int i = int(random() % unsigned(n));
      if (i == j) continue;
      const double v = (random() % 2 ? 1.0 : -1.0) * (1 + double(random() % 100) / 100);
      t.push_back({std::min(i, j), std::max(i, j), v});
      // x'Qx = 2 sum v x_r x_c: Q's entries are v, its diagonal twice the square's.
      row_sum[size_t(i)] += std::fabs(v);
      row_sum[size_t(j)] += std::fabs(v);
    }
  for (int j = 0; j < n; ++j)
    t.push_back({j, j, dented && j == 0 ? 0.005 : (row_sum[size_t(j)] + slack) / 2});
  return t;
}

struct ConvexityCase {
  const char* name;
  std::vector<QuadTerm> terms;
  int sense;
  Convexity expected;
};

TEST(Convexity, IsDecidedExactlyAtEverySize) {
  const ConvexityCase cases[] = {
      // Q = 2I + 1.8 (off-diagonal ones), least eigenvalue about -1.6,
      // while every 2x2 principal minor is positive.
      {"indefinite chain of 1,600", chain(1600, 1, 1.8), 1, Convexity::kNotConvex},
      {"indefinite chain of 1,400", chain(1400, 1, 1.8), 1, Convexity::kNotConvex},
      {"definite chain of 20,000", chain(20000, 1, 0.9), 1, Convexity::kConvex},
      {"concave chain maximised", chain(20000, -1, -0.9), -1, Convexity::kConvex},
      {"convex chain maximised", chain(20, 1, 0.9), -1, Convexity::kNotConvex},
      {"singular path of 20,000", path(20000), 1, Convexity::kConvex},
      {"singular grid of 3,721", grid(61, 0), 1, Convexity::kConvex},
      {"dented grid of 3,721", grid(61, 1e-3), 1, Convexity::kNotConvex},
      {"convex arrow of 100,000", arrow(100000, 300), 1, Convexity::kConvex},
      {"indefinite arrow of 100,000", arrow(100000, 200), 1, Convexity::kNotConvex},
      {"singular dense block", all_pairs(300, 0), 1, Convexity::kConvex},
      {"dented dense block", all_pairs(300, 1e-6), 1, Convexity::kNotConvex},
      {"singular dense block of 2,100", all_pairs(2100, 0), 1, Convexity::kConvex},
      {"dominant random block of 200,000", random_dominant(200000, 0.5, false), 1,
       Convexity::kConvex},
      {"dented random block of 200,000", random_dominant(200000, 0.5, true), 1,
       Convexity::kNotConvex},
      {"dented dense block of 2,100", all_pairs(2100, 1e-6), 1, Convexity::kNotConvex},
      {"a product alone", {{0, 1, 1}}, 1, Convexity::kNotConvex},
      {"a square cancelled by its own term", {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}}, 1,
       Convexity::kConvex},
  };
  for (const ConvexityCase& c : cases) {
    int columns = 0;
    for (const QuadTerm& t : c.terms) columns = std::max({columns, t.row + 1, t.col + 1});
    std::string why;
    EXPECT_EQ(int(objective_convexity(c.terms, columns, c.sense, why)), int(c.expected))
        << c.name;
  }
}

}  // namespace
}  // namespace qvx::certify
