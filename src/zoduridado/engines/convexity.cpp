#include "engines/convexity.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace qvx {

namespace {

constexpr int kDenseLimit = 1500;  // O(k^3) beyond this is not worth it before a solve
constexpr double kRelativeTolerance = 1e-9;

int find_root(std::vector<int>& parent, int v) {
  while (parent[size_t(v)] != v) {
    parent[size_t(v)] = parent[size_t(parent[size_t(v)])];
    v = parent[size_t(v)];
  }
  return v;
}

// Pivoted Cholesky on a dense symmetric matrix: positive semidefinite iff no
// pivot goes negative beyond the tolerance and the matrix left when the
// largest pivot is negligible is negligible too.
bool dense_is_psd(std::vector<double>& a, int k, double scale) {
  const double tol = kRelativeTolerance * std::max(scale, 1.0);
  std::vector<char> done(static_cast<size_t>(k), 0);
  for (int step = 0; step < k; ++step) {
    int p = -1;
    double best = -INFINITY;
    for (int i = 0; i < k; ++i)
      if (!done[size_t(i)] && a[size_t(i) * k + i] > best) {
        best = a[size_t(i) * k + i];
        p = i;
      }
    if (best < -tol) return false;
    if (best <= tol) {
      for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j)
          if (!done[size_t(i)] && !done[size_t(j)] && std::fabs(a[size_t(i) * k + j]) > tol * 10)
            return false;
      return true;
    }
    done[size_t(p)] = 1;
    const double pivot = a[size_t(p) * k + p];
    for (int i = 0; i < k; ++i) {
      if (done[size_t(i)]) continue;
      const double f = a[size_t(i) * k + p] / pivot;
      if (f == 0.0) continue;
      for (int j = 0; j < k; ++j)
        if (!done[size_t(j)]) a[size_t(i) * k + j] -= f * a[size_t(p) * k + j];
    }
  }
  return true;
}

}  // namespace

bool objective_is_convex(const std::vector<QuadTerm>& terms, int num_cols, int sense) {
  // Q with x'Qx = 2 * sum v x_r x_c, symmetric; flip it when maximising.
  std::unordered_map<int64_t, double> q;
  q.reserve(terms.size() * 2);
  std::vector<int> parent(static_cast<size_t>(num_cols));
  std::iota(parent.begin(), parent.end(), 0);
  for (const QuadTerm& t : terms) {
    const double v = sense == 1 ? t.val : -t.val;
    if (t.row == t.col) {
      q[int64_t(t.row) * num_cols + t.col] += 2 * v;
    } else {
      q[int64_t(t.row) * num_cols + t.col] += v;
      q[int64_t(t.col) * num_cols + t.row] += v;
      parent[size_t(find_root(parent, t.row))] = find_root(parent, t.col);
    }
  }
  auto entry = [&](int i, int j) {
    auto it = q.find(int64_t(i) * num_cols + j);
    return it == q.end() ? 0.0 : it->second;
  };
  // Group the columns that carry quadratic terms into connected blocks.
  std::unordered_map<int, std::vector<int>> blocks;
  std::vector<char> seen(static_cast<size_t>(num_cols), 0);
  for (const QuadTerm& t : terms)
    for (int c : {t.row, t.col})
      if (!seen[size_t(c)]) {
        seen[size_t(c)] = 1;
        blocks[find_root(parent, c)].push_back(c);
      }
  for (auto& [root, members] : blocks) {
    const int k = static_cast<int>(members.size());
    double scale = 0;
    for (int i : members) scale = std::max(scale, std::fabs(entry(i, i)));
    for (int i : members)
      if (entry(i, i) < -kRelativeTolerance * std::max(scale, 1.0)) return false;
    if (k == 1) continue;
    if (k > kDenseLimit) {
      for (const auto& [key, v] : q) {
        const int i = int(key / num_cols), j = int(key % num_cols);
        if (find_root(parent, i) != root || i == j) continue;
        if (v * v > entry(i, i) * entry(j, j) * (1 + 1e-9) + 1e-12) return false;
      }
      continue;
    }
    std::vector<double> a(static_cast<size_t>(k) * k);
    for (int r = 0; r < k; ++r)
      for (int c = 0; c < k; ++c) {
        a[size_t(r) * k + c] = entry(members[size_t(r)], members[size_t(c)]);
        scale = std::max(scale, std::fabs(a[size_t(r) * k + c]));
      }
    if (!dense_is_psd(a, k, scale)) return false;
  }
  return true;
}

}  // namespace qvx
