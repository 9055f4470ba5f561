// The branch-and-bound's node relaxation from inside: what it does when
// HiGHS refuses a call, and which directions it accepts as rays. Neither
// shows through the C API, so this test is built from the engine's sources.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/deadline.hpp"
#include "core/log.hpp"
#include "core/params.hpp"
#include "core/stop_flag.hpp"
#include "engines/bnb/relaxation.hpp"
#include "engines/highs/highs_engine.hpp"

namespace qvx::bnb {
namespace {

// min -x0 - x1 over x0 >= 0, x1 >= 0, x0 - x1 <= 2, x0 + 2 x1 >= 1: unbounded
// along (1, 1), bounded along x0 alone.
class NodeRelaxation : public ::testing::Test {
 protected:
  void SetUp() override {
    ModelStore s;
    for (int j = 0; j < 2; ++j) s.add_column(0, QVX_INFINITY, -1, 'C', "", 0, nullptr, nullptr);
    const int ind[] = {0, 1};
    const double difference[] = {1, -1}, sum[] = {1, 2};
    s.add_row(2, ind, difference, -QVX_INFINITY, 2, "");
    s.add_row(2, ind, sum, 1, QVX_INFINITY, "");
    ASSERT_TRUE(highs::build_problem(s, false, false, 1e-6, problem));
    problem.relaxation = true;
    ASSERT_EQ(relaxation.create(problem, params, log, deadline), 0);
  }

  highs::Problem problem;
  Parameters params;
  Logger log;
  StopFlag stop;
  Deadline deadline{stop, QVX_INFINITY};
  Relaxation relaxation;
};

TEST_F(NodeRelaxation, ARefusedBoundChangeEndsEveryLaterRun) {
  ASSERT_EQ(relaxation.run(QVX_INFINITY, 1000), Relaxation::Result::kUnbounded);
  EXPECT_EQ(relaxation.refused(), nullptr);
  // A finite lower bound beyond HiGHS's infinity: HiGHS refuses it, and the
  // relaxation must not answer over the bounds HiGHS kept.
  relaxation.set_col_bounds(0, 1e300, HUGE_VAL);
  EXPECT_EQ(relaxation.run(QVX_INFINITY, 1000), Relaxation::Result::kRefused);
  ASSERT_NE(relaxation.refused(), nullptr);
  relaxation.set_col_bounds(0, 0, 1);
  EXPECT_EQ(relaxation.run(QVX_INFINITY, 1000), Relaxation::Result::kRefused);
}

TEST_F(NodeRelaxation, RaysAreCheckedAgainstTheRelaxationAsItStands) {
  ASSERT_EQ(relaxation.run(QVX_INFINITY, 1000), Relaxation::Result::kUnbounded);
  struct Case {
    std::vector<double> direction;
    bool ray;
  };
  const Case cases[] = {
      {{1, 1}, true},
      {{2e-10, 1}, true},  // the tiny entry counts as zero
      {{0, -1}, true},     // turned downhill: (0, 1)
      {{1, 0}, false},     // breaks x0 - x1 <= 2 (and turned, x0 >= 0)
      {{-1, 1}, false},    // the objective stays flat
      {{0, 0}, false},
      {{NAN, 1}, false},
  };
  for (const Case& c : cases) {
    std::vector<double> d = c.direction;
    EXPECT_EQ(relaxation.is_ray(d), c.ray) << c.direction[0] << " " << c.direction[1];
  }
  std::vector<double> found;
  ASSERT_TRUE(relaxation.find_ray(QVX_INFINITY, 1000, found));
  EXPECT_GT(found[1], 0);
  EXPECT_GE(found[1], found[0] - 1e-9);
  // An upper bound on x1 leaves no ray.
  relaxation.set_col_bounds(1, 0, 5);
  ASSERT_EQ(relaxation.run(QVX_INFINITY, 1000), Relaxation::Result::kOptimal);
  EXPECT_FALSE(relaxation.find_ray(QVX_INFINITY, 1000, found));
  std::vector<double> along = {1, 1};
  EXPECT_FALSE(relaxation.is_ray(along));
}

// min sum (x_j - t_j)^2 over x >= 0 and sum x <= 10^6, with every t_j about
// 100: HiGHS's regularisation (1e-7 |x|^2 / 2) moves each reduced cost by
// 1e-5, which the check refuses on the columns' infinite upper bounds, so
// the optimum is sought again without it.
TEST(QuadraticNodeRelaxation, ARefusedRegularisedOptimumIsPolishedWhereItStands) {
  constexpr int n = 40;
  highs::Problem p;
  p.quadratic = p.relaxation = true;
  p.num_col = n;
  p.num_row = 1;
  for (int j = 0; j < n; ++j) {
    const double target = 100 + j;
    p.offset += target * target;
    p.cost.push_back(-2 * target);
    p.col_lower.push_back(0);
    p.col_upper.push_back(HUGE_VAL);
    p.a_start.push_back(j);
    p.a_index.push_back(0);
    p.a_value.push_back(1);
    p.q_start.push_back(j);
    p.q_index.push_back(j);
    p.q_value.push_back(2);
  }
  p.row_lower = {-HUGE_VAL};
  p.row_upper = {1e6};
  Parameters params;
  Logger log;
  StopFlag stop;
  Deadline deadline{stop, QVX_INFINITY};
  Relaxation relaxation;
  ASSERT_EQ(relaxation.create(p, params, log, deadline), 0);
  ASSERT_EQ(relaxation.run(QVX_INFINITY, 100000), Relaxation::Result::kOptimal);
  EXPECT_NEAR(relaxation.objective(), 0, 1e-6);
  std::vector<double> x(n);
  relaxation.solution(x, nullptr);
  for (int j = 0; j < n; ++j) EXPECT_NEAR(x[size_t(j)], 100 + j, 1e-6);
  // The first run takes two iterations a column to free the columns from
  // their lower bounds; the second starts from its optimum and does not
  // do it again.
  EXPECT_LE(relaxation.iterations(), 2 * n + 5);
}

}  // namespace
}  // namespace qvx::bnb
