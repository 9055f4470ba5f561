// The library's share of building bench/model_build.py's LP: the same columns
// and rows handed to the library from C++, with no Python in between.
//
//   model_build_floor N bulk   one QVXaddvar per column, one QVXaddrangeconstrs
//                              for every row (the floor of the A @ x way)
//   model_build_floor N rows   one QVXaddvar per column, one QVXaddrangeconstr
//                              per row (the library calls of the scalar ways)
//   model_build_floor facility F C
//                              the facility LP of model_build.py --facility the
//                              bulk way: one QVXaddvar per column (named as an
//                              MVar's columns are), one QVXaddrangeconstrs for
//                              all rows; it also prints the KiB by which the
//                              build lifts the peak resident set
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

namespace {

long memory_kib(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  char line[256];
  long kib = -1;
  const size_t length = std::strlen(field);
  while (status && std::fgets(line, sizeof line, status))
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') kib = std::atol(line + length + 1);
  if (status) std::fclose(status);
  return kib;
}

// Columns y[f] (fixed cost), x[f,c] (assignment cost); rows sum_f x[f,c] == 1,
// then x[f,c] - y[f] <= 0, as the matrix way adds them.
int facility(int f, int c) {
  const int columns = f + f * c, rows = c + f * c;
  std::vector<std::string> names(static_cast<size_t>(columns));
  std::vector<double> cost(static_cast<size_t>(columns));
  for (int i = 0; i < f; ++i) {
    names[size_t(i)] = "[" + std::to_string(i) + "]";
    cost[size_t(i)] = 100.0 + i % 100;
  }
  for (int i = 0; i < f; ++i)
    for (int j = 0; j < c; ++j) {
      names[size_t(f + i * c + j)] = "[" + std::to_string(i) + "," + std::to_string(j) + "]";
      cost[size_t(f + i * c + j)] = 1.0 + (i + j) % 9;
    }
  std::vector<int> beg(static_cast<size_t>(rows)), ind;
  std::vector<double> val, lower(static_cast<size_t>(rows)), upper(static_cast<size_t>(rows));
  ind.reserve(size_t(3 * f * c));
  val.reserve(size_t(3 * f * c));
  for (int j = 0; j < c; ++j) {
    beg[size_t(j)] = int(ind.size());
    for (int i = 0; i < f; ++i) {
      ind.push_back(f + i * c + j);
      val.push_back(1.0);
    }
    lower[size_t(j)] = upper[size_t(j)] = 1.0;
  }
  for (int i = 0; i < f; ++i)
    for (int j = 0; j < c; ++j) {
      const size_t r = size_t(c + i * c + j);
      beg[r] = int(ind.size());
      ind.push_back(i);
      val.push_back(-1.0);
      ind.push_back(f + i * c + j);
      val.push_back(1.0);
      lower[r] = -1e20;
      upper[r] = 0.0;
    }
  QVXenv env;
  QVXmodel model;
  check(QVXemptyenv(&env), "QVXemptyenv");
  std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
  if (clear) {
    std::fputs("5", clear);
    std::fclose(clear);
  }
  const long before = memory_kib("VmRSS");
  const double t0 = now();
  check(QVXnewmodel(env, &model, "floor", 0, nullptr, nullptr, nullptr, nullptr, nullptr),
        "QVXnewmodel");
  for (int j = 0; j < columns; ++j)
    check(QVXaddvar(model, 0, nullptr, nullptr, 'C', names[size_t(j)].c_str(), cost[size_t(j)],
                    0.0, j < f ? 1.0 : 1e20),
          "QVXaddvar");
  const double t1 = now();
  check(QVXaddrangeconstrs(model, rows, int(ind.size()), beg.data(), ind.data(), val.data(),
                           lower.data(), upper.data(), nullptr),
        "QVXaddrangeconstrs");
  const double t2 = now();
  std::printf("%.6f %.6f %ld\n", t1 - t0, t2 - t1, memory_kib("VmHWM") - before);
  QVXfreemodel(model);
  QVXfreeenv(env);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "facility") == 0)
    return facility(std::atoi(argv[2]), std::atoi(argv[3]));
  if (argc != 3 || (std::strcmp(argv[2], "bulk") != 0 && std::strcmp(argv[2], "rows") != 0)) {
    std::fprintf(stderr, "usage: %s N bulk|rows | %s facility F C\n", argv[0], argv[0]);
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
