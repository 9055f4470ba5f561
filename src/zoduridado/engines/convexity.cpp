#include "engines/convexity.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <queue>
#include <utility>

extern "C" void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info);

namespace qvx {

namespace {

constexpr double kRelativeTolerance = 1e-9;
// Entry updates the sparse elimination may take: a few seconds at the 4 to
// 9 ns each takes (merging rows, queueing degrees). One with little fill
// takes a few updates per entry (a band of 1e6 columns and 10 entries a
// side 2.7e8, the grid of 300 x 300 columns 8.8e8), and one that fills in
// turns dense long before this.
constexpr double kWorkBudget = 1e9;
// Entries the sparse elimination may hold at once: about the dense tail's
// memory (400 MB at 16 bytes each). A random sparse block of 100,000
// columns fills in to 4e8 entries while more than 38,000 columns are left,
// far too many for the dense tail.
constexpr double kEntryBudget = 2.5e7;
// Multiply-adds the dense tail may take in LAPACK's blocked Cholesky: a
// dense block of about 6,700 columns, a few seconds and 360 MB. A
// quadratic objective denser than that holds some 45 million terms.
constexpr double kDenseWorkBudget = 1e11;
// What is left of a block is factorised densely once this share of its
// entries is nonzero: sparse bookkeeping then only slows the same work.
constexpr double kDenseShare = 0.3;

int find_root(std::vector<int>& parent, int v) {
  while (parent[size_t(v)] != v) {
    parent[size_t(v)] = parent[size_t(parent[size_t(v)])];
    v = parent[size_t(v)];
  }
  return v;
}

struct Entry {
  int col;
  double value;
};

// One connected block of Q: its diagonal and, per column, its off-diagonal
// entries sorted by column (both halves of the symmetric matrix).
struct Block {
  std::vector<double> diagonal;
  std::vector<std::vector<Entry>> rows;
  double scale = 0;  // the largest |Q_ij|
};

// Whether the symmetric r x r matrix `a` (row major, its lower triangle
// read) is positive definite: whether its Cholesky factorisation exists.
// LAPACK's blocked factorisation runs some twenty times faster than a
// plain loop on the dense blocks this meets.
bool dense_positive_definite(std::vector<double>& a, size_t r) {
  if (r == 0) return true;
  const int n = int(r);
  int info = 0;
  // Row major lower is column major upper.
  dpotrf_("U", &n, a.data(), &n, &info);
  return info == 0;
}

// Whether the block (its diagonal already shifted) is positive definite:
// Gaussian elimination on the symmetric matrix, always taking a column of
// least degree among those left (fill stays small on the sparse blocks
// quadratic objectives have: banded, grid-like, a few dense columns), and
// densely once what is left has filled in. Symmetric elimination without
// pivoting is stable on a positive definite matrix; a pivot that is not
// positive proves the matrix is not.
Convexity eliminate(Block& b) {
  const int n = int(b.diagonal.size());
  std::vector<char> done(size_t(n), 0);
  // A row keeps the entries of columns already eliminated until it is next
  // rewritten: dropping them at once would cost a dense column's length
  // for each of its neighbours. `degree` counts the live ones.
  std::vector<size_t> degree(static_cast<size_t>(n));
  using Degree = std::pair<size_t, int>;
  std::priority_queue<Degree, std::vector<Degree>, std::greater<Degree>> queue;
  double entries = 0, work = 0;
  for (int v = 0; v < n; ++v) {
    degree[size_t(v)] = b.rows[size_t(v)].size();
    queue.push({degree[size_t(v)], v});
    entries += double(degree[size_t(v)]);
  }
  int left = n;
  std::vector<Entry> column, merged;
  while (left > 0 && entries < kDenseShare * double(left) * double(left)) {
    const auto [least, v] = queue.top();
    queue.pop();
    if (done[size_t(v)] || least != degree[size_t(v)]) continue;  // stale
    const double pivot = b.diagonal[size_t(v)];
    if (!(pivot > 0)) return Convexity::kNotConvex;
    column.clear();
    for (const Entry& e : b.rows[size_t(v)])
      if (!done[size_t(e.col)]) column.push_back(e);
    std::vector<Entry>().swap(b.rows[size_t(v)]);
    done[size_t(v)] = 1;
    --left;
    entries -= 2.0 * double(column.size());  // v's row, and v in its neighbours'
    work += double(column.size());
    // The Schur complement: a_uw -= a_uv a_wv / pivot over the neighbours.
    for (const Entry& u : column) {
      const double f = u.value / pivot;
      b.diagonal[size_t(u.col)] -= f * u.value;
      size_t& live = degree[size_t(u.col)];
      --live;
      if (column.size() > 1) {
        std::vector<Entry>& row = b.rows[size_t(u.col)];
        merged.clear();
        size_t r = 0, c = 0;
        while (r < row.size() || c < column.size()) {
          const int rc = r < row.size() ? row[r].col : n;
          const int cc = c < column.size() ? column[c].col : n;
          if (cc == u.col) {
            ++c;
          } else if (rc < n && done[size_t(rc)]) {
            ++r;
          } else if (rc < cc) {
            merged.push_back(row[r++]);
          } else if (cc < rc) {
            merged.push_back({cc, -f * column[c++].value});
          } else {
            merged.push_back({rc, row[r++].value - f * column[c++].value});
          }
        }
        work += double(row.size() + column.size());
        entries += double(merged.size()) - double(live);
        live = merged.size();
        row.swap(merged);
      }
      queue.push({live, u.col});
    }
    if (work > kWorkBudget || entries > kEntryBudget) return Convexity::kUndecided;
  }
  if (left == 0) return Convexity::kConvex;
  const double r = left;
  if (r * r * r / 3 > kDenseWorkBudget) return Convexity::kUndecided;
  std::vector<int> at(size_t(n), -1);
  int k = 0;
  for (int v = 0; v < n; ++v)
    if (!done[size_t(v)]) at[size_t(v)] = k++;
  std::vector<double> dense(size_t(left) * size_t(left), 0.0);
  for (int v = 0; v < n; ++v) {
    if (done[size_t(v)]) continue;
    const size_t i = size_t(at[size_t(v)]);
    dense[i * size_t(left) + i] = b.diagonal[size_t(v)];
    for (const Entry& e : b.rows[size_t(v)])
      if (!done[size_t(e.col)]) dense[i * size_t(left) + size_t(at[size_t(e.col)])] = e.value;
  }
  return dense_positive_definite(dense, size_t(left)) ? Convexity::kConvex
                                                      : Convexity::kNotConvex;
}

// Q's connected blocks (columns joined by an off-diagonal entry), in the
// minimisation's sense; columns without a quadratic term are in none.
std::vector<Block> blocks_of(const std::vector<QuadTerm>& terms, int num_cols, int sense) {
  const std::vector<QuadPair> pairs = quadratic_by_pair(terms);
  std::vector<int> parent(static_cast<size_t>(num_cols));
  std::iota(parent.begin(), parent.end(), 0);
  for (const QuadPair& q : pairs)
    if (q.lo != q.hi && q.sum != 0)
      parent[size_t(find_root(parent, q.lo))] = find_root(parent, q.hi);
  std::vector<int> block_of_root(size_t(num_cols), -1), local(size_t(num_cols), -1);
  std::vector<Block> blocks;
  auto place = [&](int c) {
    if (local[size_t(c)] >= 0) return;
    int& id = block_of_root[size_t(find_root(parent, c))];
    if (id < 0) {
      id = int(blocks.size());
      blocks.emplace_back();
    }
    Block& b = blocks[size_t(id)];
    local[size_t(c)] = int(b.diagonal.size());
    b.diagonal.push_back(0);
    b.rows.emplace_back();
  };
  for (const QuadPair& q : pairs) {
    if (q.sum == 0) continue;
    place(q.lo);
    place(q.hi);
    Block& b = blocks[size_t(block_of_root[size_t(find_root(parent, q.lo))])];
    const double v = sense == 1 ? q.sum : -q.sum;
    const int i = local[size_t(q.lo)], j = local[size_t(q.hi)];
    if (i == j) {
      b.diagonal[size_t(i)] += 2 * v;
      b.scale = std::max(b.scale, std::fabs(2 * v));
    } else {
      b.rows[size_t(i)].push_back({j, v});
      b.rows[size_t(j)].push_back({i, v});
      b.scale = std::max(b.scale, std::fabs(v));
    }
  }
  for (Block& b : blocks)
    for (std::vector<Entry>& row : b.rows)
      std::sort(row.begin(), row.end(), [](const Entry& x, const Entry& y) { return x.col < y.col; });
  return blocks;
}

// What a pass over the entries settles without factorising: a diagonal
// entry that is not positive or a 2 x 2 principal minor that is negative
// proves the block indefinite; a diagonal that dominates each row
// (Gershgorin) proves it definite. kUndecided otherwise.
Convexity settled_by_entries(const Block& b) {
  bool dominant = true;
  for (size_t i = 0; i < b.diagonal.size(); ++i) {
    const double d = b.diagonal[i];
    if (!(d > 0)) return Convexity::kNotConvex;
    double off = 0;
    for (const Entry& e : b.rows[i]) {
      if (e.value * e.value > d * b.diagonal[size_t(e.col)]) return Convexity::kNotConvex;
      off += std::fabs(e.value);
    }
    dominant = dominant && off < d;
  }
  return dominant ? Convexity::kConvex : Convexity::kUndecided;
}

}  // namespace

Convexity objective_convexity(const std::vector<QuadTerm>& terms, int num_cols, int sense,
                              std::string& why) {
  Convexity result = Convexity::kConvex;
  for (Block& b : blocks_of(terms, num_cols, sense)) {
    // Q is taken as positive semidefinite when Q + shift I is positive
    // definite: a semidefinite Q's rounding can make it slightly indefinite.
    const double shift = kRelativeTolerance * std::max(b.scale, 1.0);
    for (double& d : b.diagonal) d += shift;
    const size_t columns = b.diagonal.size();
    Convexity settled = settled_by_entries(b);
    if (settled == Convexity::kUndecided) settled = eliminate(b);
    switch (settled) {
      case Convexity::kNotConvex: return Convexity::kNotConvex;
      case Convexity::kUndecided:
        result = Convexity::kUndecided;
        why = "the convexity of a block of " + std::to_string(columns) +
              " columns of the quadratic objective is too costly to decide";
        break;
      case Convexity::kConvex: break;
    }
  }
  return result;
}

}  // namespace qvx
