// Our own branch-and-bound: the model classes only it takes, checked against
// a brute-force oracle, and the limits, statuses and results of its solves.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "tiny_oracle.hpp"

namespace {

class Lcg {
 public:
  explicit Lcg(unsigned seed) : state_(seed * 2654435761u + 1) {}
  int uniform(int lo, int hi) {  // inclusive
    state_ = state_ * 1103515245u + 12345u;
    return lo + int((state_ >> 16) % unsigned(hi - lo + 1));
  }

 private:
  unsigned state_;
};

tiny::Row row(std::vector<double> a, char sense, double rhs) { return {std::move(a), sense, rhs}; }

// max sum c x over four columns in [0, u], one knapsack row and a row that
// wants x0 or x3; SOS1 over all four with tied weights.
tiny::Model sos1_model(Lcg& r) {
  tiny::Model m;
  m.sense = -1;
  for (int j = 0; j < 4; ++j) m.add('C', 0, r.uniform(2, 6), r.uniform(1, 5));
  m.rows.push_back(row({1.0 * r.uniform(1, 3), 1.0 * r.uniform(1, 3), 1.0 * r.uniform(1, 3),
                        1.0 * r.uniform(1, 3)},
                       '<', r.uniform(4, 10)));
  m.rows.push_back(row({1, 0, 0, 1}, '>', 1));
  m.sos.push_back({1, {3, 1, 0, 2}, {2, 1, 2, 3}});  // columns 3 and 0 tie
  return m;
}

// A piecewise-linear choice: five weights on [0, 1] summing to 1, at most
// two adjacent ones nonzero (tied weights keep their given order).
tiny::Model sos2_model(Lcg& r) {
  tiny::Model m;
  m.sense = r.uniform(0, 1) ? 1 : -1;
  for (int j = 0; j < 5; ++j) m.add('C', 0, 1, r.uniform(-5, 5));
  const int y = m.add('C', -10, 10, 0);
  m.rows.push_back(row({1, 1, 1, 1, 1, 0}, '=', 1));
  // y = sum of breakpoint values times the weights, kept under a cap.
  std::vector<double> a(6);
  for (int j = 0; j < 5; ++j) a[size_t(j)] = r.uniform(-4, 4);
  a[size_t(y)] = -1;
  m.rows.push_back(row(a, '=', 0));
  m.rows.push_back(row({0, 0, 0, 0, 0, 1}, '<', r.uniform(-1, 3)));
  m.sos.push_back({2, {0, 1, 2, 3, 4}, {1, 2, 2, 3, 4}});
  return m;
}

// Two binaries switching rows on two continuous columns; the senses and
// active values cycle with the seed.
tiny::Model indicator_model(Lcg& r, unsigned seed) {
  tiny::Model m;
  m.sense = seed % 2 ? 1 : -1;
  const int z0 = m.add('B', 0, 1, r.uniform(-3, 3));
  const int z1 = m.add('B', 0, 1, r.uniform(-3, 3));
  m.add('C', 0, 8, r.uniform(-2, 2));
  m.add('C', 0, 8, r.uniform(-2, 2));
  m.rows.push_back(row({0, 0, 1, 1}, '>', r.uniform(1, 4)));
  m.rows.push_back(row({1, 1, 0, 0}, '>', 1));
  const char senses[] = {'<', '>', '='};
  m.indicators.push_back({z0, int(seed % 2),
                          row({0, 0, 1.0 * r.uniform(1, 3), 1.0 * r.uniform(-2, 2)},
                              senses[seed % 3], r.uniform(0, 6))});
  m.indicators.push_back({z1, int(seed / 2 % 2),
                          row({0, 0, 1.0 * r.uniform(-2, 2), 1.0 * r.uniform(1, 3)},
                              senses[(seed + 1) % 3], r.uniform(0, 6))});
  return m;
}

// A demand met by semi-continuous and semi-integer columns, each 0 or within
// its range, at a cost.
tiny::Model semi_model(Lcg& r) {
  tiny::Model m;
  for (int j = 0; j < 3; ++j) {
    const int lo = r.uniform(1, 3);
    m.add('S', lo, lo + r.uniform(1, 5), r.uniform(1, 6));
  }
  m.add('N', 2, 5, r.uniform(1, 6));
  m.rows.push_back(row({1, 1, 1, 1}, '>', r.uniform(3, 12)));
  m.rows.push_back(row({1, -1, 0, 0}, '<', r.uniform(0, 3)));
  return m;
}

// Three integers in [-3, 3] under a convex quadratic objective and a row.
tiny::Model integer_qp_model(Lcg& r) {
  tiny::Model m;
  for (int j = 0; j < 3; ++j) m.add('I', -3, 3, r.uniform(-6, 6));
  // L L' with L lower triangular: positive semidefinite.
  double l[3][3] = {{1.0 * r.uniform(1, 2), 0, 0},
                    {1.0 * r.uniform(-1, 1), 1.0 * r.uniform(1, 2), 0},
                    {1.0 * r.uniform(-1, 1), 1.0 * r.uniform(-1, 1), 0.5}};
  m.q.assign(3, std::vector<double>(3, 0));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) m.q[size_t(i)][size_t(j)] += l[i][k] * l[j][k] / 2;
  m.rows.push_back(row({1, 1, 1}, '>', r.uniform(-2, 3)));
  return m;
}

// An integer and a continuous column tied by a convex quadratic.
tiny::Model mixed_qp_model(Lcg& r) {
  tiny::Model m;
  m.add('I', -3, 3, r.uniform(-3, 3));
  m.add('C', -2, 4, r.uniform(-2, 2));
  const double k = r.uniform(1, 3) / 2.0;
  // (y - k x)^2 = y^2 - 2k xy + k^2 x^2
  m.q = {{k * k, -k}, {-k, 1}};
  m.rows.push_back(row({1, 1}, '<', r.uniform(0, 4) + 0.5));
  return m;
}

// A model with indicator constraints or semi-continuous columns, and the
// same model in big-M form (binaries and plain rows), which HiGHS MIP solves.
struct TwinModels {
  tiny::Model ours, big_m;
};

// Machines with a fixed cost when on, a capacity and a minimum run, meeting
// each product's demand: on[i] = 0 -> sum_k p[i,k] <= 0, on[i] = 1 ->
// minrun[i] <= sum_k p[i,k] <= cap[i]. Without `bounded` the outputs have no
// upper bound, so the indicators have no big-M form inside the search.
struct MachineData {
  std::vector<double> fixed, cap, minrun, demand;
  std::vector<std::vector<double>> cost;  // [machine][product]
};

TwinModels machine_models(const MachineData& d, bool bounded) {
  TwinModels t;
  const int machines = int(d.fixed.size()), products = int(d.demand.size());
  const int n = machines * (products + 1);
  for (tiny::Model* m : {&t.ours, &t.big_m}) {
    for (int i = 0; i < machines; ++i) m->add('B', 0, 1, d.fixed[size_t(i)]);
    for (int i = 0; i < machines; ++i)
      for (int k = 0; k < products; ++k)
        m->add('C', 0, bounded ? d.cap[size_t(i)] : 1e20, d.cost[size_t(i)][size_t(k)]);
    for (int k = 0; k < products; ++k) {
      std::vector<double> a(size_t(n), 0);
      for (int i = 0; i < machines; ++i) a[size_t(machines + i * products + k)] = 1;
      m->rows.push_back(row(a, '>', d.demand[size_t(k)]));
    }
  }
  for (int i = 0; i < machines; ++i) {
    std::vector<double> output(size_t(n), 0);
    for (int k = 0; k < products; ++k) output[size_t(machines + i * products + k)] = 1;
    t.ours.indicators.push_back({i, 0, row(output, '<', 0)});
    t.ours.indicators.push_back({i, 1, row(output, '<', d.cap[size_t(i)])});
    t.ours.indicators.push_back({i, 1, row(output, '>', d.minrun[size_t(i)])});
    std::vector<double> a = output;
    a[size_t(i)] = -d.cap[size_t(i)];
    t.big_m.rows.push_back(row(a, '<', 0));
    a[size_t(i)] = -d.minrun[size_t(i)];
    t.big_m.rows.push_back(row(a, '>', 0));
  }
  return t;
}

MachineData random_machines(Lcg& r, int machines) {
  MachineData d;
  for (int i = 0; i < machines; ++i) {
    d.fixed.push_back(r.uniform(100, 400));
    d.cap.push_back(r.uniform(40, 120));
    d.minrun.push_back(r.uniform(10, int(d.cap.back()) - 10));
    d.cost.push_back({r.uniform(100, 800) / 100.0, r.uniform(100, 800) / 100.0});
  }
  d.demand = {double(r.uniform(60, 250)), double(r.uniform(60, 250))};
  return d;
}

// A minimum buy-in: semi-continuous (and one semi-integer) purchases
// x_j in {0} u [l_j, u_j] covering two requirements at the least cost; in
// big-M form, l_j y_j <= x_j <= u_j y_j with a binary y_j.
TwinModels buy_in_models(Lcg& r) {
  TwinModels t;
  const int n = 6;
  std::vector<double> lo, hi, cost;
  for (int j = 0; j < n; ++j) {
    lo.push_back(r.uniform(1, 6));
    hi.push_back(lo.back() + r.uniform(1, 10));
    cost.push_back(r.uniform(100, 900) / 100.0);
  }
  std::vector<std::vector<double>> a(2, std::vector<double>(size_t(n)));
  for (auto& requirement : a)
    for (double& v : requirement) v = r.uniform(0, 4);
  const double need[2] = {double(r.uniform(5, 25)), double(r.uniform(5, 25))};
  const double most = r.uniform(26, 40);  // units bought in all
  for (int j = 0; j < n; ++j) {
    const char type = j == n - 1 ? 'N' : 'S';
    t.ours.add(type, lo[size_t(j)], hi[size_t(j)], cost[size_t(j)]);
    t.big_m.add(type == 'N' ? 'I' : 'C', 0, hi[size_t(j)], cost[size_t(j)]);
  }
  for (int j = 0; j < n; ++j) t.big_m.add('B', 0, 1, 0);
  for (int k = 0; k < 2; ++k) {
    std::vector<double> row_k = a[size_t(k)];
    t.ours.rows.push_back(row(row_k, '>', need[k]));
    row_k.resize(size_t(2 * n), 0);
    t.big_m.rows.push_back(row(row_k, '>', need[k]));
  }
  t.ours.rows.push_back(row(std::vector<double>(size_t(n), 1), '<', most));
  std::vector<double> total(size_t(2 * n), 0);
  for (int j = 0; j < n; ++j) total[size_t(j)] = 1;
  t.big_m.rows.push_back(row(total, '<', most));
  for (int j = 0; j < n; ++j) {
    std::vector<double> link(size_t(2 * n), 0);
    link[size_t(j)] = 1;
    link[size_t(n + j)] = -hi[size_t(j)];
    t.big_m.rows.push_back(row(link, '<', 0));
    link[size_t(n + j)] = -lo[size_t(j)];
    t.big_m.rows.push_back(row(link, '>', 0));
  }
  return t;
}

// Indicators of every sense and active value over bounded columns with
// coefficients of both signs; the big-M form takes M from the bounds.
TwinModels general_indicator_models(Lcg& r) {
  TwinModels t;
  const int binaries = 3, continuous = 4, n = binaries + continuous;
  t.ours.sense = t.big_m.sense = r.uniform(0, 1) ? 1 : -1;
  std::vector<double> cost(static_cast<size_t>(n));
  for (double& c : cost) c = r.uniform(-30, 30) / 10.0;
  std::vector<double> a(static_cast<size_t>(n), 0);
  for (int j = binaries; j < n; ++j) a[size_t(j)] = r.uniform(-3, 3);
  const double limit = r.uniform(5, 20);
  for (tiny::Model* m : {&t.ours, &t.big_m}) {
    for (int j = 0; j < binaries; ++j) m->add('B', 0, 1, cost[size_t(j)]);
    for (int j = binaries; j < n; ++j) m->add('C', -5, 10, cost[size_t(j)]);
    m->rows.push_back(row(a, '<', limit));
  }
  const char senses[] = {'<', '>', '='};
  for (int g = 0; g < 4; ++g) {
    const int z = r.uniform(0, binaries - 1), active = r.uniform(0, 1);
    std::vector<double> a(size_t(n), 0);
    double min_act = 0, max_act = 0;
    for (int j = binaries; j < n; ++j) {
      const double v = r.uniform(-3, 3);
      a[size_t(j)] = v;
      min_act += v > 0 ? -5 * v : 10 * v;
      max_act += v > 0 ? 10 * v : -5 * v;
    }
    const char sense = senses[r.uniform(0, 2)];
    const double rhs = r.uniform(-8, 8);
    t.ours.indicators.push_back({z, active, row(a, sense, rhs)});
    // d = z (active 1) or 1 - z (active 0): a.x <= rhs + M (1 - d) and
    // a.x >= rhs - M (1 - d).
    for (int side = 0; side < 2; ++side) {
      const bool upper = side == 0;
      if ((upper && sense == '>') || (!upper && sense == '<')) continue;
      const double m = upper ? max_act - rhs : rhs - min_act;
      if (m <= 0) continue;
      std::vector<double> b = a;
      // upper, active 1: a.x + M z <= rhs + M; active 0: a.x - M z <= rhs.
      const double sign = upper ? 1 : -1;
      b[size_t(z)] = active ? sign * m : -sign * m;
      const double side_rhs = active ? rhs + sign * m : rhs;
      t.big_m.rows.push_back(row(b, upper ? '<' : '>', side_rhs));
    }
  }
  return t;
}

struct ModelClass {
  const char* name;
  std::function<tiny::Model(Lcg&, unsigned)> make;
  bool with_and_without_big_m;
};

class BranchAndBound : public ModelTest {
 protected:
  double dbl(const char* name) {
    double v = NAN;
    EXPECT_EQ(QVXgetdblattr(model, name, &v), 0) << name;
    return v;
  }
  std::vector<double> x(int n) {
    std::vector<int> ind(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) ind[size_t(j)] = j;
    std::vector<double> out(static_cast<size_t>(n));
    EXPECT_EQ(QVXgetdblattrlist(model, "X", n, ind.data(), out.data()), 0);
    return out;
  }
  void fresh_model() {
    QVXfreemodel(model);
    ASSERT_EQ(QVXnewmodel(env, &model, "m", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  }
  void set_int(const char* name, int v) { ASSERT_EQ(QVXsetintparam(QVXgetenv(model), name, v), 0); }
  void set_dbl(const char* name, double v) {
    ASSERT_EQ(QVXsetdblparam(QVXgetenv(model), name, v), 0);
  }
};

TEST_F(BranchAndBound, ModelClassesMatchABruteForceOracle) {
  const ModelClass classes[] = {
      {"SOS1", [](Lcg& r, unsigned) { return sos1_model(r); }, false},
      {"SOS2", [](Lcg& r, unsigned) { return sos2_model(r); }, false},
      {"indicator", indicator_model, true},
      {"semi-continuous and semi-integer", [](Lcg& r, unsigned) { return semi_model(r); }, false},
      {"integer QP", [](Lcg& r, unsigned) { return integer_qp_model(r); }, false},
      {"mixed-integer QP", [](Lcg& r, unsigned) { return mixed_qp_model(r); }, false},
  };
  int infeasible = 0;
  for (const ModelClass& c : classes)
    for (unsigned seed = 1; seed <= 12; ++seed)
      for (double big_m : {1e6, 1.0}) {
        if (big_m == 1.0 && !c.with_and_without_big_m) continue;
        SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed) +
                     " MIP/LinearizationBigM " + std::to_string(big_m));
        Lcg r(seed);
        const tiny::Model m = c.make(r, seed);
        const std::optional<double> expected = tiny::oracle(m);
        fresh_model();
        ASSERT_EQ(tiny::load(m, model), 0);
        set_dbl("MIP/LinearizationBigM", big_m);
        ASSERT_EQ(QVXoptimize(model), 0);
        if (!expected) {
          ++infeasible;
          EXPECT_EQ(int_attr("Status"), QVX_STATUS_INFEASIBLE);
          continue;
        }
        ASSERT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
        EXPECT_NEAR(dbl("ObjVal"), *expected, 1e-6 * std::max(1.0, std::fabs(*expected)));
        const std::vector<double> sol = x(m.n());
        EXPECT_TRUE(tiny::satisfies(m, sol, 1e-6));
        EXPECT_NEAR(m.objective(sol), dbl("ObjVal"), 1e-6);
      }
  EXPECT_LT(infeasible, 10);  // the table is mostly about optima
}

// A random small MIP: integer, binary, continuous, semi-continuous and
// semi-integer columns in small boxes, a few rows, perhaps an SOS,
// indicators and a quadratic objective, and perhaps rows withheld from the
// model that a callback adds as cuts whenever a relaxation violates them
// (`withheld` counts them, the last rows of the model).
struct RandomMip {
  tiny::Model model;
  int withheld = 0;
};

RandomMip random_mip(Lcg& r) {
  RandomMip out;
  tiny::Model& m = out.model;
  m.sense = r.uniform(0, 1) ? 1 : -1;
  const int n = r.uniform(3, 5);
  int continuous = 0;
  for (int j = 0; j < n; ++j) {
    const double cost = r.uniform(-5, 5);
    switch (r.uniform(0, 5)) {
      case 0:
        m.add('B', 0, 1, cost);
        break;
      case 1:
      case 2:
        m.add('I', r.uniform(-2, 0), r.uniform(1, 3), cost);
        break;
      case 3:
        if (continuous < 2) {
          ++continuous;
          m.add('C', r.uniform(-2, 0), r.uniform(1, 4), cost);
          break;
        }
        [[fallthrough]];
      case 4: {
        const int lo = r.uniform(1, 2);
        m.add('N', lo, lo + r.uniform(0, 2), cost);
        break;
      }
      default:
        if (continuous < 2) {
          ++continuous;
          const int lo = r.uniform(1, 2);
          m.add('S', lo, lo + r.uniform(1, 3), cost);
        } else {
          m.add('B', 0, 1, cost);
        }
    }
  }
  const int rows = r.uniform(1, 3);
  out.withheld = r.uniform(0, 2) == 0 ? r.uniform(1, 2) : 0;
  const char senses[] = {'<', '>', '='};
  for (int i = 0; i < rows + out.withheld; ++i) {
    std::vector<double> a(static_cast<size_t>(n));
    for (double& v : a) v = r.uniform(0, 2) ? r.uniform(-3, 3) : 0;
    const char sense = senses[r.uniform(0, i < rows ? 2 : 1)];  // a withheld row is a cut: no '='
    m.rows.push_back(row(a, sense, r.uniform(-4, 6)));
  }
  if (r.uniform(0, 2) == 0) {
    const int type = r.uniform(1, 2);
    std::vector<int> members;
    for (int j = 0; j < n; ++j)
      if (r.uniform(0, 1)) members.push_back(j);
    if (members.size() > size_t(type)) {
      std::vector<double> weights;
      for (size_t k = 0; k < members.size(); ++k) weights.push_back(r.uniform(1, 4));
      m.sos.push_back({type, members, weights});
    }
  }
  for (int j = 0; j < n; ++j) {
    if (m.type[size_t(j)] != 'B' || r.uniform(0, 1)) continue;
    std::vector<double> a(static_cast<size_t>(n), 0);
    for (int k = 0; k < n; ++k)
      if (k != j && r.uniform(0, 1)) a[size_t(k)] = r.uniform(-3, 3);
    m.indicators.push_back({j, r.uniform(0, 1), row(a, senses[r.uniform(0, 2)], r.uniform(-3, 4))});
  }
  // A convex quadratic objective (concave when maximising), L L' / 2 with
  // L of rank two, where the enumeration can solve what is left: at most
  // one continuous column.
  if (continuous <= 1 && r.uniform(0, 3) == 0) {
    std::vector<double> l0(static_cast<size_t>(n)), l1(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) l0[size_t(j)] = r.uniform(-1, 1), l1[size_t(j)] = r.uniform(-1, 1);
    m.q.assign(size_t(n), std::vector<double>(size_t(n)));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        m.q[size_t(i)][size_t(j)] =
            m.sense * (l0[size_t(i)] * l0[size_t(j)] + l1[size_t(i)] * l1[size_t(j)]) / 2;
  }
  return out;
}

struct WithheldRows {
  std::vector<tiny::Row> rows;
  int n = 0;
};

int cut_withheld_rows(void*, void* cbdata, int where, void* usrdata) {
  if (where != QVX_CB_MIPNODE) return 0;
  const auto* w = static_cast<const WithheldRows*>(usrdata);
  const double* rel = nullptr;
  if (QVXcbget(cbdata, where, QVX_CB_MIP_REL, &rel) != 0) return 1;
  const std::vector<double> x(rel, rel + w->n);
  for (const tiny::Row& r : w->rows) {
    if (tiny::holds(r, tiny::activity(r, x), 1e-6)) continue;
    std::vector<int> ind;
    std::vector<double> val;
    for (int j = 0; j < w->n; ++j)
      if (r.a[size_t(j)] != 0) {
        ind.push_back(j);
        val.push_back(r.a[size_t(j)]);
      }
    if (QVXcbcut(cbdata, int(ind.size()), ind.data(), val.data(), r.sense, r.rhs) < 0) return 1;
  }
  return 0;
}

TEST_F(BranchAndBound, RandomSmallMipsAgreeWithEnumeration) {
  int optimal = 0, infeasible = 0, with_cuts = 0;
  for (unsigned seed = 1; seed <= 1400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Lcg r(seed);
    const RandomMip mip = random_mip(r);
    const tiny::Model& full = mip.model;
    const std::optional<double> expected = tiny::oracle(full);
    tiny::Model given = full;
    WithheldRows withheld;
    withheld.n = full.n();
    withheld.rows.assign(full.rows.end() - mip.withheld, full.rows.end());
    given.rows.resize(full.rows.size() - size_t(mip.withheld));
    fresh_model();
    ASSERT_EQ(tiny::load(given, model), 0);
    set_dbl("MIP/GapRel", 0);
    set_dbl("MIP/GapAbs", 0);
    // The callback also sends plain MIPs to our branch-and-bound.
    ASSERT_EQ(QVXsetcallbackfunc(model, cut_withheld_rows, &withheld), 0);
    ASSERT_EQ(QVXoptimize(model), 0);
    with_cuts += mip.withheld > 0;
    if (!expected) {
      ++infeasible;
      EXPECT_EQ(int_attr("Status"), QVX_STATUS_INFEASIBLE);
      continue;
    }
    ++optimal;
    ASSERT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
    EXPECT_NEAR(dbl("ObjVal"), *expected, 1e-6 * std::max(1.0, std::fabs(*expected)));
    EXPECT_TRUE(tiny::satisfies(full, x(full.n()), 1e-6));
  }
  // The table is about both answers, and about cuts.
  EXPECT_GT(optimal, 100);
  EXPECT_GT(infeasible, 20);
  EXPECT_GT(with_cuts, 50);
}

TEST_F(BranchAndBound, IndicatorAndSemiModelsMatchTheirBigMFormsSolvedByHighs) {
  const MachineData three_machines{{255, 353, 341},
                                   {115, 114, 40},
                                   {58, 68, 18},
                                   {55, 56},
                                   {{2.61, 7.07}, {4.45, 2.24}, {4.07, 2.58}}};
  struct Family {
    const char* name;
    int seeds;
    std::function<TwinModels(Lcg&, unsigned)> make;
  };
  const Family families[] = {
      // Seed 1 is the model whose optimum, 723.19, needs machine 1 alone.
      {"three machines", 2,
       [&](Lcg&, unsigned seed) { return machine_models(three_machines, seed == 2); }},
      {"twelve machines", 12,
       [](Lcg& r, unsigned seed) { return machine_models(random_machines(r, 12), seed % 4 == 0); }},
      {"buy-in", 12, [](Lcg& r, unsigned) { return buy_in_models(r); }},
      {"general indicators", 16, [](Lcg& r, unsigned) { return general_indicator_models(r); }},
  };
  for (const Family& f : families)
    for (unsigned seed = 1; seed <= unsigned(f.seeds); ++seed) {
      SCOPED_TRACE(std::string(f.name) + " seed " + std::to_string(seed));
      Lcg r(seed);
      const TwinModels t = f.make(r, seed);
      double objective[2];
      for (int form = 0; form < 2; ++form) {
        const tiny::Model& m = form ? t.big_m : t.ours;
        fresh_model();
        ASSERT_EQ(tiny::load(m, model), 0);
        set_dbl("MIP/GapRel", 0);
        set_dbl("MIP/GapAbs", 0);
        ASSERT_EQ(QVXoptimize(model), 0);
        EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL) << (form ? "big-M form" : "ours");
        objective[form] = dbl("ObjVal");
        if (form == 0) {
          EXPECT_TRUE(tiny::satisfies(m, x(m.n()), 1e-6));
          EXPECT_EQ(dbl("DualObjVal"), objective[0]);  // nothing left open
        }
      }
      EXPECT_NEAR(objective[0], objective[1], 1e-6 * std::max(1.0, std::fabs(objective[1])));
    }
}

TEST_F(BranchAndBound, ASearchThatRunsOutOfNodesIsOptimal) {
  // A minimum-buy-in portfolio: weights 0 or in [0.1, 0.6], summing to 1,
  // a return of at least 0.067, the least variance. Nodes are pruned whose
  // bound lies within MIP/ObjectiveTolerance below the incumbent; at this
  // scale the tolerance must not count in the final gap.
  const double covariance[4][4] = {{0.003396, 0.001931, 0.002794, -0.000850},
                                   {0.001931, 0.012031, -0.002700, -0.000623},
                                   {0.002794, -0.002700, 0.015974, 0.004730},
                                   {-0.000850, -0.000623, 0.004730, 0.031948}};
  const double returns[4] = {0.081957, 0.095558, 0.049403, 0.091150};
  for (double scale : {1.0, 1000.0}) {
    SCOPED_TRACE(scale);
    fresh_model();
    for (int j = 0; j < 4; ++j) var('S', 0, 0.1, 0.6);
    add_row({0, 1, 2, 3}, {1, 1, 1, 1}, 1, 1);
    add_row({0, 1, 2, 3}, {returns[0], returns[1], returns[2], returns[3]}, 0.067);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        const double v = scale * covariance[i][j];
        ASSERT_EQ(QVXaddqpterms(model, 1, &i, &j, &v), 0);
      }
    set_dbl("MIP/GapRel", 0);
    set_dbl("MIP/GapAbs", 0);
    ASSERT_EQ(QVXoptimize(model), 0);
    EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
    EXPECT_EQ(dbl("DualObjVal"), dbl("ObjVal"));
    EXPECT_EQ(dbl("MIP/GapAbs"), 0);
    EXPECT_NEAR(dbl("ObjVal"), scale * 0.00284054171, scale * 1e-9);
  }
}

TEST_F(BranchAndBound, RelaxationsUnboundedOnlyUntilBranchingAreSolved) {
  struct Case {
    const char* name;
    std::function<void(tiny::Model&)> build;
    double optimum;
  };
  const Case cases[] = {
      // max x, x <= y, x and y never both nonzero: x = 0.
      {"SOS1 bounds what the relaxation does not",
       [](tiny::Model& m) {
         m.sense = -1;
         m.add('C', 0, 1e20, 1);
         m.add('C', 0, 1e20, 0);
         m.rows.push_back(row({1, -1}, '<', 0));
         m.sos.push_back({1, {0, 1}, {1, 2}});
       },
       0},
      // max x with x <= 5 when z = 1 and x <= 3 when z = 0; x has no upper
      // bound, so no big-M row exists.
      {"indicators without a big-M form",
       [](tiny::Model& m) {
         m.sense = -1;
         m.add('B', 0, 1, 0);
         m.add('C', 0, 1e20, 1);
         m.indicators.push_back({0, 1, row({0, 1}, '<', 5)});
         m.indicators.push_back({0, 0, row({0, 1}, '<', 3)});
       },
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tiny::Model m;
    c.build(m);
    fresh_model();
    ASSERT_EQ(tiny::load(m, model), 0);
    ASSERT_EQ(QVXoptimize(model), 0);
    EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
    EXPECT_NEAR(dbl("ObjVal"), c.optimum, 1e-6);
  }
  // A MIP whose relaxation stays unbounded: a feasible point (x0 = 0) and a
  // ray that moves the integer x0 by whole numbers prove it unbounded.
  fresh_model();
  tiny::Model m;
  m.sense = -1;
  m.add('I', 0, 1e20, 1);
  m.add('C', 0, 1, 0);
  m.sos.push_back({1, {1}, {1}});
  ASSERT_EQ(tiny::load(m, model), 0);
  ASSERT_EQ(QVXoptimize(model), 0);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_UNBOUNDED);
  EXPECT_EQ(int_attr("HasSolution"), 0);
}

TEST_F(BranchAndBound, UnboundedRelaxationsThatHighsLeavesUndecidedAreSettled) {
  // max -x0 + 3.37 x2, x0 + x1 - x2 <= 5, x0 free: x0 falls without limit.
  // Propagation gives x0 an upper bound, and HiGHS 1.15.1 then ends the
  // relaxation "unknown" however it is asked. A point of the relaxation and
  // its ray prove the model unbounded, with or without a start.
  struct Case {
    char x2_type;
    bool callback, start;
  };
  const Case cases[] = {
      {'S', false, false},
      {'S', false, true},
      {'I', true, false},
      {'I', true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.x2_type) + (c.start ? " with a start" : ""));
    fresh_model();
    var('C', -1, -1e20, 1e20);
    var('C', 0, 0, 10);
    var(c.x2_type, 3.37, 1, 10);
    add_row({0, 1, 2}, {1, 1, -1}, -1e20, 5);
    ASSERT_EQ(QVXsetintattr(model, "ModelSense", -1), 0);
    if (c.callback) {
      ASSERT_EQ(QVXsetcallbackfunc(model, [](void*, void*, int, void*) { return 0; }, nullptr), 0);
    }
    if (c.start) {
      const int all[] = {0, 1, 2};
      const double start[] = {0, 0, 1};
      ASSERT_EQ(QVXsetdblattrlist(model, "Start", 3, all, start), 0);
    }
    ASSERT_EQ(QVXoptimize(model), 0);
    EXPECT_EQ(int_attr("Status"), QVX_STATUS_UNBOUNDED);
  }
}

// Models whose answers need the search's own checks: each row's status and
// value, on our branch-and-bound (a callback that does nothing sends a MIP
// there) and, for a plain MIP, on the HiGHS MIP path too.
struct StatusCase {
  const char* name;
  std::function<void(tiny::Model&)> build;
  int status;
  double value;  // for OPTIMAL
};

void sos_or_indicator_with_an_unbounded_column(tiny::Model& m, bool indicator,
                                               std::vector<double> weights) {
  // max b, a in [0, 1], b >= 0, w + v + a = 1, w - v = 0 (so w = v = 0 and
  // a = 1), and a, b never both nonzero: b = 0. Branching on the SOS (or
  // the indicator's binary) leaves a child whose relaxation is unbounded
  // only at w = v = 1/2.
  m.sense = -1;
  const int a = m.add('C', 0, 1, 0), b = m.add('C', 0, 1e20, 1);
  m.add('B', 0, 1, 0);
  m.add('B', 0, 1, 0);
  std::vector<double> balance = {1, 0, 1, 1}, equal = {0, 0, 1, -1};
  if (indicator) {
    const int z = m.add('B', 0, 1, 0);
    balance.push_back(0);
    equal.push_back(0);
    std::vector<double> only_a(5, 0), only_b(5, 0);
    only_a[size_t(a)] = only_b[size_t(b)] = 1;
    m.indicators.push_back({z, 0, row(only_b, '<', 0)});
    m.indicators.push_back({z, 1, row(only_a, '<', 0)});
  } else {
    m.sos.push_back({1, {a, b}, std::move(weights)});
  }
  m.rows.push_back(row(balance, '=', 1));
  m.rows.push_back(row(equal, '=', 0));
}

// max -6x - 5z + 3y, 3 <= -6x + 3y, 3z - 6x + 3y <= 17, x and y integer >= 0,
// z in [0, z_upper]: 15; the relaxation's optimum 17 lies on a ray of
// fractional points.
void integer_ray_beside(tiny::Model& m, double z_upper) {
  m.sense = -1;
  m.add('I', 0, 1e20, -6);
  m.add('I', 0, 1e20, 3);
  m.add('C', 0, z_upper, -5);
  m.rows.push_back(row({-6, 3, 0}, '>', 3));
  m.rows.push_back(row({-6, 3, 3}, '<', 17));
}

// max -4x0 + x1 + 3f, 2f - x1 + 2s >= 5, 3x0 - x1 - 2f >= 7, x0 in [0, 2],
// x1 in [-3, -2.5], s integer in [0, 100], f in [f_lower, f_upper]: the
// optimum is -8 at (2, -3, 100, 1).
void presolve_victim(tiny::Model& m, double f_lower, double f_upper) {
  m.sense = -1;
  m.add('C', 0, 2, -4);
  m.add('C', -3, -2.5, 1);
  m.add('I', 0, 100, 0);
  m.add('C', f_lower, f_upper, 3);
  m.rows.push_back(row({0, -1, 2, 2}, '>', 5));
  m.rows.push_back(row({3, -1, 0, -2}, '>', 7));
}

const StatusCase kStatusCases[] = {
    {"SOS1 over a bounded and an unbounded column, weights 1 2",
     [](tiny::Model& m) { sos_or_indicator_with_an_unbounded_column(m, false, {1, 2}); },
     QVX_STATUS_OPTIMAL, 0},
    {"SOS1 over a bounded and an unbounded column, weights 2 1",
     [](tiny::Model& m) { sos_or_indicator_with_an_unbounded_column(m, false, {2, 1}); },
     QVX_STATUS_OPTIMAL, 0},
    {"indicators over a bounded and an unbounded column",
     [](tiny::Model& m) { sos_or_indicator_with_an_unbounded_column(m, true, {}); },
     QVX_STATUS_OPTIMAL, 0},
    {"SOS1 whose unbounded member may be nonzero",
     [](tiny::Model& m) {
       m.sense = -1;
       m.add('C', 0, 1, 0);
       m.add('C', 0, 1e20, 1);
       m.sos.push_back({1, {0, 1}, {1, 2}});
     },
     QVX_STATUS_UNBOUNDED, 0},
    // The objective and the row live on multiples of 3; the relaxation's
    // optimum 17 lies on a ray of fractional points.
    {"integer ray under a lattice objective",
     [](tiny::Model& m) {
       m.sense = -1;
       m.add('I', 0, 1e20, -6);
       m.add('I', 0, 1e20, 3);
       m.rows.push_back(row({-6, 3}, '>', 3));
       m.rows.push_back(row({-6, 3}, '<', 17));
     },
     QVX_STATUS_OPTIMAL, 15},
    {"integer ray beside a continuous column",
     [](tiny::Model& m) { integer_ray_beside(m, 11); }, QVX_STATUS_OPTIMAL, 15},
    {"integer ray beside a continuous column without an upper bound",
     [](tiny::Model& m) { integer_ray_beside(m, 1e20); }, QVX_STATUS_OPTIMAL, 15},
    {"no lattice point between a row's sides",
     [](tiny::Model& m) {
       m.add('I', -1e20, 1e20, 1);
       m.add('I', -1e20, 1e20, 1);
       m.rows.push_back(row({2, -2}, '=', 1));
     },
     QVX_STATUS_INFEASIBLE, 0},
    // Two rows push the bounds of b and c past each other without end.
    {"infeasible, with propagation running away",
     [](tiny::Model& m) {
       m.add('I', -11, -10, 0);   // a
       m.add('C', -1e20, 9, 0);   // b
       m.add('I', -5, 1e20, 0);   // c
       m.add('I', -2, 2, 0);      // f
       m.rows.push_back(row({0, -1, -3, 1}, '>', -5));
       m.rows.push_back(row({0, 0, 3, 0}, '>', -2));
       m.rows.push_back(row({2, 3, 2, 0}, '>', 2));
       m.rows.push_back(row({2, 3, 2, 0}, '<', 5));
     },
     QVX_STATUS_INFEASIBLE, 0},
    // x's bound of 1e16 leaves no room in a sum for y's term.
    {"a small term beside a huge bound",
     [](tiny::Model& m) {
       m.add('I', 0, 1e16, 1);
       m.add('I', 0, 10, -1);
       m.rows.push_back(row({1, 1}, '>', 0.5));
       m.rows.push_back(row({0, 2}, '<', 3));
     },
     QVX_STATUS_OPTIMAL, -1},
    {"a small term beside a huge bound, maximising",
     [](tiny::Model& m) {
       m.sense = -1;
       m.add('I', -1e17, 0, 1);
       m.add('I', 0, 10, 1);
       m.rows.push_back(row({-1, 1}, '>', 0.5));
       m.rows.push_back(row({0, 2}, '<', 3));
     },
     QVX_STATUS_OPTIMAL, 1},
    // With f's bounds as propagation once left them, HiGHS's presolve calls
    // the relaxation infeasible.
    {"a relaxation HiGHS's presolve calls infeasible",
     [](tiny::Model& m) { presolve_victim(m, -99.0000100015, 1.0000001045); },
     QVX_STATUS_OPTIMAL, -8},
    {"the same with a free column", [](tiny::Model& m) { presolve_victim(m, -1e20, 1e20); },
     QVX_STATUS_OPTIMAL, -8},
    // Feasible and unbounded; HiGHS's presolve calls the relaxation
    // infeasible.
    {"unbounded, called infeasible by presolve",
     [](tiny::Model& m) {
       m.add('C', 0, 1e20, -1);
       m.add('C', 0, 1e20, -9);
       m.add('I', 0, 1e20, 4);
       m.rows.push_back(row({-6, 1, -1}, '<', 22));
       m.rows.push_back(row({-1, 2, 0}, '>', 4));
       m.rows.push_back(row({0, 7, -4}, '>', -2));
     },
     QVX_STATUS_UNBOUNDED, 0},
    // max 9 x0, -6 x0 + 7 x1 - 8 x2 >= 15.92, x1 <= 1, all integer: x0 = 4k,
    // x1 = 1, x2 = -3k - 1 for every k >= 0. The relaxation's points are
    // fractional wherever it is unbounded, so only an integral point and the
    // ray scaled to whole numbers prove it.
    {"unbounded along an integral ray the relaxation's points miss",
     [](tiny::Model& m) {
       m.sense = -1;
       m.add('I', -1e20, 1e20, 9);
       m.add('I', -1e20, 1, 0);
       m.add('I', -1e20, 1e20, 0);
       m.rows.push_back(row({-6, 7, -8}, '>', 15.92));
     },
     QVX_STATUS_UNBOUNDED, 0},
    // Integer QPs whose relaxations HiGHS's QP solver gets wrong: it cycles
    // at the root, calls a node with the optimum (3, 1, 0, 3, -2)
    // infeasible, calls a bounded root unbounded.
    {"a QP relaxation on which HiGHS cycles",
     [](tiny::Model& m) {
       m.add('N', 1, 2, 1);
       m.add('C', -1, 1, -1);
       m.add('I', -1, 2, 5);
       m.add('I', -2, 3, 0);
       m.rows.push_back(row({3, -1, -1, 0}, '>', -1));
       m.q = {{0.5, 0.5, -0.5, 0}, {0.5, 1, -0.5, 0}, {-0.5, -0.5, 0.5, 0}, {0, 0, 0, 0}};
     },
     QVX_STATUS_OPTIMAL, -4.5},
    {"a QP relaxation HiGHS calls infeasible",
     [](tiny::Model& m) {
       m.add('N', 2, 3, 0);
       m.add('C', -1, 4, 0);
       m.add('I', -1, 3, 0);
       m.add('I', 0, 3, -1);
       m.add('I', -2, 3, 4);
       m.rows.push_back(row({2, 1, 0, -1, 0}, '=', 4));
       m.rows.push_back(row({0, 0, 2, -1, -1}, '<', 0));
       m.q = {{0.5, 0, 0.5, -0.5, 0.5},
              {0, 0.5, 0, 0, 0.5},
              {0.5, 0, 0.5, -0.5, 0.5},
              {-0.5, 0, -0.5, 0.5, -0.5},
              {0.5, 0.5, 0.5, -0.5, 1}};
     },
     QVX_STATUS_OPTIMAL, -8.5},
    // The relaxation's QP is unbounded along (1, 1, -1, 0) (Qd = 0, c'd =
    // -1). HiGHS's regularised optimum, some 3e6 out, is refused; re-solved
    // from there without the regularisation, HiGHS walked on to a point
    // 1e16 away and called it optimal, where rounding swamps the check.
    {"an unbounded QP relaxation that HiGHS walks far along",
     [](tiny::Model& m) {
       m.add('C', -3, 1e20, 15);
       m.add('C', 0, 1e20, -8);
       m.add('C', -1e20, 1e20, 8);
       m.add('N', 2, 7, -5);
       m.rows.push_back(row({-5, 0, 0, -6}, '<', -26));
       m.q = {{2, -3, -1, -4}, {-3, 9, 6, 1}, {-1, 6, 5, -3}, {-4, 1, -3, 19}};
     },
     QVX_STATUS_UNBOUNDED, 0},
    {"a bounded QP relaxation HiGHS calls unbounded",
     [](tiny::Model& m) {
       m.sense = -1;
       m.add('I', -2, 1, 1);
       m.add('N', 2, 4, 0);
       const int z = m.add('B', 0, 1, 2);
       m.add('N', 1, 1, -3);
       m.add('S', 2, 4, 2);
       m.rows.push_back(row({3, -1, 3, -3, -3}, '<', 4));
       m.rows.push_back(row({-3, -3, -1, -2, -2}, '<', -4));
       m.q = {{-0.5, 0, -0.5, 0, 0},
              {0, -0.5, -0.5, 0, -0.5},
              {-0.5, -0.5, -1, 0, -0.5},
              {0, 0, 0, 0, 0},
              {0, -0.5, -0.5, 0, -0.5}};
       m.indicators.push_back({z, 1, row({0, 0, 0, 3, 0}, '=', 3)});
     },
     QVX_STATUS_OPTIMAL, 2.5},
};

TEST_F(BranchAndBound, EveryStatusIsChecked) {
  for (const StatusCase& c : kStatusCases) {
    tiny::Model m;
    c.build(m);
    const bool plain = m.sos.empty() && m.indicators.empty() &&
                       std::none_of(m.type.begin(), m.type.end(),
                                    [](char t) { return t == 'S' || t == 'N'; });
    for (bool ours : {true, false}) {
      if (!ours && !plain) continue;
      SCOPED_TRACE(std::string(c.name) + (ours ? ", branch-and-bound" : ", HiGHS MIP"));
      fresh_model();
      ASSERT_EQ(tiny::load(m, model), 0);
      if (ours) {
        ASSERT_EQ(QVXsetcallbackfunc(model, [](void*, void*, int, void*) { return 0; }, nullptr),
                  0);
      }
      set_dbl("MaxTime", 20);  // a search that cannot settle a case ends, and fails it
      ASSERT_EQ(QVXoptimize(model), 0);
      ASSERT_EQ(int_attr("Status"), c.status);
      if (c.status != QVX_STATUS_OPTIMAL) continue;
      EXPECT_NEAR(dbl("ObjVal"), c.value, 1e-6 * std::max(1.0, std::fabs(c.value)));
      EXPECT_TRUE(tiny::satisfies(m, x(m.n()), 1e-6));
    }
  }
}

// In a child process, so that a crash fails the test rather than ending
// the suite.
class DeepTrees : public BranchAndBound {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, HiGHS's threads and all
    BranchAndBound::SetUp();
  }
  // Runs `solve` on a thread with a small stack, where a recursion as deep
  // as a long dive overflows at once.
  static void on_small_stack(const std::function<void()>& solve) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 128 * 1024);
    pthread_t thread;
    auto run = [](void* f) -> void* {
      (*static_cast<const std::function<void()>*>(f))();
      return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&solve)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
  }
};

TEST_F(DeepTrees, LongPathsAreFreedWithoutRecursionAndTheOptimumIsFound) {
  EXPECT_EXIT(
      {
        // max -5x0 - 4x1 + 2z + 5x3, x0 - 3x1 - 3x3 >= -1,
        // -9 <= -2x0 + x1 + 3z <= -7, z = 1 -> 2x1 >= 3, x0 0 or an integer
        // >= 3, x1 free, x3 in [1, 6]: optimum 66. Propagation used to push
        // x0 and x1 up without end, and the dive followed.
        for (char x1_type : {'C', 'I'}) {
          tiny::Model m;
          m.sense = -1;
          m.add('N', 3, 1e20, -5);
          m.add(x1_type, -1e20, 1e20, -4);
          const int z = m.add('B', 0, 1, 2);
          m.add('C', 1, 6, 5);
          m.rows.push_back(row({1, -3, 0, -3}, '>', -1));
          m.rows.push_back(row({-2, 1, 3, 0}, '>', -9));
          m.rows.push_back(row({-2, 1, 3, 0}, '<', -7));
          m.indicators.push_back({z, 1, row({0, 2, 0, 0}, '>', 3)});
          fresh_model();
          if (tiny::load(m, model) != 0) std::exit(1);
          set_int("MIP/MaxNodes", 100000);  // ends a search gone wrong
          if (QVXoptimize(model) != 0 || int_attr("Status") != QVX_STATUS_OPTIMAL ||
              dbl("ObjVal") != 66)
            std::exit(2);
        }
        // max x, x integer in [0, 1e6], with a callback that splits every
        // node at its lower bound, down child first: each down child is
        // fixed and closed at once, each up child holds its path alone, and
        // a path some 8000 nodes deep is open when the node limit ends the
        // search.
        fresh_model();
        var('I', 1, 0, 1e6);
        if (QVXsetintattr(model, "ModelSense", -1) != 0) std::exit(1);
        const auto split_at_lower = [](void*, void* cbdata, int where, void*) {
          if (where != QVX_CB_MIPNODE) return 0;
          const double* lower = nullptr;
          if (QVXcbget(cbdata, where, QVX_CB_MIP_LB, &lower) == 0)
            QVXcbbranch(cbdata, 0, -1, lower[0] + 0.5);
          return 0;
        };
        if (QVXsetcallbackfunc(model, split_at_lower, nullptr) != 0) std::exit(1);
        set_int("MIP/MaxNodes", 16000);
        int status = -1;
        on_small_stack([&] {
          if (QVXoptimize(model) == 0) status = int_attr("Status");  // the nodes are freed by now
        });
        std::exit(status == QVX_STATUS_SUB_OPTIMAL ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(BranchAndBound, NonConvexOrSemidefiniteIntegerModelsAreRefused) {
  tiny::Model m;
  m.add('I', -2, 2, 0);
  m.add('I', -2, 2, 0);
  m.q = {{0, 1}, {0, 0}};  // x*y is indefinite
  ASSERT_EQ(tiny::load(m, model), 0);
  EXPECT_EQ(QVXoptimize(model), QVX_ERR_ABORT_SOLVER_NOT_AVAILABLE);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_UNKNOWN);
  ASSERT_EQ(QVXdelq(model), 0);
  ASSERT_EQ(QVXaddpsdvar(model, 2, 0, nullptr, nullptr, "X"), 0);
  EXPECT_EQ(QVXoptimize(model), QVX_ERR_ABORT_SOLVER_NOT_AVAILABLE);
}

// A knapsack whose optimum takes many nodes to prove (Todd's family):
// max sum c x, sum c x <= floor(sum c / 2), x binary.
class HardKnapsack : public BranchAndBound {
 protected:
  void SetUp() override {
    BranchAndBound::SetUp();
    const int n = 15, k = 3;
    double total = 0;
    for (int j = 1; j <= n; ++j) {
      const double c = std::ldexp(1, k + n + 1) + std::ldexp(1, k + j) + 1;
      coef.push_back(c);
      total += c;
      ASSERT_EQ(QVXaddvar(model, 0, nullptr, nullptr, 'B', nullptr, c, 0, 1), 0);
    }
    capacity = std::floor(total / 2);
    std::vector<int> ind(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) ind[size_t(j)] = j;
    ASSERT_EQ(QVXaddrangeconstr(model, n, ind.data(), coef.data(), "cap", -1e20, capacity), 0);
    ASSERT_EQ(QVXsetintattr(model, "ModelSense", -1), 0);
    // A callback that does nothing sends the model to our branch-and-bound.
    ASSERT_EQ(QVXsetcallbackfunc(model, [](void*, void*, int, void*) { return 0; }, nullptr), 0);
    for (uint32_t subset = 0; subset < (1u << n); ++subset) {
      double v = 0;
      for (int j = 0; j < n; ++j)
        if (subset >> j & 1) v += coef[size_t(j)];
      if (v <= capacity) optimum = std::max(optimum, v);
    }
  }
  std::vector<double> coef;
  double capacity = 0, optimum = 0;
};

TEST_F(HardKnapsack, SolvesToOptimalityAndLeavesMipResults) {
  ASSERT_EQ(QVXoptimize(model), 0);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  EXPECT_EQ(dbl("ObjVal"), optimum);
  EXPECT_GE(dbl("DualObjVal"), optimum);
  EXPECT_LE(dbl("MIP/GapRel"), 1e-4);
  EXPECT_EQ(int_attr("HasSolution"), 1);
  EXPECT_GT(int_attr("SPX/NumIters"), 0);
  EXPECT_GE(dbl("SolutionTime"), dbl("SolverTime"));
  double v;
  int basis;
  const int zero[] = {0};
  EXPECT_EQ(QVXgetdblattrlist(model, "Activity", 1, zero, &v), 0);
  EXPECT_EQ(v, optimum);  // the row is the objective
  EXPECT_EQ(QVXgetdblattrlist(model, "DualSoln", 1, zero, &v), QVX_ERR_DATA_NOT_AVAILABLE);
  EXPECT_EQ(QVXgetdblattrlist(model, "RC", 1, zero, &v), QVX_ERR_DATA_NOT_AVAILABLE);
  EXPECT_EQ(QVXgetintattrlist(model, "ColBasis", 1, zero, &basis), QVX_ERR_DATA_NOT_AVAILABLE);
  EXPECT_EQ(QVXgetintattrlist(model, "RowBasis", 1, zero, &basis), QVX_ERR_DATA_NOT_AVAILABLE);
}

TEST_F(HardKnapsack, LimitsEndWithTheBestResultAndAnHonestStatus) {
  struct Case {
    const char* param;
    double value;
    bool expect_solution;
  };
  const Case cases[] = {
      {"MIP/MaxNodes", 3, true},  // the root's rounding gives a solution
      {"MIP/MaxNodes", 0, false},
      {"MIP/MaxSols", 1, true},
      {"MIP/MaxStallingNodes", 5, true},
      {"SPX/MaxIterations", 20, true},
      {"MaxTime", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.param) + " " + std::to_string(c.value));
    ASSERT_EQ(QVXresetparams(QVXgetenv(model)), 0);
    if (std::string(c.param) == "MaxTime")
      set_dbl(c.param, c.value);
    else
      set_int(c.param, int(c.value));
    ASSERT_EQ(QVXoptimize(model), 0);
    EXPECT_EQ(int_attr("Status"), c.expect_solution ? QVX_STATUS_SUB_OPTIMAL : QVX_STATUS_UNKNOWN);
    EXPECT_EQ(int_attr("HasSolution"), c.expect_solution ? 1 : 0);
    if (c.expect_solution) {  // found early, but not proven
      EXPECT_LE(dbl("ObjVal"), optimum);
      EXPECT_GT(dbl("DualObjVal"), optimum);
      EXPECT_GT(dbl("MIP/GapRel"), 1e-4);
    }
  }
}

TEST_F(HardKnapsack, GapsAndCutoffDecideWhatIsGoodEnough) {
  // A loose relative gap ends the search early, and says so.
  set_dbl("MIP/GapRel", 0.5);
  ASSERT_EQ(QVXoptimize(model), 0);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  EXPECT_LE(dbl("MIP/GapRel"), 0.5);
  EXPECT_LE(dbl("ObjVal"), optimum);

  // Maximising: a cutoff above the optimum leaves nothing wanted.
  ASSERT_EQ(QVXresetparams(QVXgetenv(model)), 0);
  set_dbl("MIP/Cutoff", optimum + 1);
  ASSERT_EQ(QVXoptimize(model), 0);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_UNKNOWN);
  EXPECT_EQ(int_attr("HasSolution"), 0);
  // At or below the optimum the cutoff only prunes.
  set_dbl("MIP/Cutoff", optimum);
  ASSERT_EQ(QVXoptimize(model), 0);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  EXPECT_EQ(dbl("ObjVal"), optimum);
}

TEST_F(BranchAndBound, StartValuesAreCompletedCheckedAndKept) {
  // min x0 + 2 x1 + 3 y, x0 + x1 >= 1, y >= 0.5 x0, SOS1 {x0, x1}: the start
  // sets x0 = 1 and leaves y to be completed (y = 0.5, objective 2.5).
  tiny::Model m;
  m.add('B', 0, 1, 1);
  m.add('B', 0, 1, 2);
  m.add('C', 0, 10, 3);
  m.rows.push_back(row({1, 1, 0}, '>', 1));
  m.rows.push_back(row({-0.5, 0, 1}, '>', 0));
  m.sos.push_back({1, {0, 1}, {1, 2}});
  ASSERT_EQ(tiny::load(m, model), 0);
  set_int("MIP/MaxNodes", 0);  // nothing but the start
  struct Start {
    std::vector<double> values;
    int status;
    double objective;
  };
  const double unset = QVX_UNDEFINED;
  const Start starts[] = {
      {{1, unset, unset}, QVX_STATUS_SUB_OPTIMAL, 2.5},
      {{1, 0, 0.5}, QVX_STATUS_SUB_OPTIMAL, 2.5},
      {{1, 1, 4}, QVX_STATUS_UNKNOWN, 0},   // breaks the SOS
      {{0.5, unset, unset}, QVX_STATUS_UNKNOWN, 0},  // not integral
  };
  const int all[] = {0, 1, 2};
  for (const Start& s : starts) {
    SCOPED_TRACE(s.values[0]);
    ASSERT_EQ(QVXsetdblattrlist(model, "Start", 3, all, s.values.data()), 0);
    ASSERT_EQ(QVXoptimize(model), 0);
    EXPECT_EQ(int_attr("Status"), s.status);
    if (s.status == QVX_STATUS_SUB_OPTIMAL) {
      EXPECT_NEAR(dbl("ObjVal"), s.objective, 1e-9);
      EXPECT_NEAR(x(3)[2], 0.5, 1e-9);
    }
  }
  // The search itself finds the optimum, x1 = 1 and y = 0 (objective 2).
  set_int("MIP/MaxNodes", 1000);
  ASSERT_EQ(QVXoptimize(model), 0);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  EXPECT_NEAR(dbl("ObjVal"), 2, 1e-9);
}

// Without a callback, the step between two incumbents is tried as a ray of
// the model. Max x + y, x - y <= 0, x and y integer >= 0, from the Start
// (0, 0): with -x + (1 + 3e-8) y <= 10 the optimum is near y = 3.3e8, yet
// the step to the root's rounded point, along (1, 1), passes the ray check
// within its tolerance; without that row the model is unbounded. An idle
// semi-continuous column sends both to the branch-and-bound.
TEST_F(BranchAndBound, IncumbentsSteppingAlongANearRayProveNothing) {
  struct Case {
    const char* name;
    bool turned_back;
    int status;
    double value;
  };
  const Case cases[] = {
      {"a row turns the step back far away", true, QVX_STATUS_OPTIMAL, 666666666},
      {"nothing turns it back", false, QVX_STATUS_UNBOUNDED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tiny::Model m;
    m.sense = -1;
    m.add('I', 0, 1e20, 1);
    m.add('I', 0, 1e20, 1);
    m.add('S', 1, 2, 0);
    m.rows.push_back(row({1, -1, 0}, '<', 0));
    if (c.turned_back) m.rows.push_back(row({-1, 1 + 3e-8, 0}, '<', 10));
    fresh_model();
    ASSERT_EQ(tiny::load(m, model), 0);
    const int all[] = {0, 1, 2};
    const double start[] = {0, 0, 0};
    ASSERT_EQ(QVXsetdblattrlist(model, "Start", 3, all, start), 0);
    ASSERT_EQ(QVXoptimize(model), 0);
    ASSERT_EQ(int_attr("Status"), c.status);
    if (c.status != QVX_STATUS_OPTIMAL) continue;
    EXPECT_NEAR(dbl("ObjVal"), c.value, 1e-4 * c.value);
    EXPECT_TRUE(tiny::satisfies(m, x(m.n()), 1e-6));
  }
}

TEST_F(BranchAndBound, SemiColumnsWithEmptyRangesCanStillBeZero) {
  // A semi-continuous column whose range is empty can only be 0: that is a
  // feasible model, not crossed bounds.
  tiny::Model m;
  m.add('S', 5, 3, -1);
  m.add('N', 2, 4, 1);
  m.rows.push_back(row({1, 1}, '<', 10));
  ASSERT_EQ(tiny::load(m, model), 0);
  ASSERT_EQ(QVXoptimize(model), 0);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  EXPECT_EQ(dbl("ObjVal"), 0);
}

}  // namespace
