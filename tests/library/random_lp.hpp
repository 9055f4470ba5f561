// A feasible, bounded LP big enough to take simplex and interior point many
// iterations: minimise sum c_j x_j (c_j in [-2, -1)) over x in [0, 10]^n
// under m random rows a'x <= b with nonnegative a. The same seed gives the
// same LP.
#pragma once

#include <vector>

// Calls add_column(cost) n times, then add_row(ind, val, upper) m times.
template <class AddColumn, class AddRow>
void random_lp(int n, int m, unsigned seed, AddColumn&& add_column, AddRow&& add_row) {
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return double((seed >> 16) & 0x7fff) / 32768.0;
  };
  for (int j = 0; j < n; ++j) add_column(-1 - next());
  for (int i = 0; i < m; ++i) {
    std::vector<int> ind;
    std::vector<double> val;
    for (int j = 0; j < n; ++j)
      if (next() < 0.3) {
        ind.push_back(j);
        val.push_back(0.5 + next());
      }
    add_row(ind, val, 5 + 10 * next());
  }
}
