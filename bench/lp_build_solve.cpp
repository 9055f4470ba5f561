// Builds a large LP through the C API the way the Python module does (one
// call per column and per row), solves it, and reports where the time goes:
// adding, passing the model to HiGHS, and HiGHS's own solve.
//
//   lp_build_solve [rows [entries-per-row]]     (defaults: 20000 rows, 50)
//
// The LP is a banded covering problem, a shape simplex solves quickly:
// minimise sum c_j x_j subject to, for every row i, a weighted sum of the
// columns i .. i+entries-per-row-1 >= 1, with 0 <= x_j <= 1.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_util.hpp"
#include "zoduridado.h"

using bench::check;
using bench::now;

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int per_row = argc > 2 ? std::atoi(argv[2]) : 50;
  const int cols = rows + per_row - 1;
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };

  QVXenv env;
  QVXmodel model;
  check(QVXemptyenv(&env), "QVXemptyenv");
  check(QVXnewmodel(env, &model, "cover", 0, nullptr, nullptr, nullptr, nullptr, nullptr),
        "QVXnewmodel");

  const double t0 = now();
  for (int j = 0; j < cols; ++j)
    check(QVXaddvar(model, 0, nullptr, nullptr, 'C', nullptr, 1.0 + (next() % 1000) / 100.0, 0.0, 1.0),
          "QVXaddvar");
  std::vector<int> ind(static_cast<size_t>(per_row));
  std::vector<double> val(static_cast<size_t>(per_row), 1.0);
  for (int i = 0; i < rows; ++i) {
    for (int k = 0; k < per_row; ++k) {
      ind[size_t(k)] = i + k;
      val[size_t(k)] = 1.0 + (next() % 3);
    }
    check(QVXaddrangeconstr(model, per_row, ind.data(), val.data(), nullptr, 1.0, 1e20),
          "QVXaddrangeconstr");
  }
  const double t_add = now() - t0;

  const double t1 = now();
  check(QVXoptimize(model), "QVXoptimize");
  const double t_total = now() - t1;

  int status = 0, nnz = 0;
  double pass = 0, solve = 0, obj = 0;
  QVXgetintattr(model, "Status", &status);
  QVXgetintattr(model, "NumNZs", &nnz);
  QVXgetdblattr(model, "PresolverTime", &pass);
  QVXgetdblattr(model, "SolverTime", &solve);
  QVXgetdblattr(model, "ObjVal", &obj);
  std::printf("rows %d, columns %d, nonzeros %d, status %d, objective %.10g\n", rows, cols, nnz,
              status, obj);
  std::printf("add %.3f s (%.0f ns per entry), pass to HiGHS %.3f s, HiGHS solve %.3f s, optimize %.3f s\n",
              t_add, 1e9 * t_add / nnz, pass, solve, t_total);
  std::printf("passing costs %.2f%% of HiGHS's solve time\n", 100.0 * pass / solve);
  QVXfreemodel(model);
  QVXfreeenv(env);
  return 0;
}
