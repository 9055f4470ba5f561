// GLPK's example MIPs (glpk-utils) solved by our own branch-and-bound, which
// a callback that does nothing selects, beside HiGHS MIP on the same file.
//
//   glpk_examples [NAME ...]     (default: the whole table of the tests)
//
// Prints, after the solve logs, one line per model: rows, columns, integer
// columns, nodes, simplex iterations and seconds of our search, and the
// seconds HiGHS MIP takes. The node count comes from the solve log.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "glpk_examples.hpp"
#include "zoduridado.h"

namespace {

int do_nothing(void*, void*, int, void*) { return 0; }

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Row {
  std::string name;
  int rows = 0, cols = 0, integers = 0, status = 0, highs_status = 0;
  long long nodes = -1, iterations = 0;
  double objective = 0, seconds = 0, highs_seconds = 0;
};

int int_attr(QVXmodel m, const char* name) {
  int v = 0;
  QVXgetintattr(m, name, &v);
  return v;
}

// The node count of the last "Branch-and-bound: N nodes" line of the log.
long long nodes_from_log(const std::string& log) {
  std::ifstream in(log);
  std::string line;
  long long nodes = -1;
  while (std::getline(in, line)) {
    long long n = 0;
    if (std::sscanf(line.c_str(), "Branch-and-bound: %lld nodes", &n) == 1) nodes = n;
  }
  return nodes;
}

}  // namespace

int main(int argc, char** argv) {
  std::string why;
  const std::string folder = glpk::examples_folder(&why);
  if (folder.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  const std::string work = "/tmp/glpk_examples_bench_" + std::to_string(long(getpid()));
  const std::string log = work + "/solve.log";
  std::vector<Row> rows;
  for (const glpk::Example& e : glpk::examples()) {
    bool wanted = argc == 1;
    for (int k = 1; k < argc; ++k) wanted = wanted || std::strstr(e.file, argv[k]) == e.file;
    if (!wanted) continue;
    const std::string file = glpk::prepare(e, folder, work, &why);
    if (file.empty()) {
      std::fprintf(stderr, "%s\n", why.c_str());
      continue;
    }
    Row r;
    r.name = e.file;
    for (bool ours : {true, false}) {
      QVXenv env = nullptr;
      QVXmodel model = nullptr;
      std::remove(log.c_str());
      if (QVXloadenv(&env, log.c_str()) != 0 || QVXreadmodel(env, file.c_str(), &model) != 0) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
      }
      QVXsetdblparam(QVXgetenv(model), "MaxTime", 60);
      if (ours) QVXsetcallbackfunc(model, do_nothing, nullptr);
      const double start = now();
      QVXoptimize(model);
      const double seconds = now() - start;
      if (ours) {
        r.rows = int_attr(model, "NumConstrs");
        r.cols = int_attr(model, "NumVars");
        std::vector<int> ind(static_cast<size_t>(r.cols)), isint(static_cast<size_t>(r.cols));
        for (int j = 0; j < r.cols; ++j) ind[size_t(j)] = j;
        QVXgetintattrlist(model, "IsInteger", r.cols, ind.data(), isint.data());
        for (int v : isint) r.integers += v;
        r.status = int_attr(model, "Status");
        r.iterations = int_attr(model, "SPX/NumIters");
        QVXgetdblattr(model, "ObjVal", &r.objective);
        r.seconds = seconds;
        r.nodes = nodes_from_log(log);
      } else {
        r.highs_status = int_attr(model, "Status");
        r.highs_seconds = seconds;
      }
      QVXfreemodel(model);
      QVXfreeenv(env);
    }
    rows.push_back(r);
  }
  std::printf("\n%-15s %6s %6s %6s %8s %10s %9s %9s %s\n", "model", "rows", "cols", "ints",
              "nodes", "LP iters", "time (s)", "HiGHS (s)", "objective");
  for (const Row& r : rows)
    std::printf("%-15s %6d %6d %6d %8lld %10lld %9.2f %9.2f %.10g%s\n", r.name.c_str(), r.rows,
                r.cols, r.integers, r.nodes, r.iterations, r.seconds, r.highs_seconds,
                r.objective, r.status == 1 && r.highs_status == 1 ? "" : "  (not optimal)");
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
  return 0;
}
