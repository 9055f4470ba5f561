// IIS of larger random models with a planted conflict: sparse rows that all
// hold at a random point, plus a cycle of difference rows (LP, and MIP whose
// LP relaxation is infeasible) or an odd right-hand side over even
// coefficients of two integer columns (MIP infeasible through integrality).
// Prints, per model, the IIS size, the simplex iterations and the time; the
// library's log adds where the search started and how many subsystems it
// solved.
#include <cstdio>
#include <random>
#include <vector>

#include "zoduridado.h"

namespace {

enum class Plant { kCycle, kParity };

QVXmodel build(QVXenv env, int n, int m, bool integer, Plant plant, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  QVXmodel model = nullptr;
  QVXnewmodel(env, &model, "planted", 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  std::vector<double> point(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    const bool is_int = integer && j % 2 == 0;
    point[size_t(j)] = is_int ? double(rng() % 8) : 8 * unit(rng);
    QVXaddvar(model, 0, nullptr, nullptr, is_int ? 'I' : 'C', nullptr, unit(rng) - 0.5,
              j < 4 ? -1e20 : 0, point[size_t(j)] + 1 + 4 * unit(rng));
  }
  for (int i = 0; i < m; ++i) {
    std::vector<int> ind;
    std::vector<double> val;
    double activity = 0;
    for (int k = 0; k < 6; ++k) {
      const int j = int(rng() % unsigned(n));
      bool repeated = false;
      for (int seen : ind) repeated = repeated || seen == j;
      if (repeated) continue;
      ind.push_back(j);
      val.push_back(double(int(rng() % 9) - 4) + 0.5);
      activity += val.back() * point[size_t(j)];
    }
    const double slack = unit(rng);
    if (i % 3 == 0)
      QVXaddrangeconstr(model, int(ind.size()), ind.data(), val.data(), nullptr, activity - slack,
                        activity + slack);
    else
      QVXaddrangeconstr(model, int(ind.size()), ind.data(), val.data(), nullptr, -1e20,
                        activity + slack);
  }
  // The plant uses the first columns: free in the LP, integer in a MIP.
  if (plant == Plant::kCycle) {
    const int length = 4;
    for (int k = 0; k < length; ++k) {
      const int ind[] = {k, (k + 1) % length};
      const double val[] = {1, -1};
      QVXaddrangeconstr(model, 2, ind, val, nullptr, 1, 1e20);
    }
  } else {
    const int ind[] = {0, 2};
    const double val[] = {2, 4};
    QVXaddrangeconstr(model, 2, ind, val, nullptr, 5, 5);
  }
  return model;
}

int count_ones(QVXmodel model, const char* name, int n) {
  std::vector<int> ind(static_cast<size_t>(n)), flags(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) ind[size_t(k)] = k;
  if (QVXgetintattrlist(model, name, n, ind.data(), flags.data()) != 0) return -1;
  int ones = 0;
  for (int f : flags) ones += f;
  return ones;
}

}  // namespace

int main() {
  QVXenv env = nullptr;
  QVXemptyenv(&env);
  QVXsetintparam(env, "NumThreads", 2);
  // HiGHS's own feasibility tolerances: with 1e-6, HiGHS's IIS search took
  // five times longer on the 5000-column LP.
  QVXsetdblparam(env, "SPX/PrimalTolerance", 1e-7);
  QVXsetdblparam(env, "SPX/DualTolerance", 1e-7);
  struct Size {
    int n, m;
    bool integer;
    Plant plant;
    const char* what;
  };
  const Size sizes[] = {
      {1000, 800, false, Plant::kCycle, "LP"},
      {5000, 4000, false, Plant::kCycle, "LP"},
      {10000, 8000, false, Plant::kCycle, "LP"},
      {300, 240, true, Plant::kCycle, "MIP, LP relaxation infeasible"},
      {3000, 2400, true, Plant::kCycle, "MIP, LP relaxation infeasible"},
      {60, 48, true, Plant::kParity, "MIP, infeasible through integrality"},
      {300, 240, true, Plant::kParity, "MIP, infeasible through integrality"},
  };
  std::printf("%-38s %7s %7s %6s %5s %9s %8s\n", "model", "columns", "rows", "status", "IIS",
              "spx iters", "seconds");
  for (const Size& s : sizes) {
    QVXmodel model = build(env, s.n, s.m, s.integer, s.plant, 7);
    const int status = QVXcomputeIIS(model);
    int cols = 0, rows = 0, iters = 0;
    double seconds = 0;
    if (status == 0) {
      cols = count_ones(model, "IISVar", s.n);
      rows = count_ones(model, "IISConstr", s.m + (s.plant == Plant::kCycle ? 4 : 1));
      QVXgetintattr(model, "SPX/NumIters", &iters);
      QVXgetdblattr(model, "SolutionTime", &seconds);
    }
    std::printf("%-38s %7d %7d %6d %2d+%-2d %9d %8.3f\n", s.what, s.n, s.m, status, cols, rows,
                iters, seconds);
    QVXfreemodel(model);
  }
  QVXfreeenv(env);
  return 0;
}
