// What checking node relaxations costs in our branch-and-bound: GLPK's
// example MIPs solved by the branch-and-bound (as a callback would send
// them there), with the seconds spent checking each relaxation's answer
// (KKT, Farkas rays, rays, and any second route a failed check took) beside
// the search's own, as medians over the repeats.
//
//   bnb_check_cost [--repeat N] [NAME ...]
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
#include "glpk_examples.hpp"
#include "zoduridado.h"

namespace {

// Seconds on the steady clock; only differences between two calls mean anything.
double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Takes its own copy so the sort leaves the caller's samples in place; with an even count it
// returns the upper of the two middle values, e.g. four samples give the third smallest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs our branch-and-bound on the model `repeat` times and prints one row of medians; the node
// count and status come from the last run only.
void measure(const std::string& name, QVXmodel handle, int repeat) {
  std::shared_ptr<qvx::Model> model = qvx::Registry::instance().find(handle);
  const qvx::ModelStore& store = model->store;
  const qvx::Parameters params = model->env->params;
  const qvx::Logger log;
  qvx::StopFlag stop;
  std::vector<double> total, checks;
  qvx::bnb::Outcome out;
  for (int r = 0; r < repeat; ++r) {
    // A fresh deadline with no time limit for each run, so no run inherits another's clock.
    const qvx::Deadline deadline(stop, QVX_INFINITY);
    const double t = now();
    out = qvx::bnb::solve(store, params, deadline, qvx::bnb::Options{}, log);
    total.push_back(now() - t);
    checks.push_back(out.check_seconds);
  }
  // The share is the check median over the search median: 0.2 s of checks in a 2.0 s search prints
  // 10.00%.
  const double t = median(total), k = median(checks);
  // The status column shows the engine's error code when it set one, otherwise the solution
  // status.
  std::printf("%-14s %8d %8d %8lld  %10.4f %10.4f  %6.2f%%  status %d\n", name.c_str(),
              store.num_rows(), store.num_cols(), static_cast<long long>(out.nodes), t, k,
              100 * k / t, out.error ? out.error : out.solution.status);
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    // `--repeat` without a following value is taken as a model name.
    if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc)
      repeat = std::atoi(argv[++i]);
    else
      names.push_back(argv[i]);
  }
  if (names.empty())
    names = {"bpp.mod", "cflsq.mod", "furnace.mod", "gap.mod", "hashi.mod", "pbn.mod",
             "sudoku.mod", "zebra.mod"};
  QVXenv env;
  if (QVXemptyenv(&env)) return 1;
  std::printf("%-14s %8s %8s %8s  %10s %10s  %7s\n", "model", "rows", "columns", "nodes",
              "search s", "checks s", "share");
  std::string why;
  const std::string folder = glpk::examples_folder(&why);
  const std::string work = (std::filesystem::temp_directory_path() / "zdd-bnb-check-cost").string();
  for (const std::string& name : names) {
    const glpk::Example* example = nullptr;
    // Looks the name up in the example table; if nothing matches, `example` stays null and the row
    // says "not in the table".
    for (const glpk::Example& e : glpk::examples())
      if (name == e.file) example = &e;
    QVXmodel model = nullptr;
    const std::string file =
        example && !folder.empty() ? glpk::prepare(*example, folder, work, &why) : "";
    if (file.empty() || QVXreadmodel(env, file.c_str(), &model)) {
      std::printf("%-14s skipped: %s\n", name.c_str(), example ? why.c_str() : "not in the table");
      continue;
    }
    measure(name, model, repeat);
    // Each model is freed before the next is read.
    QVXfreemodel(model);
  }
  QVXfreeenv(env);
  return 0;
}
