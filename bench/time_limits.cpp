// How promptly solves end at their limits and stops: the wall time a call
// takes past its MaxTime, and from freeing a model to the end of its solve.
// The tests assert what these calls return; how long they take belongs here,
// where a loaded machine is the reader's to see.
//
//   time_limits [MAXTIME ...]     (default: 1 2 5)
//
// Cases, each at every MaxTime:
//   wind-up   4y - z = 0, 8x + z = -19 over free integers, without presolve:
//             HiGHS 1.15.1 dives without end and winds a deep dive up in
//             time that grows with the square of its depth (QVXoptimize, and
//             QVXcomputeIIS, which solves the same MIP)
//   split     a 4 x 30 market split (min the rows' misses), HiGHS MIP and our
//             branch-and-bound (a callback that does nothing sends it there)
// and, once, the time from QVXfreemodel to the end of a split's solve on
// another thread.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "zoduridado.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int do_nothing(void*, void*, int, void*) { return 0; }

QVXmodel wind_up(QVXenv env) {
  QVXmodel m = nullptr;
  QVXnewmodel(env, &m, "wind-up", 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  for (int j = 0; j < 3; ++j) QVXaddvar(m, 0, nullptr, nullptr, 'I', nullptr, 0, -1e20, 1e20);
  const int a[] = {1, 2}, b[] = {0, 2};
  const double va[] = {4, -1}, vb[] = {8, 1};
  QVXaddrangeconstr(m, 2, a, va, nullptr, 0, 0);
  QVXaddrangeconstr(m, 2, b, vb, nullptr, -19, -19);
  QVXsetintparam(QVXgetenv(m), "Presolve", 0);
  return m;
}

// Minimise the misses of a 4 x 30 market split's rows (two slack columns per
// row): points are easy, the optimum takes a search far longer than any limit
// here.
QVXmodel market_split(QVXenv env) {
  QVXmodel m = nullptr;
  QVXnewmodel(env, &m, "split", 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  const int rows = 4, cols = 30;
  for (int j = 0; j < cols; ++j) QVXaddvar(m, 0, nullptr, nullptr, 'B', nullptr, 0, 0, 1);
  for (int j = 0; j < 2 * rows; ++j) QVXaddvar(m, 0, nullptr, nullptr, 'C', nullptr, 1, 0, 1e20);
  unsigned seed = 20240611;
  for (int i = 0; i < rows; ++i) {
    std::vector<int> ind;
    std::vector<double> val;
    double sum = 0;
    for (int j = 0; j < cols; ++j) {
      seed = seed * 1103515245u + 12345u;
      ind.push_back(j);
      val.push_back(double((seed >> 16) % 100));
      sum += val.back();
    }
    ind.push_back(cols + 2 * i);
    val.push_back(-1);
    ind.push_back(cols + 2 * i + 1);
    val.push_back(1);
    const double half = double(long(sum / 2));
    QVXaddrangeconstr(m, int(ind.size()), ind.data(), val.data(), nullptr, half, half);
  }
  return m;
}

void report(const char* name, double max_time, double elapsed) {
  std::printf("%-28s %8.2f %9.2f %9.2f\n", name, max_time, elapsed, elapsed - max_time);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> limits;
  for (int i = 1; i < argc; ++i) limits.push_back(std::atof(argv[i]));
  if (limits.empty()) limits = {1, 2, 5};
  QVXenv env = nullptr;
  QVXemptyenv(&env);
  struct Row {
    const char* name;
    double max_time, elapsed;
  };
  std::vector<Row> rows;
  for (double limit : limits) {
    for (int iis = 0; iis < 2; ++iis) {
      QVXmodel m = wind_up(env);
      QVXsetdblparam(QVXgetenv(m), "MaxTime", limit);
      const Clock::time_point start = Clock::now();
      if (iis)
        QVXcomputeIIS(m);
      else
        QVXoptimize(m);
      rows.push_back({iis ? "wind-up, QVXcomputeIIS" : "wind-up, QVXoptimize", limit,
                      seconds_since(start)});
      QVXfreemodel(m);
    }
    for (int own = 0; own < 2; ++own) {
      QVXmodel m = market_split(env);
      if (own) QVXsetcallbackfunc(m, do_nothing, nullptr);
      QVXsetdblparam(QVXgetenv(m), "MaxTime", limit);
      const Clock::time_point start = Clock::now();
      QVXoptimize(m);
      rows.push_back({own ? "split, branch-and-bound" : "split, HiGHS MIP", limit,
                      seconds_since(start)});
      QVXfreemodel(m);
    }
  }
  // Freeing a model mid-solve: the solve ends at its next check.
  QVXmodel m = market_split(env);
  std::atomic<bool> done{false};
  Clock::time_point ended;
  std::thread solver([&] {
    QVXoptimize(m);
    ended = Clock::now();
    done = true;
  });
  while (!done && QVXsetdblattr(m, "ObjConst", 0) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Clock::time_point freed = Clock::now();
  QVXfreemodel(m);
  solver.join();

  std::printf("\n%-28s %8s %9s %9s\n", "case", "MaxTime", "elapsed", "past it");
  for (const Row& r : rows) report(r.name, r.max_time, r.elapsed);
  std::printf("%-28s %8s %9.3f\n", "free to end of the solve", "-",
              std::chrono::duration<double>(ended - freed).count());
  QVXfreeenv(env);
  return 0;
}
