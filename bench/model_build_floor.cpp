// The library's share of building bench/model_build.py's LP: the same columns
// and rows handed to the library from C++, with no Python in between.
//
//   model_build_floor N bulk   one QVXaddvar per column, one QVXaddrangeconstrs
//                              for every row (the floor of the A @ x way)
//   model_build_floor N rows   one QVXaddvar per column, one QVXaddrangeconstr
//                              per row (the library calls of the scalar ways)
//
// The LP: columns x[i,j] (objective 2) and y[i,j] (objective 1) for i, j < N;
// rows x[i,j] - y[i,j] >= i and x[i,j] + y[i,j] >= 0. It prints the seconds
// spent adding the columns and the rows.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "zoduridado.h"

using bench::check;
using bench::now;

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[2], "bulk") != 0 && std::strcmp(argv[2], "rows") != 0)) {
    std::fprintf(stderr, "usage: %s N bulk|rows\n", argv[0]);
    return 2;
  }
  const int n = std::atoi(argv[1]);
  const bool bulk = std::strcmp(argv[2], "bulk") == 0;
  const int cells = n * n;  // x is column k, y column cells + k, for k = i * n + j

  // The data, made before the clock starts: the names an MVar's columns get
  // ("[k]") in the bulk way, none in the scalar ones; the rows in compressed form.
  std::vector<std::string> names(bulk ? size_t(2 * cells) : 0);
  for (size_t k = 0; k < names.size(); ++k) names[k] = "[" + std::to_string(k) + "]";
  std::vector<int> beg(size_t(2 * cells)), ind(size_t(4 * cells));
  std::vector<double> val(size_t(4 * cells)), lower(size_t(2 * cells));
  for (int k = 0; k < cells; ++k) {
    const size_t a = size_t(k), b = size_t(cells + k);
    beg[a] = 2 * k;
    ind[2 * a] = k;
    ind[2 * a + 1] = cells + k;
    val[2 * a] = 1.0;
    val[2 * a + 1] = -1.0;
    lower[a] = k / n;
    beg[b] = 2 * (cells + k);
    ind[2 * b] = k;
    ind[2 * b + 1] = cells + k;
    val[2 * b] = 1.0;
    val[2 * b + 1] = 1.0;
    lower[b] = 0.0;
  }

  QVXenv env;
  QVXmodel model;
  check(QVXemptyenv(&env), "QVXemptyenv");
  check(QVXnewmodel(env, &model, "floor", 0, nullptr, nullptr, nullptr, nullptr, nullptr),
        "QVXnewmodel");
  const double t0 = now();
  for (int j = 0; j < 2 * cells; ++j)
    check(QVXaddvar(model, 0, nullptr, nullptr, 'C', bulk ? names[size_t(j)].c_str() : "",
                    j < cells ? 2.0 : 1.0, 0.0, 1e20),
          "QVXaddvar");
  const double t1 = now();
  if (bulk) {
    check(QVXaddrangeconstrs(model, 2 * cells, 4 * cells, beg.data(), ind.data(), val.data(),
                             lower.data(), nullptr, nullptr),
          "QVXaddrangeconstrs");
  } else {
    for (int r = 0; r < 2 * cells; ++r)
      check(QVXaddrangeconstr(model, 2, ind.data() + 2 * r, val.data() + 2 * r, "", lower[size_t(r)],
                              1e20),
            "QVXaddrangeconstr");
  }
  const double t2 = now();
  std::printf("%.6f %.6f\n", t1 - t0, t2 - t1);
  QVXfreemodel(model);
  QVXfreeenv(env);
  return 0;
}
