// Irreducible infeasible subsystems of LPs and MIPs. Every IIS is checked by
// re-solving, at the level of single bounds and sides: the subsystem alone
// (every other bound and side relaxed to infinity) is infeasible, and
// relaxing any one of its members makes it feasible.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "api/objects.hpp"  // the single bounds of an IIS, which the attributes show per object
#include "fixture.hpp"

namespace {

constexpr double kInf = 1e20;

struct Member {
  bool row;
  int index;
  int side;  // qvx::kIisLower or qvx::kIisUpper
};

std::string describe(const Member& m) {
  return (m.row ? "r" : "x") + std::to_string(m.index) +
         (m.row ? (m.side == qvx::kIisLower ? ":lhs" : ":rhs")
                : (m.side == qvx::kIisLower ? ":lb" : ":ub"));
}

std::string describe(const std::vector<Member>& members) {
  std::vector<std::string> parts;
  for (const Member& m : members) parts.push_back(describe(m));
  std::sort(parts.begin(), parts.end());
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : " ") + p;
  return text;
}

class Iis : public ModelTest {
 public:
  void var(char type, double lb, double ub, double obj = 0) {
    ASSERT_EQ(QVXaddvar(model, 0, nullptr, nullptr, type, nullptr, obj, lb, ub), 0);
  }
  void row(std::vector<int> ind, std::vector<double> val, double lo, double up) {
    add_row(std::move(ind), std::move(val), lo, up);
  }
  void quad(int r, int c, double v) { ASSERT_EQ(QVXaddqpterms(model, 1, &r, &c, &v), 0); }
  void sos(int type, std::vector<int> members) {
    const int beg = 0;
    ASSERT_EQ(QVXaddsos(model, 1, int(members.size()), &type, &beg, members.data(), nullptr), 0);
  }
  // When column binvar is binval: sum val*x[ind] (sense) rhs.
  void indicator(int binvar, int binval, std::vector<int> ind, std::vector<double> val, char sense,
                 double rhs) {
    ASSERT_EQ(QVXaddgenconstrIndicator(model, nullptr, binvar, binval, int(ind.size()), ind.data(),
                                       val.data(), sense, rhs),
              0);
  }
  // A callback that must never run: the IIS search solves no callback's MIP.
  void forbid_callback() {
    ASSERT_EQ(QVXsetcallbackfunc(
                  model,
                  [](void*, void*, int where, void*) {
                    ADD_FAILURE() << "the callback ran at where-code " << where;
                    return -1;
                  },
                  nullptr),
              0);
  }
  void maximize() { ASSERT_EQ(QVXsetintattr(model, "ModelSense", -1), 0); }
  void set_param(const char* name, double value) {
    ASSERT_EQ(QVXsetdblparam(QVXgetenv(model), name, value), 0) << name;
  }
  void set_param(const char* name, int value) {
    ASSERT_EQ(QVXsetintparam(QVXgetenv(model), name, value), 0) << name;
  }

  // The IIS's single bounds, read below the C boundary; the IIS attributes
  // and their aliases must name exactly their columns and rows.
  std::vector<Member> members() {
    const qvx::Solution& sol = qvx::Registry::instance().find(model)->store.solution;
    std::vector<Member> out;
    const int n = int_attr("NumVars"), m = int_attr("NumConstrs");
    expect_attribute(n, "IISVar", "IISCol", sol.iis_col);
    expect_attribute(m, "IISConstr", "IISRow", sol.iis_row);
    for (bool is_row : {true, false}) {
      const std::vector<int>& flags = is_row ? sol.iis_row : sol.iis_col;
      for (size_t k = 0; k < flags.size(); ++k)
        for (int side : {qvx::kIisLower, qvx::kIisUpper})
          if (flags[k] & side) out.push_back({is_row, int(k), side});
    }
    return out;
  }

  // Whether the model with only `keep` of its bounds and sides is feasible,
  // by a fresh solve of a copy without objective and with default parameters.
  bool feasible(const std::vector<Member>& keep) {
    const int n = int_attr("NumVars"), m = int_attr("NumConstrs");
    std::vector<double> lb = list(model, "LB", n), ub = list(model, "UB", n);
    std::vector<double> lhs = list(model, "LHS", m), rhs = list(model, "RHS", m);
    std::vector<double> col_lower(size_t(n), -kInf), col_upper(size_t(n), kInf);
    std::vector<double> row_lower(size_t(m), -kInf), row_upper(size_t(m), kInf);
    for (const Member& k : keep) {
      const size_t i = size_t(k.index);
      if (k.row)
        (k.side == qvx::kIisLower ? row_lower[i] : row_upper[i]) =
            (k.side == qvx::kIisLower ? lhs[i] : rhs[i]);
      else
        (k.side == qvx::kIisLower ? col_lower[i] : col_upper[i]) =
            (k.side == qvx::kIisLower ? lb[i] : ub[i]);
    }
    QVXmodel copy = QVXcopymodel(model);
    EXPECT_NE(copy, nullptr);
    EXPECT_EQ(QVXresetparams(QVXgetenv(copy)), 0);
    set_list(copy, "LB", col_lower);
    set_list(copy, "UB", col_upper);
    set_list(copy, "LHS", row_lower);
    set_list(copy, "RHS", row_upper);
    set_list(copy, "Obj", std::vector<double>(size_t(n), 0.0));
    EXPECT_EQ(QVXdelq(copy), 0);
    EXPECT_EQ(QVXoptimize(copy), 0);
    int status = -1;
    EXPECT_EQ(QVXgetintattr(copy, "Status", &status), 0);
    QVXfreemodel(copy);
    EXPECT_TRUE(status == QVX_STATUS_OPTIMAL || status == QVX_STATUS_INFEASIBLE) << status;
    return status == QVX_STATUS_OPTIMAL;
  }

  // Every bound and side of the rows and columns that `members` touch: the
  // set as the attributes show it, which name rows and columns only.
  std::vector<Member> as_read(const std::vector<Member>& members) {
    const int n = int_attr("NumVars"), m = int_attr("NumConstrs");
    const std::vector<double> lb = list(model, "LB", n), ub = list(model, "UB", n);
    const std::vector<double> lhs = list(model, "LHS", m), rhs = list(model, "RHS", m);
    std::vector<char> types(static_cast<size_t>(n));
    EXPECT_EQ(QVXgetcharattrlist(model, "VType", n, all(n).data(), types.data()), 0);
    std::vector<Member> out;
    for (bool is_row : {true, false})
      for (int k = 0; k < (is_row ? m : n); ++k) {
        if (std::none_of(members.begin(), members.end(),
                         [&](const Member& x) { return x.row == is_row && x.index == k; }))
          continue;
        const bool binary = !is_row && types[size_t(k)] == 'B';
        const double lo = is_row ? lhs[size_t(k)] : lb[size_t(k)];
        const double up = is_row ? rhs[size_t(k)] : ub[size_t(k)];
        if (lo > (binary ? 0.0 : -kInf)) out.push_back({is_row, k, qvx::kIisLower});
        if (up < (binary ? 1.0 : kInf)) out.push_back({is_row, k, qvx::kIisUpper});
      }
    return out;
  }

  // Computes the IIS and checks it by re-solving; returns its members. It
  // must be irreducible over single bounds and sides, and over the rows and
  // columns it names, each taken whole.
  std::vector<Member> irreducible_iis() {
    EXPECT_EQ(QVXcomputeIIS(model), 0);
    EXPECT_EQ(int_attr("Status"), QVX_STATUS_INFEASIBLE);
    const std::vector<Member> iis = members();
    EXPECT_FALSE(iis.empty());
    EXPECT_FALSE(feasible(iis)) << "not infeasible: " << describe(iis);
    for (size_t k = 0; k < iis.size(); ++k) {
      std::vector<Member> rest = iis;
      rest.erase(rest.begin() + std::ptrdiff_t(k));
      EXPECT_TRUE(feasible(rest)) << "not needed: " << describe(iis[k]) << " in " << describe(iis);
    }
    // As read; what a single side's check above settled is not solved again.
    const std::vector<Member> read = as_read(iis);
    if (read.size() > iis.size()) {
      EXPECT_FALSE(feasible(read)) << "not infeasible as read: " << describe(read);
    }
    for (size_t k = 0; k < read.size(); ++k) {
      const Member& object = read[k];
      if (k > 0 && read[k - 1].row == object.row && read[k - 1].index == object.index) continue;
      std::vector<Member> rest;
      for (const Member& other : read)
        if (other.row != object.row || other.index != object.index) rest.push_back(other);
      if (read.size() == iis.size() && rest.size() + 1 == read.size()) continue;
      EXPECT_TRUE(feasible(rest)) << "not needed as read: " << describe(object) << " in "
                                  << describe(read);
    }
    return iis;
  }

 private:
  static std::vector<int> all(int n) {
    std::vector<int> ind(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) ind[size_t(k)] = k;
    return ind;
  }
  static std::vector<double> list(QVXmodel m, const char* name, int n) {
    std::vector<double> out(static_cast<size_t>(n));
    EXPECT_EQ(QVXgetdblattrlist(m, name, n, all(n).data(), out.data()), 0) << name;
    return out;
  }
  static void set_list(QVXmodel m, const char* name, const std::vector<double>& values) {
    const int n = int(values.size());
    EXPECT_EQ(QVXsetdblattrlist(m, name, n, all(n).data(), values.data()), 0) << name;
  }
  void expect_attribute(int n, const char* name, const char* alias, const std::vector<int>& flags) {
    ASSERT_EQ(flags.size(), size_t(n)) << name;
    std::vector<int> values(size_t(n), -1), aliased(size_t(n), -1);
    ASSERT_EQ(QVXgetintattrlist(model, name, n, all(n).data(), values.data()), 0);
    ASSERT_EQ(QVXgetintattrlist(model, alias, n, all(n).data(), aliased.data()), 0);
    for (size_t k = 0; k < size_t(n); ++k) {
      EXPECT_EQ(values[k], flags[k] != 0 ? 1 : 0) << name << " " << k;
      EXPECT_EQ(aliased[k], values[k]) << alias << " " << k;
    }
  }
};

// x + z <= 1.5 and x + z >= 2, with x of `type` (0 or within [1, 6]), and
// y + x <= 10, maximising y: subsystems without the last row are unbounded,
// and the objective must not reach the search that decides them.
void add_semi_conflict_under_objective(Iis& t, char type) {
  t.var(type, 1, 6);
  t.var('C', 0, kInf, 1);
  t.var('C', 0, kInf);
  t.row({0, 2}, {1, 1}, -kInf, 1.5);
  t.row({0, 2}, {1, 1}, 2, kInf);
  t.row({1, 0}, {1, 1}, -kInf, 10);
  t.maximize();
}

// Five integer columns and five equality rows with coefficients from 1e-6
// to 1.2e6; with `odd`, after a first row 2a + 2b = 1 over two free integer
// columns of its own.
void add_tricky_rows(Iis& t, bool odd) {
  const int first = odd ? 2 : 0;
  if (odd) {
    t.var('I', -kInf, kInf);
    t.var('I', -kInf, kInf);
    t.row({0, 1}, {2, 2}, 1, 1);
  }
  t.var('I', 3, 10);
  t.var('I', -16, -9);
  t.var('I', -kInf, kInf);
  t.var('I', -10, -1);
  t.var('I', -kInf, kInf);
  auto row = [&](std::vector<int> ind, std::vector<double> val, double side) {
    for (int& j : ind) j += first;
    t.row(ind, val, side, side);
  };
  row({2, 3, 4}, {-9, 9, -3}, -234);
  row({0, 4}, {7.87, -7.48}, -26.8);
  row({0, 1, 3, 4}, {-2.847, 3.676369, 0.112, 7.4285}, 25.365941);
  row({1, 4}, {-300000, -1e-6}, 3299999.999988);
  row({0, 3}, {-1000000, -1234567}, -1827165);
}

struct Case {
  const char* name;
  void (*build)(Iis&);
  const char* expected;  // the only IIS there is, or "" when there are several
};

const Case kCases[] = {
    {"LP through crossed bounds",
     [](Iis& t) {
       t.var('C', 0, 10);
       t.var('C', 5, 3);
       t.row({0, 1}, {1, 1}, -kInf, 20);
     },
     "x1:lb x1:ub"},
    {"LP through one side of each of three equality rows",
     [](Iis& t) {
       t.var('C', -kInf, kInf);
       t.var('C', -kInf, kInf);
       t.row({0, 1}, {1, 1}, 10, 10);  // x0 + x1 >= 10 ...
       t.row({0, 1}, {1, -1}, 0, 0);   // x1 <= x0 ...
       t.row({0}, {1}, 3, 3);          // x0 <= 3 cannot all hold
     },
     "r0:lhs r1:lhs r2:rhs"},
    {"LP through bounds and a row",
     [](Iis& t) {
       t.var('C', 0, 4);
       t.var('C', 0, 6);
       t.row({0, 1}, {3, 2}, 30, kInf);
       t.row({0, 1}, {1, 1}, -kInf, 100);
     },
     "r0:lhs x0:ub x1:ub"},
    {"LP through one side of a range row and lower bounds",
     [](Iis& t) {
       t.var('C', 3, 10);
       t.var('C', 0, 10);
       t.row({0, 1}, {1, 1}, 1, 2);
     },
     "r0:rhs x0:lb x1:lb"},
    {"LP with a non-convex objective, which plays no part",
     [](Iis& t) {
       t.var('C', 0, 4);
       t.var('C', 0, 6);
       t.row({0, 1}, {3, 2}, 30, kInf);
       t.quad(0, 1, 1);
     },
     "r0:lhs x0:ub x1:ub"},
    {"LP through an empty row that excludes zero",
     [](Iis& t) {
       t.var('C', 0, 1);
       t.row({0}, {1}, 0, 1);
       t.row({}, {}, 1, 2);
     },
     "r1:lhs"},
    {"model without columns",
     [](Iis& t) {
       t.row({}, {}, -1, 1);
       t.row({}, {}, -kInf, -2);
     },
     "r1:rhs"},
    {"LP with two separate conflicts gives one of them",
     [](Iis& t) {
       t.var('C', 3, 1);
       t.var('C', 0, kInf);
       t.row({1}, {1}, 5, kInf);
       t.row({1}, {1}, -kInf, 4);
     },
     ""},
    {"MIP through integrality and bounds alone",
     [](Iis& t) {
       t.var('I', 0.2, 0.8);
       t.var('C', 0, 1);
       t.row({0, 1}, {1, 1}, -kInf, 5);
     },
     "x0:lb x0:ub"},
    {"MIP through integrality and an equality row alone",
     [](Iis& t) {
       t.var('I', -kInf, kInf);
       t.var('I', -kInf, kInf);
       t.row({0, 1}, {2, 2}, 1, 1);
     },
     "r0:lhs r0:rhs"},
    // HiGHS's MIP searched this lattice without end (MaxTime only ends the
    // search undecided).
    {"MIP through a row with no point of its lattice between its sides",
     [](Iis& t) {
       t.var('I', -kInf, kInf);
       t.var('I', -kInf, kInf);
       t.row({0, 1}, {16, -12}, -15, -15);  // 4 divides the left side, not the right
       t.set_param("MaxTime", 10.0);
     },
     "r0:lhs r0:rhs"},
    {"MIP through integrality, a row and lower bounds",
     [](Iis& t) {
       t.var('I', 0, kInf);
       t.var('I', 0, kInf);
       t.row({0, 1}, {3, 5}, 7, 7);  // no nonnegative integer solution
     },
     "r0:lhs r0:rhs x0:lb x1:lb"},
    {"MIP whose binaries keep their [0, 1]",
     [](Iis& t) {
       for (int j = 0; j < 3; ++j) t.var('B', -5, 5);
       t.row({0, 1, 2}, {1, 1, 1}, 4, kInf);
     },
     "r0:lhs"},
    {"MIP with a binary fixed by its lower bound",
     [](Iis& t) {
       t.var('B', 1, 1);
       t.var('I', 0, 3);
       t.row({0}, {1}, -kInf, 0.5);
     },
     "r0:rhs x0:lb"},
    {"MIP through an SOS1 whose members cannot reach a row alone",
     [](Iis& t) {
       t.var('C', 0, 1);
       t.var('C', 0, 1);
       t.var('C', 0, 5);
       t.sos(1, {0, 1, 2});
       t.row({0, 1}, {1, 1}, 1.5, kInf);  // needs both, and the set allows one
     },
     "r0:lhs x0:ub x1:ub"},
    {"MIP through an SOS2 that keeps its first and last members apart",
     [](Iis& t) {
       for (int j = 0; j < 3; ++j) t.var('C', 0, 1);
       t.sos(2, {0, 1, 2});
       t.row({0, 2}, {1, 1}, 1.5, kInf);
     },
     "r0:lhs x0:ub x2:ub"},
    {"MIP through an indicator on the value 1 and the bound that sets it",
     [](Iis& t) {
       t.var('C', 0, 10);
       t.var('B', 1, 1);
       t.indicator(1, 1, {0}, {1}, '<', 1);
       t.row({0}, {1}, 2, kInf);
     },
     "r0:lhs x1:lb"},
    {"MIP through an indicator on the value 0 and the row that sets it",
     [](Iis& t) {
       t.var('C', 0, 10);
       t.var('B', 0, 1);
       t.indicator(1, 0, {0}, {1}, '>', 3);
       t.row({1}, {1}, -kInf, 0.5);
       t.row({0}, {1}, -kInf, 2);
     },
     "r0:rhs r1:rhs"},
    {"MIP through a semi-continuous column whose lower bound excludes a row's range",
     [](Iis& t) {
       t.var('S', 2, 5);  // 0 or within [2, 5]
       t.var('C', 0, 1);
       t.row({0}, {1}, 0.5, 1);
     },
     "r0:lhs r0:rhs x0:lb"},
    // Relaxing x0 >= -1 with 3x0 <= -3 alone leaves x0 = -2, x1 = 3; so
    // {3x0 <= -3, r2, x0 >= -1} is irreducible side by side, but as read
    // (r0 whole) x0's bound is not needed.
    {"MIP whose equality rows read whole make a bound redundant",
     [](Iis& t) {
       t.var('C', -1, kInf);
       t.var('I', -kInf, 5);
       t.row({0}, {3}, -3, -3);
       t.row({0, 1}, {1, 1}, -kInf, 4);
       t.row({0, 1}, {-2, 3}, 13, 13);
     },
     "r0:lhs r0:rhs r2:lhs r2:rhs"},
    {"MIP through a semi-integer column between two integers",
     [](Iis& t) {
       t.var('N', 1, 4);  // 0, 1, 2, 3 or 4
       t.row({0}, {2}, 3, 3);
     },
     "r0:lhs r0:rhs"},
    {"MIP through a semi-continuous column under an objective that plays no part",
     [](Iis& t) { add_semi_conflict_under_objective(t, 'S'); }, "r0:rhs r1:lhs"},
    {"MIP through a semi-integer column under an objective that plays no part",
     [](Iis& t) { add_semi_conflict_under_objective(t, 'N'); }, "r0:rhs r1:lhs"},
    // The lattice test settles the first row; the rest is feasible
    // ((8, -11, 17, -5, 12) meets it to rounding), but HiGHS's MIP calls
    // it infeasible, and on some of its subsystems it fills memory within
    // seconds. A search that took its word dropped the first row.
    {"MIP through a lattice row among rows HiGHS's MIP cannot decide",
     [](Iis& t) {
       add_tricky_rows(t, true);
       t.set_param("MaxTime", 60.0);
     },
     "r0:lhs r0:rhs"},
    {"MIP with a registered callback, never called",
     [](Iis& t) {
       t.var('C', 0, 1);
       t.var('C', 0, 1);
       t.sos(1, {0, 1});
       t.row({0, 1}, {1, 1}, 1.5, kInf);
       t.forbid_callback();
     },
     "r0:lhs x0:ub x1:ub"},
};

}  // namespace

TEST_F(Iis, TableOfInfeasibleModelsGivesIrreducibleSubsystems) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.build(*this);
    const std::vector<Member> iis = irreducible_iis();
    if (*c.expected) {
      EXPECT_EQ(describe(iis), c.expected);
    }
  }
}

namespace {

// A random model with an infeasible subsystem planted among rows that all
// hold at a random point. The plant is a cycle of difference rows, a chain
// of them squeezed by two bounds, or (MIP) an odd right-hand side over even
// coefficients, or 3a + 5b = 7 over nonnegative integers.
void plant(Iis& t, unsigned seed, bool integer) {
  std::mt19937 rng(seed);
  auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
  auto uniform = [&rng](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  const int n = 12 + pick(10), m = 8 + pick(10);
  struct Column {
    char type;
    double lb, ub;
    double obj;  // the objective plays no part, but guides the first LP solve
  };
  std::vector<Column> cols(static_cast<size_t>(n));
  std::vector<double> point(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    const bool is_int = integer && pick(2) == 0;
    point[size_t(j)] = is_int ? pick(6) : uniform(0, 5);
    const double lb = pick(3) == 0 ? -kInf : point[size_t(j)] - (is_int ? pick(3) : uniform(0, 2));
    const double ub = pick(3) == 0 ? kInf : point[size_t(j)] + (is_int ? pick(3) : uniform(0, 2));
    cols[size_t(j)] = {is_int ? 'I' : 'C', lb, ub, uniform(-1, 1)};
  }
  std::vector<int> order(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) order[size_t(j)] = j;
  std::shuffle(order.begin(), order.end(), rng);
  struct Row {
    std::vector<int> ind;
    std::vector<double> val;
    double lo, up;
  };
  std::vector<Row> plant_rows;
  const int kind = int(seed % (integer ? 4u : 2u));
  const int length = 2 + pick(3);
  if (kind <= 1) {
    // x[c_k] - x[c_k+1] >= 1, scaled; the cycle closes, the chain is squeezed.
    const int rows = kind == 0 ? length : length - 1;
    for (int k = 0; k < rows; ++k) {
      const double scale = uniform(0.5, 3);
      plant_rows.push_back(
          {{order[size_t(k)], order[size_t((k + 1) % length)]}, {scale, -scale}, scale, kInf});
    }
    if (kind == 1) {
      cols[size_t(order[size_t(length - 1)])].lb = 0;
      cols[size_t(order[0])].ub = length - 2;
    }
  } else {
    for (int k = 0; k < 2; ++k) {
      Column& c = cols[size_t(order[size_t(k)])];
      c = {'I', kind == 3 ? 0 : -kInf, kInf, c.obj};
    }
    if (kind == 2)
      plant_rows.push_back({{order[0], order[1]}, {2, 4}, 2.0 * pick(5) + 1, 2.0 * pick(5) + 1});
    else
      plant_rows.push_back({{order[0], order[1]}, {3, 5}, 7, 7});
    plant_rows.back().up = plant_rows.back().lo;
  }
  for (const Column& c : cols) t.var(c.type, c.lb, c.ub, c.obj);
  std::vector<Row> rows;
  for (int i = 0; i < m; ++i) {
    Row r;
    std::shuffle(order.begin(), order.end(), rng);
    double activity = 0;
    for (int k = 0, size = 2 + pick(3); k < size; ++k) {
      const double a = (pick(2) ? 1 : -1) * (1 + pick(4));
      r.ind.push_back(order[size_t(k)]);
      r.val.push_back(a);
      activity += a * point[size_t(order[size_t(k)])];
    }
    switch (pick(4)) {
      case 0:
        r.lo = -kInf, r.up = activity + uniform(0, 2);
        break;
      case 1:
        r.lo = activity - uniform(0, 2), r.up = kInf;
        break;
      case 2:
        r.lo = activity - uniform(0, 1), r.up = activity + uniform(0, 1);
        break;
      default:
        r.lo = r.up = activity;
    }
    rows.push_back(std::move(r));
  }
  for (Row& r : plant_rows) rows.insert(rows.begin() + pick(int(rows.size()) + 1), std::move(r));
  for (Row& r : rows) t.row(r.ind, r.val, r.lo, r.up);
}

}  // namespace

TEST_F(Iis, PlantedConflictsInRandomModelsGiveIrreducibleSubsystems) {
  for (bool integer : {false, true})
    for (unsigned seed = 1; seed <= 15; ++seed) {
      SCOPED_TRACE((integer ? "MIP seed " : "LP seed ") + std::to_string(seed));
      TearDown();
      SetUp();
      plant(*this, seed, integer);
      irreducible_iis();
    }
}

TEST_F(Iis, FeasibleModelsHaveNoIis) {
  var('C', 0, 4);
  var('I', 1, 6);
  var('C', 0, kInf, -1);  // unbounded below: feasible all the same
  row({0, 1}, {3, 2}, 10, kInf);
  for (char type : {'C', 'I', 'S', 'N'}) {
    const int second[] = {1};
    ASSERT_EQ(QVXsetcharattrlist(model, "VType", 1, second, &type), 0);
    EXPECT_EQ(QVXcomputeIIS(model), QVX_ERR_IIS_FEASIBLE);
    EXPECT_EQ(int_attr("Status"), QVX_STATUS_UNKNOWN);
    int flag;
    const int first[] = {0};
    EXPECT_EQ(QVXgetintattrlist(model, "IISVar", 1, first, &flag), QVX_ERR_IIS_NO_SOLN);
  }
}

// HiGHS's MIP calls this model infeasible, and fills memory within seconds
// on some of its subsystems; our branch-and-bound finds its point at once.
TEST_F(Iis, AMipHighsCallsInfeasibleIsFeasible) {
  add_tricky_rows(*this, false);
  set_param("MaxTime", 60.0);
  EXPECT_EQ(QVXcomputeIIS(model), QVX_ERR_IIS_FEASIBLE);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_UNKNOWN);
}

// HiGHS calls this LP infeasible with and without presolve, each time with
// a Farkas ray that fails the check: x >= 4443.892285150913 and a row that
// fixes x there to a relative 2e-16.
TEST_F(Iis, AnEngineVerdictWithoutAProofIsNoIis) {
  var('C', 4443.892285150913, kInf);
  row({0}, {519689.5810139226}, 2309444519.7410808, 2309444519.7410808);
  EXPECT_EQ(QVXcomputeIIS(model), QVX_ERR_IIS_FEASIBLE);
}

TEST_F(Iis, SemidefiniteModelsAreRefused) {
  var('C', 0, 1);
  const int pos[] = {0, 3};
  const double diag[] = {1, 1};
  ASSERT_EQ(QVXaddpsdvar(model, 2, 2, pos, diag, "X"), 0);
  const int psdvar[] = {0}, psdbeg[] = {0};
  ASSERT_EQ(QVXaddrangepsdconstr(model, 0, 1, 2, nullptr, nullptr, psdvar, psdbeg, pos, diag,
                                 "trace", -kInf, -1),
            0);
  EXPECT_EQ(QVXcomputeIIS(model), QVX_ERR_ABORT_SOLVER_NOT_AVAILABLE);
  EXPECT_EQ(QVXcomputeIIS(nullptr), QVX_ERR_INVALID_ARGUMENT);
}

TEST_F(Iis, TheCallbackIsNeverCalledAndTheSolutionIsReplaced) {
  // A feasible MIP solved first, then made infeasible through integrality.
  var('I', 0, 1);
  var('I', 0, 1);
  row({0, 1}, {2, 2}, 0, 4);
  ASSERT_EQ(QVXoptimize(model), 0);
  ASSERT_EQ(int_attr("HasSolution"), 1);
  const int first[] = {0};
  const double odd = 1;
  ASSERT_EQ(QVXsetdblattrlist(model, "LHS", 1, first, &odd), 0);
  ASSERT_EQ(QVXsetdblattrlist(model, "RHS", 1, first, &odd), 0);
  int calls = 0;
  ASSERT_EQ(QVXsetcallbackfunc(
                model,
                [](void*, void*, int, void* count) {
                  ++*static_cast<int*>(count);
                  return 0;
                },
                &calls),
            0);
  EXPECT_EQ(describe(irreducible_iis()), "r0:lhs r0:rhs");
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(int_attr("HasSolution"), 0);
  double x;
  EXPECT_EQ(QVXgetdblattrlist(model, "X", 1, first, &x), QVX_ERR_NO_SOLN);
  // A change discards the IIS with the rest of the solution data.
  const double ub = 3;
  ASSERT_EQ(QVXsetdblattrlist(model, "UB", 1, first, &ub), 0);
  int flag;
  EXPECT_EQ(QVXgetintattrlist(model, "IISVar", 1, first, &flag), QVX_ERR_IIS_NO_SOLN);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_UNKNOWN);
}

namespace {

// Four equality rows over 30 binaries with random weights, each at half its
// weight sum: HiGHS takes far longer than the limits below to decide it.
void hard_market_split(Iis& t) {
  std::mt19937 rng(0);
  const int n = 30;
  for (int j = 0; j < n; ++j) t.var('B', 0, 1);
  std::vector<int> ind(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) ind[size_t(j)] = j;
  for (int i = 0; i < 4; ++i) {
    std::vector<double> val;
    double sum = 0;
    for (int j = 0; j < n; ++j) sum += val.emplace_back(double(rng() % 100));
    t.row(ind, val, std::floor(sum / 2), std::floor(sum / 2));
  }
}

}  // namespace

TEST_F(Iis, LimitsBeforeInfeasibilityIsProvenGiveTheirCodes) {
  hard_market_split(*this);
  set_param("MaxTime", 0.0);
  EXPECT_EQ(QVXcomputeIIS(model), QVX_ERR_ABORT_TIME_LIMIT);

  // The limit is checked between solves and passed into each.
  set_param("MaxTime", 0.3);
  EXPECT_EQ(QVXcomputeIIS(model), QVX_ERR_ABORT_TIME_LIMIT);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_UNKNOWN);

  set_param("MaxTime", 1e20);
  set_param("MIP/MaxNodes", 1);
  EXPECT_EQ(QVXcomputeIIS(model), QVX_ERR_ABORT_NODE_LIMIT);
}

TEST_F(Iis, AnIterationLimitGivesItsCodeOrAnInfeasibleSubsystem) {
  plant(*this, 3, false);
  // However few iterations are allowed, the call either stops before it has
  // proven infeasibility, or returns a subsystem that is infeasible (and,
  // with enough iterations, irreducible).
  bool stopped_early = false, succeeded = false;
  for (int limit = 0; limit <= 40; ++limit) {
    SCOPED_TRACE(limit);
    set_param("SPX/MaxIterations", limit);
    const int status = QVXcomputeIIS(model);
    if (status == QVX_ERR_ABORT_ITERATION_LIMIT) {
      stopped_early = true;
      EXPECT_EQ(int_attr("Status"), QVX_STATUS_UNKNOWN);
      continue;
    }
    ASSERT_EQ(status, 0);
    succeeded = true;
    EXPECT_EQ(int_attr("Status"), QVX_STATUS_INFEASIBLE);
    EXPECT_FALSE(feasible(members()));
  }
  EXPECT_TRUE(stopped_early);
  EXPECT_TRUE(succeeded);
}

// Without a time limit, only the freeing can end this search.
TEST_F(Iis, FreeingTheModelDuringTheSearchEndsItWithError) {
  hard_market_split(*this);
  std::atomic<bool> done{false};
  int status = 0;
  std::thread search([&] {
    status = QVXcomputeIIS(model);
    done = true;
  });
  // A running search refuses changes; wait for that.
  while (!done && QVXsetdblattr(model, "ObjConst", 0) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool searching = !done;
  EXPECT_EQ(QVXfreemodel(model), 0);
  search.join();
  ASSERT_TRUE(searching) << "the search ended before the model was freed";
  EXPECT_EQ(status, QVX_ERR_ERROR);
  EXPECT_EQ(QVXfreemodel(model), QVX_ERR_INVALID_ARGUMENT);
}
