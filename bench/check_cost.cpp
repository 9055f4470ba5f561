// What checking an engine's answer costs, on two paths:
//  - HiGHS: each model solved by HiGHS alone and through the library's
//    checks (the path QVXoptimize takes), alternately; printed are the
//    medians of HiGHS alone, of the engine's run inside the checked solve
//    and of the checks themselves (a MIP's fixed-integer LP included);
//  - for a MIP, our own branch-and-bound too (where a callback sends it):
//    the search's seconds and those spent checking its node relaxations'
//    answers (KKT, Farkas rays, rays, and any second route a failed check
//    took);
// each with the checks' share.
//
//   check_cost [--repeat N] [NAME ...]
//
// Models: `lp` (the banded covering LP of lp_build_solve, 20000 rows of 50
// entries, 10^6 nonzeros), and GLPK's example MIPs by name (as the library
// tests convert them; default: a spread of them that both searches solve
// within seconds here).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "api/objects.hpp"
#include "core/deadline.hpp"
#include "core/stop_flag.hpp"
#include "engines/bnb/bnb_engine.hpp"
#include "engines/certify/certified_solve.hpp"
#include "engines/classify.hpp"
#include "engines/highs/highs_engine.hpp"
#include "glpk_examples.hpp"
#include "zoduridado.h"

namespace {

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void check(int status, const char* what) {
  if (status) {
    std::fprintf(stderr, "%s failed: %d\n", what, status);
    std::exit(1);
  }
}

// The banded covering LP of lp_build_solve.
QVXmodel covering_lp(QVXenv env, int rows, int per_row) {
  QVXmodel model;
  check(QVXnewmodel(env, &model, "cover", 0, nullptr, nullptr, nullptr, nullptr, nullptr),
        "QVXnewmodel");
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const int cols = rows + per_row - 1;
  for (int j = 0; j < cols; ++j)
    check(QVXaddvar(model, 0, nullptr, nullptr, 'C', nullptr, 1.0 + (next() % 1000) / 100.0, 0.0,
                    1.0),
          "QVXaddvar");
  std::vector<int> ind(static_cast<size_t>(per_row));
  std::vector<double> val(static_cast<size_t>(per_row));
  for (int i = 0; i < rows; ++i) {
    for (int k = 0; k < per_row; ++k) {
      ind[size_t(k)] = i + k;
      val[size_t(k)] = 0.5 + (next() % 100) / 100.0;
    }
    check(QVXaddrangeconstr(model, per_row, ind.data(), val.data(), nullptr, 1.0, QVX_INFINITY),
          "QVXaddrangeconstr");
  }
  return model;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The HiGHS path's seconds and checks; false when HiGHS does not take the
// model (the row is then skipped).
bool measure_highs(const std::string& name, QVXmodel handle, int repeat) {
  std::shared_ptr<qvx::Model> model = qvx::Registry::instance().find(handle);
  qvx::ModelStore& store = model->store;
  const qvx::Parameters params = model->env->params;
  const qvx::Classification c = qvx::classify(store, false, params);
  const bool integer = c.model_class == qvx::ModelClass::kMixedInteger;
  if (!integer && c.model_class != qvx::ModelClass::kLinear) {
    std::printf("%-14s not an LP or MIP for HiGHS\n", name.c_str());
    return false;
  }
  qvx::highs::Problem problem;
  qvx::highs::build_problem(store, integer, false, params.get(qvx::kMipIntegerTolerance), problem);
  const qvx::Logger log;  // the checks log only what they refuse
  qvx::StopFlag stop;
  // The checks' own seconds come from the solve that ran them; HiGHS
  // alone beside it shows that the engine's time is the same.
  std::vector<double> alone, engine, checks;
  int status = 0;
  for (int r = 0; r < repeat; ++r) {
    {
      const qvx::Deadline deadline(stop, QVX_INFINITY);
      const double t = now();
      qvx::highs::solve(problem, params, deadline, log);
      alone.push_back(now() - t);
    }
    {
      const qvx::Deadline deadline(stop, QVX_INFINITY);
      const double t = now();
      const qvx::highs::Outcome o = qvx::certify::solve(problem, params, deadline, log);
      status = o.solution.status;
      checks.push_back(o.check_seconds);
      engine.push_back(now() - t - o.check_seconds);
    }
  }
  const double a = median(alone), e = median(engine), k = median(checks);
  std::printf("%-14s %8d %8d %4s  %10.4f %10.4f %10.4f %6.1f%% %2d", name.c_str(),
              problem.num_row, problem.num_col, integer ? "MIP" : "LP", a, e, k, 100 * k / e,
              status);
  return integer;
}

// Our branch-and-bound's seconds and those of its checks.
void measure_search(QVXmodel handle, int repeat) {
  std::shared_ptr<qvx::Model> model = qvx::Registry::instance().find(handle);
  const qvx::Parameters params = model->env->params;
  const qvx::Logger log;
  qvx::StopFlag stop;
  std::vector<double> total, checks;
  qvx::bnb::Outcome out;
  for (int r = 0; r < repeat; ++r) {
    const qvx::Deadline deadline(stop, QVX_INFINITY);
    const double t = now();
    out = qvx::bnb::solve(model->store, params, deadline, qvx::bnb::Options{}, log);
    total.push_back(now() - t);
    checks.push_back(out.check_seconds);
  }
  const double t = median(total), k = median(checks);
  std::printf("  %8lld %10.4f %10.4f %6.1f%% %2d", static_cast<long long>(out.nodes), t, k,
              100 * k / t, out.error ? out.error : out.solution.status);
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 5;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc)
      repeat = std::atoi(argv[++i]);
    else
      names.push_back(argv[i]);
  }
  if (names.empty())
    names = {"lp",       "bpp.mod",  "fctp.mod",      "food2.mod", "gap.mod", "misp.mod",
             "sat.mod",  "tsp.mod",  "sudoku.mod",    "zebra.mod"};
  QVXenv env;
  check(QVXemptyenv(&env), "QVXemptyenv");
  std::printf("%-14s %8s %8s %4s  %10s %10s %10s %7s %2s  %8s %10s %10s %7s %2s\n", "model", "rows",
              "columns", "", "HiGHS s", "engine s", "checks s", "share", "st", "nodes", "search s",
              "checks s", "share", "st");
  std::string why;
  const std::string folder = glpk::examples_folder(&why);
  const std::string work = (std::filesystem::temp_directory_path() / "zdd-check-cost").string();
  for (const std::string& name : names) {
    QVXmodel model = nullptr;
    if (name == "lp") {
      model = covering_lp(env, 20000, 50);
    } else {
      const glpk::Example* example = nullptr;
      for (const glpk::Example& e : glpk::examples())
        if (name == e.file) example = &e;
      const std::string file =
          example && !folder.empty() ? glpk::prepare(*example, folder, work, &why) : "";
      if (file.empty() || QVXreadmodel(env, file.c_str(), &model)) {
        std::printf("%-14s skipped: %s\n", name.c_str(), example ? why.c_str() : "not in the table");
        continue;
      }
    }
    if (measure_highs(name, model, repeat)) measure_search(model, repeat);
    std::printf("\n");
    QVXfreemodel(model);
  }
  QVXfreeenv(env);
  return 0;
}
