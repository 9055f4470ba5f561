// GLPK's example MIPs, read by our readers and solved by our own
// branch-and-bound (a callback that does nothing sends them there), each to
// its known optimum. No time limit: on a loaded machine a search takes longer,
// not another way; the node limit only keeps a search that lost its way from
// running on (the largest of them takes under 8000 nodes). The time each
// takes is bench/glpk_examples's to report.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>

#include "glpk_examples.hpp"
#include "zoduridado.h"

namespace {

constexpr int kMaxNodes = 200000;

int do_nothing(void*, void*, int, void*) { return 0; }

class GlpkExample : public ::testing::TestWithParam<glpk::Example> {};

TEST_P(GlpkExample, SolvedToItsOptimum) {
  const glpk::Example& e = GetParam();
  std::string why;
  const std::string folder = glpk::examples_folder(&why);
  if (folder.empty()) GTEST_SKIP() << why;
  // One folder per process: test processes may run side by side.
  const std::string work =
      ::testing::TempDir() + "glpk_examples_" + std::to_string(static_cast<long>(getpid()));
  const std::string file = glpk::prepare(e, folder, work, &why);
  ASSERT_FALSE(file.empty()) << why;

  QVXenv env = nullptr;
  QVXmodel model = nullptr;
  ASSERT_EQ(QVXemptyenv(&env), 0);
  ASSERT_EQ(QVXreadmodel(env, file.c_str(), &model), 0) << file;
  ASSERT_EQ(QVXsetcallbackfunc(model, do_nothing, nullptr), 0);
  ASSERT_EQ(QVXsetintparam(QVXgetenv(model), "MIP/MaxNodes", kMaxNodes), 0);
  ASSERT_EQ(QVXoptimize(model), 0);
  int status = -1;
  double objective = NAN;
  EXPECT_EQ(QVXgetintattr(model, "Status", &status), 0);
  EXPECT_EQ(status, QVX_STATUS_OPTIMAL) << "not solved within " << kMaxNodes << " nodes";
  ASSERT_EQ(QVXgetdblattr(model, "ObjVal", &objective), 0);
  EXPECT_NEAR(objective, e.optimum, 1e-6 * std::max(1.0, std::fabs(e.optimum)));
  QVXfreemodel(model);
  QVXfreeenv(env);
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
}

std::string test_name(const ::testing::TestParamInfo<glpk::Example>& info) {
  std::string name = info.param.file;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, GlpkExample, ::testing::ValuesIn(glpk::examples()), test_name);

}  // namespace
