// Tiny models and a brute-force oracle for them: every discrete choice
// (integer values, the zero or nonzero part of a semi-continuous column, the
// support of each SOS, the indicators a binary switches on) is enumerated,
// and the continuous rest is solved in closed form: by its vertices when the
// objective is linear, or as a one-column convex parabola.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "zoduridado.h"

namespace tiny {

// A constraint on the columns, tested by holds(): the sum of a[j] * x[j] compared with rhs.
struct Row {
  std::vector<double> a;  // dense over the columns
  // '<' means at most rhs and '>' at least rhs; holds() tests both sides for any other character,
  // so it acts as an equality.
  char sense;
  double rhs;
};

// type is the most members that may be nonzero at once; with type 2 the two must also be
// neighbours once members are ordered by weight.
struct Sos {
  int type;
  std::vector<int> members;
  std::vector<double> weights;
};

// row applies only while column binvar equals binval; at any other value it is ignored.
struct Indicator {
  int binvar, binval;
  Row row;
};

// sense multiplies the objective before every comparison, so 1 minimises and -1 maximises. The
// oracle reads type as 'C' continuous, 'B' binary, 'I' integer, 'S' zero or within [lb, ub], and
// 'N' zero or an integer within [lb, ub].
struct Model {
  int sense = 1;
  std::vector<char> type;
  std::vector<double> lb, ub, obj;
  std::vector<Row> rows;
  std::vector<Sos> sos;
  std::vector<Indicator> indicators;
  std::vector<std::vector<double>> q;  // dense: the objective gains sum q[i][j] x_i x_j

  // Returns the new column's index. Each row's a must have an entry for every column, because
  // activity() reads r.a[j] for each j below x.size().
  int add(char t, double lo, double up, double cost) {
    type.push_back(t);
    lb.push_back(lo);
    ub.push_back(up);
    obj.push_back(cost);
    return int(type.size()) - 1;
  }
  int n() const { return int(type.size()); }
  double objective(const std::vector<double>& x) const {
    double v = 0;
    for (int j = 0; j < n(); ++j) v += obj[size_t(j)] * x[size_t(j)];
    // q may cover fewer columns than n(). Each stored entry counts once, so q[0][1] = q[1][0] = 1
    // adds 2 x0 x1.
    for (size_t i = 0; i < q.size(); ++i)
      for (size_t j = 0; j < q[i].size(); ++j) v += q[i][j] * x[i] * x[j];
    return v;
  }
};

// Below this a column's width counts as fixed, and a parabola's curvature counts as flat.
constexpr double kEps = 1e-9;

inline double activity(const Row& r, const std::vector<double>& x) {
  double s = 0;
  for (size_t j = 0; j < x.size(); ++j) s += r.a[j] * x[j];
  return s;
}

// For example, '<' with rhs 4 at activity 4.5 and tol 1e-7 fails the first clause, so the result
// is false.
inline bool holds(const Row& r, double act, double tol) {
  return (r.sense == '>' || act <= r.rhs + tol) && (r.sense == '<' || act >= r.rhs - tol);
}

// The model's own rules at x, with a tolerance: what a solver's X must meet.
inline bool satisfies(const Model& m, const std::vector<double>& x, double tol) {
  for (int j = 0; j < m.n(); ++j) {
    const double v = x[size_t(j)], lo = m.lb[size_t(j)], up = m.ub[size_t(j)];
    const char t = m.type[size_t(j)];
    const bool zero = std::fabs(v) <= tol;
    // The integrality test comes before the zero skip, so an 'N' column at 0.5 fails. An 'S'
    // column with bounds [2, 5] passes at 0 and fails at 1.
    if ((t == 'I' || t == 'B' || t == 'N') && std::fabs(v - std::round(v)) > tol) return false;
    if ((t == 'S' || t == 'N') && zero) continue;
    if (v < lo - tol || v > up + tol) return false;
  }
  for (const Row& r : m.rows)
    if (!holds(r, activity(r, x), tol)) return false;
  for (const Sos& s : m.sos) {
    // Positions are sorted by weight, with ties kept in member order. For weights 3, 1, 2 the
    // order is the second, third, first member, so nonzeros in the second and first members sit at
    // positions 0 and 2 and break type 2.
    std::vector<int> order(s.members.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = int(k);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return s.weights[size_t(a)] < s.weights[size_t(b)]; });
    int count = 0, first = -1, last = -1;
    for (size_t k = 0; k < order.size(); ++k)
      if (std::fabs(x[size_t(s.members[size_t(order[k])])]) > tol) {
        ++count;
        if (first < 0) first = int(k);
        last = int(k);
      }
    if (count > s.type || (count == 2 && last != first + 1)) return false;
  }
  for (const Indicator& g : m.indicators)
    if (std::fabs(x[size_t(g.binvar)] - g.binval) <= tol && !holds(g.row, activity(g.row, x), tol))
      return false;
  return true;
}

// Solves k x k by Gaussian elimination; false when singular.
inline bool solve_square(std::vector<std::vector<double>> a, std::vector<double> b,
                         std::vector<double>& x) {
  const size_t k = b.size();
  // Gauss-Jordan elimination with partial pivoting: every other row is cleared, not only those
  // below, so the solution is b divided by the diagonal. With k = 0 it returns true and leaves x
  // empty.
  for (size_t c = 0; c < k; ++c) {
    size_t p = c;
    for (size_t r = c + 1; r < k; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    // A near-zero pivot means the chosen planes do not meet in one point; the caller then skips
    // that choice.
    if (std::fabs(a[p][c]) < 1e-12) return false;
    std::swap(a[p], a[c]);
    std::swap(b[p], b[c]);
    for (size_t r = 0; r < k; ++r) {
      if (r == c) continue;
      const double f = a[r][c] / a[c][c];
      for (size_t cc = c; cc < k; ++cc) a[r][cc] -= f * a[c][cc];
      b[r] -= f * b[c];
    }
  }
  x.resize(k);
  for (size_t c = 0; c < k; ++c) x[c] = b[c] / a[c][c];
  return true;
}

// The best objective (model sense) of the continuous problem over the box
// [lo, hi] with `rows`, or nothing when it is infeasible. Linear objectives
// are solved by vertices, quadratic ones need at most one column left free.
inline std::optional<double> continuous_optimum(const Model& m, const std::vector<double>& lo,
                                                const std::vector<double>& hi,
                                                const std::vector<Row>& rows) {
  // Columns narrower than kEps stay at lo; only the remaining columns are searched.
  std::vector<int> free_cols;
  for (int j = 0; j < m.n(); ++j)
    if (hi[size_t(j)] - lo[size_t(j)] > kEps) free_cols.push_back(j);
  std::optional<double> best;
  // Candidates outside the box or the rows, checked with 1e-7, are dropped. best keeps the
  // smallest sense-scaled objective, and oracle() multiplies it back.
  auto consider = [&](const std::vector<double>& x) {
    for (int j = 0; j < m.n(); ++j)
      if (x[size_t(j)] < lo[size_t(j)] - 1e-7 || x[size_t(j)] > hi[size_t(j)] + 1e-7) return;
    for (const Row& r : rows)
      if (!holds(r, activity(r, x), 1e-7)) return;
    const double v = m.sense * m.objective(x);
    if (!best || v < *best) best = v;
  };
  std::vector<double> x(lo);
  if (!m.q.empty()) {
    if (free_cols.size() > 1) throw std::logic_error("the oracle takes one free column in a QP");
    if (free_cols.empty()) {
      consider(x);
    } else {
      // One column y: the rows bound it, the objective is a parabola in y.
      const int y = free_cols[0];
      double low = lo[size_t(y)], high = hi[size_t(y)];
      for (const Row& r : rows) {
        // rest is the row's activity with y at zero, and at is the y that makes the row tight. For
        // example, 2y + x0 <= 6 with x0 = 2 gives at = 2 and caps high at 2; a negative
        // coefficient raises low instead.
        x[size_t(y)] = 0;
        const double rest = activity(r, x), a = r.a[size_t(y)];
        if (std::fabs(a) < kEps) continue;
        const double at = (r.rhs - rest) / a;
        if (r.sense != '>') (a > 0 ? high : low) = a > 0 ? std::min(high, at) : std::max(low, at);
        if (r.sense != '<') (a > 0 ? low : high) = a > 0 ? std::max(low, at) : std::min(high, at);
      }
      // An empty interval means these rows are infeasible. A gap up to 1e-9 is tolerated and
      // collapses to low.
      if (low > high + 1e-9) return std::nullopt;
      high = std::max(low, high);
      auto value = [&](double v) {
        x[size_t(y)] = v;
        return m.sense * m.objective(x);
      };
      // sense * objective = c2 y^2 + c1 y + c0 with c2 >= 0 (convex).
      const double f0 = value(0), f1 = value(1), fm = value(-1);
      const double c2 = (f1 + fm) / 2 - f0, c1 = (f1 - fm) / 2;
      double v = c2 > kEps ? -c1 / (2 * c2) : (c1 > 0 ? low : high);
      x[size_t(y)] = std::clamp(v, low, high);
      consider(x);
    }
    return best;
  }
  // Vertices: every choice of k tight hyperplanes among the rows and bounds.
  struct Plane {
    std::vector<double> a;
    double b;
  };
  std::vector<Plane> planes;
  const size_t k = free_cols.size();
  for (const Row& r : rows) {
    Plane p{std::vector<double>(k), r.rhs};
    for (int j = 0; j < m.n(); ++j) {
      const auto it = std::find(free_cols.begin(), free_cols.end(), j);
      if (it == free_cols.end())
        p.b -= r.a[size_t(j)] * lo[size_t(j)];
      else
        p.a[size_t(it - free_cols.begin())] = r.a[size_t(j)];
    }
    planes.push_back(p);
  }
  for (size_t c = 0; c < k; ++c)
    for (double side : {lo[size_t(free_cols[c])], hi[size_t(free_cols[c])]}) {
      Plane p{std::vector<double>(k), side};
      p.a[c] = 1;
      planes.push_back(p);
    }
  std::vector<size_t> pick(k);
  // Indices are picked in increasing order, so each set of k planes is tried once. That makes
  // C(planes, k) small systems, and each solvable one is checked by consider(). With no free
  // columns, the empty pick tests x = lo itself.
  std::function<void(size_t, size_t)> choose = [&](size_t depth, size_t from) {
    if (depth == k) {
      std::vector<std::vector<double>> a;
      std::vector<double> b, y;
      for (size_t i : pick) {
        a.push_back(planes[i].a);
        b.push_back(planes[i].b);
      }
      if (!solve_square(a, b, y)) return;
      for (size_t c = 0; c < k; ++c) x[size_t(free_cols[c])] = y[c];
      consider(x);
      return;
    }
    for (size_t i = from; i < planes.size(); ++i) {
      pick[depth] = i;
      choose(depth + 1, i + 1);
    }
  };
  choose(0, 0);
  return best;
}

// The optimum in the model's own sense, or nothing when infeasible.
inline std::optional<double> oracle(const Model& m) {
  // Each column's pieces: integer points, or a continuous interval.
  std::vector<std::vector<std::pair<double, double>>> pieces(size_t(m.n()));
  for (int j = 0; j < m.n(); ++j) {
    const char t = m.type[size_t(j)];
    double lo = m.lb[size_t(j)], hi = m.ub[size_t(j)];
    if (t == 'B') lo = std::max(lo, 0.0), hi = std::min(hi, 1.0);
    auto& p = pieces[size_t(j)];
    // Semi types get the point 0 first. 'S' then adds its interval, and integer types add each
    // integer from ceil(lo) up to hi, 'N' skipping 0. For 'I' on [-1.5, 1] the pieces are -1, 0
    // and 1. A column with no piece yields no candidate, so the model is infeasible.
    if (t == 'S' || t == 'N') p.push_back({0, 0});
    if (t == 'C' || t == 'S') {
      if (lo <= hi) p.push_back({lo, hi});
    } else {
      for (double v = std::ceil(lo); v <= hi; ++v)
        if (!(v == 0 && (t == 'N'))) p.push_back({v, v});
    }
  }
  // SOS supports: the members allowed to be nonzero.
  std::vector<std::vector<std::vector<int>>> supports;
  for (const Sos& s : m.sos) {
    std::vector<int> order(s.members.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = int(k);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return s.weights[size_t(a)] < s.weights[size_t(b)]; });
    std::vector<std::vector<int>> options;
    // Type 1 gives each member alone. Type 2 gives each pair of weight neighbours plus the last
    // member alone: for order a, b, c that is {a, b}, {b, c} and {c}.
    for (size_t k = 0; k < order.size(); ++k) {
      std::vector<int> support{s.members[size_t(order[k])]};
      if (s.type == 2 && k + 1 < order.size()) support.push_back(s.members[size_t(order[k + 1])]);
      options.push_back(support);
    }
    supports.push_back(options);
  }
  std::optional<double> best;
  std::vector<size_t> choice(size_t(m.n()), 0), sos_choice(m.sos.size(), 0);
  std::function<void(size_t)> over_sos;
  // One loop is nested per column, then one per SOS. The candidates number the product of all
  // piece counts times the product of all support counts.
  std::function<void(size_t)> over_columns = [&](size_t j) {
    if (j < size_t(m.n())) {
      for (choice[j] = 0; choice[j] < pieces[j].size(); ++choice[j]) over_columns(j + 1);
      return;
    }
    over_sos(0);
  };
  over_sos = [&](size_t s) {
    if (s < m.sos.size()) {
      for (sos_choice[s] = 0; sos_choice[s] < supports[s].size(); ++sos_choice[s]) over_sos(s + 1);
      return;
    }
    std::vector<double> lo(size_t(m.n())), hi(size_t(m.n()));
    for (size_t j = 0; j < size_t(m.n()); ++j) {
      lo[j] = pieces[j][choice[j]].first;
      hi[j] = pieces[j][choice[j]].second;
    }
    // Members outside the chosen support are pinned to zero; a piece that excludes zero discards
    // the whole combination.
    for (size_t t = 0; t < m.sos.size(); ++t)
      for (int member : m.sos[t].members) {
        const auto& support = supports[t][sos_choice[t]];
        if (std::find(support.begin(), support.end(), member) != support.end()) continue;
        if (lo[size_t(member)] > 0 || hi[size_t(member)] < 0) return;
        lo[size_t(member)] = hi[size_t(member)] = 0;
      }
    std::vector<Row> rows = m.rows;
    for (const Indicator& g : m.indicators)
      if (lo[size_t(g.binvar)] == g.binval) rows.push_back(g.row);
    const std::optional<double> v = continuous_optimum(m, lo, hi, rows);
    if (v && (!best || *v < *best)) best = v;
  };
  over_columns(0);
  if (!best) return std::nullopt;
  // best was kept as sense times the objective, so this restores the model's own sign.
  return m.sense * *best;
}

// Loads the model into a library model.
inline int load(const Model& m, QVXmodel model) {
  // Columns are added in index order so that rows, SOS members and indicators can refer to them by
  // position. The first nonzero status is returned.
  for (int j = 0; j < m.n(); ++j)
    if (int st = QVXaddvar(model, 0, nullptr, nullptr, m.type[size_t(j)], nullptr,
                           m.obj[size_t(j)], m.lb[size_t(j)], m.ub[size_t(j)]))
      return st;
  auto sparse = [](const Row& r, std::vector<int>& ind, std::vector<double>& val) {
    for (size_t j = 0; j < r.a.size(); ++j)
      if (r.a[j] != 0) {
        ind.push_back(int(j));
        val.push_back(r.a[j]);
      }
  };
  for (const Row& r : m.rows) {
    std::vector<int> ind;
    std::vector<double> val;
    sparse(r, ind, val);
    // Every row is loaded as a range: '<' gives [-inf, rhs], '>' gives [rhs, inf], and any other
    // sense gives [rhs, rhs].
    const double lo = r.sense == '<' ? -QVX_INFINITY : r.rhs;
    const double up = r.sense == '>' ? QVX_INFINITY : r.rhs;
    if (int st = QVXaddrangeconstr(model, int(ind.size()), ind.data(), val.data(), nullptr, lo, up))
      return st;
  }
  for (const Sos& s : m.sos) {
    // Each call adds one SOS, whose members start at offset 0.
    const int beg = 0;
    if (int st = QVXaddsos(model, 1, int(s.members.size()), &s.type, &beg, s.members.data(),
                           s.weights.data()))
      return st;
  }
  for (const Indicator& g : m.indicators) {
    std::vector<int> ind;
    std::vector<double> val;
    sparse(g.row, ind, val);
    if (int st = QVXaddgenconstrIndicator(model, nullptr, g.binvar, g.binval, int(ind.size()),
                                          ind.data(), val.data(), g.row.sense, g.row.rhs))
      return st;
  }
  // Each nonzero q entry becomes its own term at (i, j), matching the sum computed by objective().
  for (size_t i = 0; i < m.q.size(); ++i)
    for (size_t j = 0; j < m.q[i].size(); ++j)
      if (m.q[i][j] != 0) {
        const int r = int(i), c = int(j);
        if (int st = QVXaddqpterms(model, 1, &r, &c, &m.q[i][j])) return st;
      }
  return QVXsetintattr(model, "ModelSense", m.sense);
}

}  // namespace tiny
