// The solve callback's protocol, seen from a C callback that records every
// call and acts: where-codes, what-codes, the actions and the result codes.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixture.hpp"

namespace {

constexpr double kInf = QVX_INFINITY;

// One callback call as recorded.
struct Event {
  int where = 0;
  int node = 0, depth = 0, nodes = 0, solutions = 0, cuts = 0, left = 0, phase = 0;
  double best = 0, bound = 0, relaxation = 0;
  std::vector<double> incumbent, x, lower, upper;

  bool operator==(const Event& o) const {
    return where == o.where && node == o.node && depth == o.depth && nodes == o.nodes &&
           solutions == o.solutions && cuts == o.cuts && left == o.left && phase == o.phase &&
           best == o.best && bound == o.bound && relaxation == o.relaxation &&
           incumbent == o.incumbent && x == o.x && lower == o.lower && upper == o.upper;
  }
};

// What the callback does after recording; its result is the callback's.
using Action = std::function<int(QVXmodel model, void* cbdata, const Event& e)>;

struct Recorder {
  std::vector<Event> events;
  Action act;
  void* last_cbdata = nullptr;
};

int get_int(void* cbdata, int where, int what) {
  int v = -12345;
  EXPECT_EQ(QVXcbget(cbdata, where, what, &v), 0) << what;
  return v;
}
double get_double(void* cbdata, int where, int what) {
  double v = NAN;
  EXPECT_EQ(QVXcbget(cbdata, where, what, &v), 0) << what;
  return v;
}
template <class T>
std::vector<T> get_array(void* cbdata, int where, int what, int n) {
  const T* p = nullptr;
  EXPECT_EQ(QVXcbget(cbdata, where, what, &p), 0) << what;
  if (!p) return {};
  return std::vector<T>(p, p + n);  // reads exactly the length the contract gives
}

std::vector<double> attr_list(QVXmodel model, const char* name, int n) {
  std::vector<int> ind(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) ind[size_t(k)] = k;
  std::vector<double> v(static_cast<size_t>(n));
  EXPECT_EQ(QVXgetdblattrlist(model, name, n, ind.data(), v.data()), 0) << name;
  return v;
}

// Every what-code at this where-code: answered where the contract lists it,
// refused elsewhere, with arrays of the contract's length that agree with
// the model's own reads.
void check_what_codes(QVXmodel model, void* cbdata, int where, bool has_incumbent) {
  const std::set<int> node_only = {302, 304, 305, 313, 314, 317};
  for (int what = 195; what <= 320; ++what) {
    double storage[4] = {0, 0, 0, 0};
    const int rc = QVXcbget(cbdata, where, what, storage);
    const bool known = (what >= 200 && what <= 212) || (what >= 300 && what <= 317 && what != 315);
    int expected = 0;
    if (!known)
      expected = QVX_ERR_CB_INVALID_WHAT;
    else if (node_only.count(what) && where != QVX_CB_MIPNODE)
      expected = QVX_ERR_CB_INVALID_WHERE;
    else if ((what == 303 || what == 316) && !has_incumbent)
      expected = QVX_ERR_NO_SOLN;
    EXPECT_EQ(rc, expected) << "what " << what << " where " << where;
  }
  int n = 0, m = 0, nz = 0;
  ASSERT_EQ(QVXgetintattr(model, "NumVars", &n), 0);
  ASSERT_EQ(QVXgetintattr(model, "NumConstrs", &m), 0);
  ASSERT_EQ(QVXgetintattr(model, "NumNZs", &nz), 0);
  EXPECT_EQ(get_int(cbdata, where, QVX_CB_PRE_NUMVARS), n);
  EXPECT_EQ(get_int(cbdata, where, QVX_CB_PRE_NUMCONSTRS), m);
  EXPECT_EQ(get_int(cbdata, where, QVX_CB_PRE_NUMNZS), nz);
  EXPECT_EQ(get_array<double>(cbdata, where, QVX_CB_PRE_LB, n), attr_list(model, "LB", n));
  EXPECT_EQ(get_array<double>(cbdata, where, QVX_CB_PRE_UB, n), attr_list(model, "UB", n));
  EXPECT_EQ(get_array<double>(cbdata, where, QVX_CB_PRE_OBJ, n), attr_list(model, "Obj", n));
  EXPECT_EQ(get_array<double>(cbdata, where, QVX_CB_PRE_LHS, m), attr_list(model, "LHS", m));
  EXPECT_EQ(get_array<double>(cbdata, where, QVX_CB_PRE_RHS, m), attr_list(model, "RHS", m));
  std::vector<int> isint(static_cast<size_t>(n)), cols(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) cols[size_t(j)] = j;
  ASSERT_EQ(QVXgetintattrlist(model, "IsInteger", n, cols.data(), isint.data()), 0);
  EXPECT_EQ(get_array<int>(cbdata, where, QVX_CB_PRE_ISINT, n), isint);
  int total = 0;
  std::vector<int> beg(static_cast<size_t>(n) + 1), ind(static_cast<size_t>(nz));
  std::vector<double> val(static_cast<size_t>(nz));
  ASSERT_EQ(QVXgetvars(model, &total, beg.data(), ind.data(), val.data(), 0, n), 0);
  beg[size_t(n)] = nz;
  EXPECT_EQ(get_array<int>(cbdata, where, QVX_CB_PRE_STARTS, n + 1), beg);
  EXPECT_EQ(get_array<int>(cbdata, where, QVX_CB_PRE_INDICES, nz), ind);
  EXPECT_EQ(get_array<double>(cbdata, where, QVX_CB_PRE_ELEMENTS, nz), val);
  double constant = NAN;
  ASSERT_EQ(QVXgetdblattr(model, "ObjConst", &constant), 0);
  EXPECT_EQ(get_double(cbdata, where, QVX_CB_PRE_OBJCONST), constant);
  // The two names of one array are the same array.
  const double *a = nullptr, *b = nullptr;
  if (has_incumbent) {
    QVXcbget(cbdata, where, QVX_CB_MIP_SOLPRE, &a);
    QVXcbget(cbdata, where, QVX_CB_MIP_SOL, &b);
    EXPECT_EQ(a, b);
  }
  if (where == QVX_CB_MIPNODE) {
    QVXcbget(cbdata, where, QVX_CB_MIP_RELPRE, &a);
    QVXcbget(cbdata, where, QVX_CB_MIP_REL, &b);
    EXPECT_EQ(a, b);
  }
  // Checks before the what-code: wrong where, then a NULL out.
  const int other = where == QVX_CB_MIPNODE ? QVX_CB_MIPSOL : QVX_CB_MIPNODE;
  int v = 0;
  EXPECT_EQ(QVXcbget(cbdata, other, QVX_CB_PRE_NUMVARS, &v), QVX_ERR_CB_INVALID_WHERE);
  EXPECT_EQ(QVXcbget(cbdata, other, 315, &v), QVX_ERR_CB_INVALID_WHERE);
  EXPECT_EQ(QVXcbget(cbdata, where, QVX_CB_PRE_NUMVARS, nullptr), QVX_ERR_INVALID_ARGUMENT);
}

int record(void* model_ptr, void* cbdata, int where, void* usrdata) {
  auto* rec = static_cast<Recorder*>(usrdata);
  const QVXmodel model = static_cast<QVXmodel>(model_ptr);
  // A cbdata of an earlier call is dead by now.
  if (rec->last_cbdata) {
    int v;
    EXPECT_EQ(QVXcbget(rec->last_cbdata, where, QVX_CB_PRE_NUMVARS, &v), QVX_ERR_INVALID_ARGUMENT);
  }
  rec->last_cbdata = cbdata;
  int n = 0;
  EXPECT_EQ(QVXgetintattr(model, "NumVars", &n), 0);  // reads are answered
  Event e;
  e.where = where;
  e.node = get_int(cbdata, where, QVX_CB_MIP_NODEID);
  e.depth = get_int(cbdata, where, QVX_CB_MIP_DEPTH);
  e.nodes = get_int(cbdata, where, QVX_CB_MIP_NODCNT);
  e.solutions = get_int(cbdata, where, QVX_CB_MIP_SOLCNT);
  e.cuts = get_int(cbdata, where, QVX_CB_MIP_CUTCNT);
  e.left = get_int(cbdata, where, QVX_CB_MIP_NODLFT);
  e.phase = get_int(cbdata, where, QVX_CB_MIP_PHASE);
  e.best = get_double(cbdata, where, QVX_CB_MIP_OBJBST);
  e.bound = get_double(cbdata, where, QVX_CB_MIP_OBJBND);
  const bool has_incumbent = std::fabs(e.best) < kInf;
  if (has_incumbent) e.incumbent = get_array<double>(cbdata, where, QVX_CB_MIP_SOL, n);
  if (where == QVX_CB_MIPNODE) {
    e.relaxation = get_double(cbdata, where, QVX_CB_MIP_RELVAL);
    e.x = get_array<double>(cbdata, where, QVX_CB_MIP_REL, n);
    e.lower = get_array<double>(cbdata, where, QVX_CB_MIP_LB, n);
    e.upper = get_array<double>(cbdata, where, QVX_CB_MIP_UB, n);
    get_array<double>(cbdata, where, QVX_CB_MIP_RELRDCPRE, n);
  }
  check_what_codes(model, cbdata, where, has_incumbent);
  rec->events.push_back(e);
  return rec->act ? rec->act(model, cbdata, rec->events.back()) : 0;
}

class Callbacks : public ModelTest {
 protected:
  // max 8a + 11b + 6c + 4d, 5a + 7b + 4c + 3d <= 14, binaries: the root is
  // fractional and the optimum, 21 (b, c, d), takes a few nodes.
  void SetUp() override {
    ModelTest::SetUp();
    const double profit[] = {8, 11, 6, 4}, weight[] = {5, 7, 4, 3};
    for (int j = 0; j < 4; ++j)
      ASSERT_EQ(QVXaddvar(model, 0, nullptr, nullptr, 'B', nullptr, profit[j], 0, 1), 0);
    add_row({0, 1, 2, 3}, {weight[0], weight[1], weight[2], weight[3]}, -1e20, 14);
    ASSERT_EQ(QVXsetintattr(model, "ModelSense", -1), 0);
  }
  void TearDown() override {
    if (model) QVXfreemodel(model);
    model = nullptr;
    ModelTest::TearDown();
  }
  int solve(Action act = nullptr) {
    rec = Recorder{};
    rec.act = std::move(act);
    EXPECT_EQ(QVXsetcallbackfunc(model, record, &rec), 0);
    return QVXoptimize(model);
  }
  double objective() {
    double v = NAN;
    EXPECT_EQ(QVXgetdblattr(model, "ObjVal", &v), 0);
    return v;
  }
  std::vector<const Event*> at(int where) const {
    std::vector<const Event*> out;
    for (const Event& e : rec.events)
      if (e.where == where) out.push_back(&e);
    return out;
  }
  Recorder rec;
};

double profit_of(const std::vector<double>& x) { return 8 * x[0] + 11 * x[1] + 6 * x[2] + 4 * x[3]; }

TEST_F(Callbacks, WhereCodesComeInTheirOrderWithConsistentValues) {
  ASSERT_EQ(solve(), 0);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  EXPECT_EQ(objective(), 21);
  ASSERT_GE(rec.events.size(), 3u);
  // MIPSTART first and once, with everything at its start.
  const Event& start = rec.events.front();
  EXPECT_EQ(start.where, QVX_CB_MIPSTART);
  EXPECT_EQ(at(QVX_CB_MIPSTART).size(), 1u);
  EXPECT_EQ(start.node, 0);
  EXPECT_EQ(start.depth, 0);
  EXPECT_EQ(start.nodes + start.solutions + start.cuts + start.left + start.phase, 0);
  EXPECT_EQ(start.best, -kInf);  // maximising, no incumbent
  EXPECT_EQ(start.bound, kInf);  // maximising, root not solved
  // Each MIPSOL shows a new, strictly better incumbent whose objective it
  // reports; the last one is the optimum.
  double previous = -kInf;
  for (const Event* e : at(QVX_CB_MIPSOL)) {
    EXPECT_GT(e->best, previous);
    EXPECT_DOUBLE_EQ(profit_of(e->incumbent), e->best);
    EXPECT_GE(e->phase, 1);
    previous = e->best;
  }
  EXPECT_EQ(previous, 21);
  // Counters never go down; the node ids follow creation; bounds hold.
  int nodes = 0, solutions = 0, cuts = 0;
  std::set<int> seen_nodes, judging_nodes;
  for (const Event& e : rec.events) {
    EXPECT_GE(e.nodes, nodes);
    EXPECT_GE(e.solutions, solutions);
    EXPECT_GE(e.cuts, cuts);
    nodes = e.nodes, solutions = e.solutions, cuts = e.cuts;
    if (std::fabs(e.best) < kInf) {
      EXPECT_GE(e.bound, e.best - 1e-9);  // maximising
    }
    if (e.where != QVX_CB_MIPNODE) continue;
    EXPECT_TRUE(seen_nodes.insert(e.node).second) << "one MIPNODE per node without cuts";
    // Solved nodes, not the current one (pruned ones have no MIPNODE), nor
    // those that only judge a point (here a rounded one: every column fixed).
    if (e.lower == e.upper) judging_nodes.insert(e.node);
    EXPECT_GE(e.nodes, int(seen_nodes.size() - judging_nodes.size()) - 1);
    EXPECT_EQ(e.depth == 0, e.node == 0);
    EXPECT_GE(e.bound, e.relaxation - 1e-9);
    EXPECT_DOUBLE_EQ(profit_of(e.x), e.relaxation);
    for (size_t j = 0; j < e.x.size(); ++j) {
      EXPECT_GE(e.x[j], e.lower[j] - 1e-9);
      EXPECT_LE(e.x[j], e.upper[j] + 1e-9);
    }
  }
  EXPECT_EQ(*seen_nodes.begin(), 0);
  EXPECT_GT(seen_nodes.size(), 1u);
  // Two runs: the same calls with the same values.
  const std::vector<Event> first = rec.events;
  ASSERT_EQ(solve(), 0);
  EXPECT_TRUE(first == rec.events);
}

TEST_F(Callbacks, CutsGoToTheNodeAndTheSearch) {
  struct Outcome {
    int status;
    int where;
  };
  std::vector<Outcome> results;
  bool cut_root = false;
  const int four[] = {0, 1, 2, 3}, twice[] = {0, 0};
  const double ones[] = {1, 1, 1, 1}, nan_coef[] = {1, NAN, 1, 1};
  const double wide[] = {1, 1e-13, 1, 1};
  ASSERT_EQ(solve([&](QVXmodel, void* cbdata, const Event& e) {
              if (e.where != QVX_CB_MIPNODE) {
                results.push_back({QVXcbcut(cbdata, 4, four, ones, '<', 2), e.where});
                return 0;
              }
              if (e.node != 0 || cut_root) return 0;
              cut_root = true;
              // Failures first: nothing is added.
              EXPECT_EQ(QVXcbcut(cbdata, 4, four, ones, 'x', 2), QVX_ERR_INVALID_ARGUMENT);
              const int bad[] = {0, 9};
              EXPECT_EQ(QVXcbcut(cbdata, 2, bad, ones, '<', 2), QVX_ERR_MODEL_INVALID_COL_IDX);
              EXPECT_EQ(QVXcbcut(cbdata, 2, twice, ones, '<', 2), QVX_ERR_MODEL_INPUT_ERROR);
              EXPECT_EQ(QVXcbcut(cbdata, 4, four, nan_coef, '<', 2), QVX_ERR_CB_INVALID_SUBMISSION);
              EXPECT_EQ(QVXcbcut(cbdata, 4, four, ones, '<', INFINITY), QVX_ERR_CB_INVALID_SUBMISSION);
              EXPECT_EQ(QVXcbcut(nullptr, 4, four, ones, '<', 2), QVX_ERR_INVALID_ARGUMENT);
              // Violated by nothing within the bounds, or badly scaled: 1.
              EXPECT_EQ(QVXcbcut(cbdata, 4, four, ones, '<', 4), 1);
              EXPECT_EQ(QVXcbcut(cbdata, 4, four, wide, '<', 2), 1);
              // At most two items: removes the root's point (it packs more).
              EXPECT_EQ(QVXcbcut(cbdata, 4, four, ones, '<', 2), 0);
              return 0;
            }),
            0);
  const std::vector<const Event*> nodes = at(QVX_CB_MIPNODE);
  ASSERT_GE(nodes.size(), 2u);
  EXPECT_EQ(nodes[0]->node, 0);
  EXPECT_EQ(nodes[1]->node, 0);  // the root again, re-solved with the cuts
  EXPECT_EQ(nodes[1]->cuts, 1);
  double items = 0;
  for (double v : nodes[1]->x) items += v;
  EXPECT_LE(items, 2 + 1e-9);
  EXPECT_LT(nodes[1]->relaxation, nodes[0]->relaxation);
  // The search honours the cut: the best pair is a and b, 19.
  EXPECT_EQ(objective(), 19);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  for (const Outcome& r : results) EXPECT_EQ(r.status, 2) << "where " << r.where;
  EXPECT_FALSE(results.empty());
}

TEST_F(Callbacks, AcceptedCutsBringMipnodeBackAtMostTwentyTimes) {
  const int pair[] = {0, 1};
  const double ones[] = {1, 1};
  ASSERT_EQ(solve([&](QVXmodel, void* cbdata, const Event& e) {
              if (e.where == QVX_CB_MIPNODE && e.node == 0) {
                EXPECT_EQ(QVXcbcut(cbdata, 2, pair, ones, '<', 1.5), 0);
              }
              return 0;
            }),
            0);
  int root_calls = 0;
  for (const Event* e : at(QVX_CB_MIPNODE)) root_calls += e->node == 0;
  EXPECT_EQ(root_calls, 20);
  EXPECT_EQ(objective(), 21);
}

TEST_F(Callbacks, TheLastAcceptedBranchDecidesAndShowsInTheChildren) {
  for (int way : {-1, 1}) {
    SCOPED_TRACE(way);
    ASSERT_EQ(solve([&](QVXmodel, void* cbdata, const Event& e) {
                if (e.where != QVX_CB_MIPNODE) {
                  EXPECT_EQ(QVXcbbranch(cbdata, 3, way, 0.5), 2);
                  return 0;
                }
                if (e.node != 0) return 0;
                EXPECT_EQ(QVXcbbranch(cbdata, 9, way, 0.5), QVX_ERR_MODEL_INVALID_COL_IDX);
                EXPECT_EQ(QVXcbbranch(cbdata, 0, way, NAN), QVX_ERR_CB_INVALID_SUBMISSION);
                EXPECT_EQ(QVXcbbranch(nullptr, 0, way, 0.5), QVX_ERR_INVALID_ARGUMENT);
                EXPECT_EQ(QVXcbbranch(cbdata, 0, way, 1.5), 2);   // up child x >= 2: empty
                EXPECT_EQ(QVXcbbranch(cbdata, 0, way, -0.5), 2);  // down child x <= -1: empty
                EXPECT_EQ(QVXcbbranch(cbdata, 0, way, 0.5), 0);
                EXPECT_EQ(QVXcbbranchp(cbdata, 3, way, 0.7), 0);  // this one decides
                return 0;
              }),
              0);
    const std::vector<const Event*> nodes = at(QVX_CB_MIPNODE);
    ASSERT_GE(nodes.size(), 3u);
    EXPECT_EQ(nodes[0]->node, 0);
    // Children 1 (down) and 2 (up) split column 3; `way` picks the first.
    const Event& first = *nodes[1];
    EXPECT_EQ(first.node, way < 0 ? 1 : 2);
    EXPECT_EQ(first.depth, 1);
    if (way < 0)
      EXPECT_EQ(first.upper[3], 0);
    else
      EXPECT_EQ(first.lower[3], 1);
    EXPECT_EQ(objective(), 21);
  }
  // A continuous column cannot be branched on.
  ASSERT_EQ(QVXaddvar(model, 0, nullptr, nullptr, 'C', nullptr, 0, 0, 3), 0);
  ASSERT_EQ(solve([&](QVXmodel, void* cbdata, const Event& e) {
              if (e.where == QVX_CB_MIPNODE) {
                EXPECT_EQ(QVXcbbranch(cbdata, 4, 0, 1.5), 1);
              }
              return 0;
            }),
            0);
}

TEST_F(Callbacks, ProposedSolutionsAreCompletedCheckedAndFollowedByMipsol) {
  const double u = QVX_UNDEFINED;
  struct Proposal {
    std::vector<double> sol;
    int status;
    double objval;
  };
  // Proposed at MIPSTART, in this order.
  const Proposal proposals[] = {
      {{1, 0, 1, 1}, 0, 18},        // feasible: the first incumbent
      {{1, 0, 0, 1}, 2, 12},        // feasible, not better
      {{1, 1, 1, 0}, 1, -kInf},     // over the capacity
      {{0.5, 0, 1, 1}, 1, -kInf},   // not integral
      {{0, u, 1, u}, 0, 21},        // completed by the relaxation: b = d = 1
  };
  std::vector<int> statuses;
  std::vector<double> objvals;
  ASSERT_EQ(solve([&](QVXmodel, void* cbdata, const Event& e) {
              if (e.where != QVX_CB_MIPSTART) return 0;
              double objval = 0;
              EXPECT_EQ(QVXcbsolution(cbdata, nullptr, &objval), QVX_ERR_INVALID_ARGUMENT);
              EXPECT_EQ(QVXcbsolution(cbdata, proposals[0].sol.data(), nullptr),
                        QVX_ERR_INVALID_ARGUMENT);
              const double bad[] = {1, NAN, 0, 0};
              EXPECT_EQ(QVXcbsolution(cbdata, bad, &objval), QVX_ERR_CB_INVALID_SUBMISSION);
              for (const Proposal& p : proposals) {
                objval = NAN;
                statuses.push_back(QVXcbsolutionp(cbdata, p.sol.data(), &objval));
                objvals.push_back(objval);
              }
              // Until this callback returns, the incumbent is the old one.
              const double* sol = nullptr;
              EXPECT_EQ(QVXcbget(cbdata, e.where, QVX_CB_MIP_SOL, &sol), QVX_ERR_NO_SOLN);
              return 0;
            }),
            0);
  for (size_t k = 0; k < std::size(proposals); ++k) {
    EXPECT_EQ(statuses[k], proposals[k].status) << k;
    EXPECT_EQ(objvals[k], proposals[k].objval) << k;
  }
  // The whole proposal became an incumbent with its own MIPSOL right after
  // MIPSTART. The completed one, which the callback has not seen, is first
  // shown at MIPNODE on a node of its own with its columns fixed, before the
  // root, and becomes the incumbent there (no nodes counted before it).
  ASSERT_GE(rec.events.size(), 4u);
  EXPECT_EQ(rec.events[1].where, QVX_CB_MIPSOL);
  EXPECT_EQ(rec.events[1].best, 18);
  const Event& judged = rec.events[2];
  EXPECT_EQ(judged.where, QVX_CB_MIPNODE);
  EXPECT_NE(judged.node, 0);
  EXPECT_EQ(judged.x, (std::vector<double>{0, 1, 1, 1}));
  EXPECT_EQ(judged.lower, judged.x);
  EXPECT_EQ(judged.upper, judged.x);
  EXPECT_EQ(rec.events[3].where, QVX_CB_MIPSOL);
  EXPECT_EQ(rec.events[3].best, 21);
  EXPECT_EQ(rec.events[3].incumbent, (std::vector<double>{0, 1, 1, 1}));
  EXPECT_EQ(rec.events[3].nodes, 0);
  EXPECT_EQ(rec.events[3].solutions, 3);  // the three feasible proposals
  EXPECT_EQ(objective(), 21);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
}

TEST_F(Callbacks, ProposalsAreJudgedAndCompletedWithTheCutsOfTheSameCallback) {
  const double u = QVX_UNDEFINED;
  const int pair[] = {0, 1};
  const double ones[] = {1, 1};
  struct Proposal {
    std::vector<double> sol;
    int status;
    double objval;
  };
  // Proposed right after the cut a + b <= 1, in this order.
  const Proposal proposals[] = {
      {{1, 1, 0, 0}, 1, -kInf},  // within the capacity, but breaks the cut
      {{1, u, u, u}, 0, 18},     // completed with the cut: b = 0, c = d = 1
  };
  std::vector<int> statuses;
  std::vector<double> objvals;
  ASSERT_EQ(solve([&](QVXmodel, void* cbdata, const Event& e) {
              if (e.where != QVX_CB_MIPNODE || !statuses.empty()) return 0;
              EXPECT_EQ(QVXcbcut(cbdata, 2, pair, ones, '<', 1), 0);
              for (const Proposal& p : proposals) {
                double objval = NAN;
                statuses.push_back(QVXcbsolution(cbdata, p.sol.data(), &objval));
                objvals.push_back(objval);
              }
              return 0;
            }),
            0);
  for (size_t k = 0; k < std::size(proposals); ++k) {
    EXPECT_EQ(statuses[k], proposals[k].status) << k;
    EXPECT_EQ(objvals[k], proposals[k].objval) << k;
  }
  for (const Event* e : at(QVX_CB_MIPSOL)) EXPECT_LE(e->incumbent[0] + e->incumbent[1], 1) << e->best;
  EXPECT_EQ(objective(), 21);  // b, c, d meet the cut
}

TEST_F(Callbacks, SplitsWithinTheNodeBoundsItShowsAreTaken) {
  // Two more items: with an incumbent, reduced costs narrow some columns'
  // bounds after a node's relaxation is solved.
  const int row[] = {0};
  const double weight[] = {6, 4}, profit[] = {7, 5};
  for (int k = 0; k < 2; ++k)
    ASSERT_EQ(QVXaddvar(model, 1, row, &weight[k], 'B', nullptr, profit[k], 0, 1), 0);
  int asked = 0, refused = 0;
  ASSERT_EQ(solve([&](QVXmodel, void* cbdata, const Event& e) {
              if (e.where != QVX_CB_MIPNODE) return 0;
              for (size_t j = 0; j < e.lower.size(); ++j)
                if (e.lower[j] < e.upper[j]) {
                  ++asked;
                  refused += QVXcbbranch(cbdata, int(j), 0, e.lower[j] + 0.5) != 0;
                }
              return 0;
            }),
            0);
  EXPECT_GT(asked, 0);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  EXPECT_EQ(objective(), 21);
}

// A point the callback has not seen (the Start values, a rounded point) is
// judged at a node of its own, where it would have been taken at once
// without a callback: no node limit holds that node back and no node count
// includes it, so a search ends with the same incumbent either way.
TEST_F(Callbacks, NodesThatJudgeAPointAreNoNodesOfTheSearch) {
  const double u = QVX_UNDEFINED;
  struct Case {
    const char* name;
    int max_nodes;
    std::vector<double> start;
    int status;
    double value;  // unless UNKNOWN
  };
  const Case cases[] = {
      {"the Start values alone", 0, {1, 0, 1, 1, u}, QVX_STATUS_SUB_OPTIMAL, 18},
      {"the root's rounded point", 1, {u, u, u, u, u}, QVX_STATUS_SUB_OPTIMAL, 19},
      {"nothing", 0, {u, u, u, u, u}, QVX_STATUS_UNKNOWN, 0},
      {"the whole search", 1000, {1, 0, 1, 1, u}, QVX_STATUS_OPTIMAL, 21},
  };
  // An idle semi-continuous column sends the model to the branch-and-bound
  // without a callback too.
  ASSERT_EQ(QVXaddvar(model, 0, nullptr, nullptr, 'S', nullptr, 0, 1, 2), 0);
  const int all[] = {0, 1, 2, 3, 4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(QVXsetintparam(QVXgetenv(model), "MIP/MaxNodes", c.max_nodes), 0);
    ASSERT_EQ(QVXsetdblattrlist(model, "Start", 5, all, c.start.data()), 0);
    for (bool callback : {false, true}) {
      SCOPED_TRACE(callback ? "with a callback" : "without");
      if (callback) {
        ASSERT_EQ(solve(), 0);
      } else {
        ASSERT_EQ(QVXsetcallbackfunc(model, nullptr, nullptr), 0);
        ASSERT_EQ(QVXoptimize(model), 0);
      }
      ASSERT_EQ(int_attr("Status"), c.status);
      if (c.status != QVX_STATUS_UNKNOWN) {
        EXPECT_EQ(objective(), c.value);
      }
      if (!callback) continue;
      // Every incumbent was shown at MIPNODE first, and the search's own
      // nodes stay within the limit.
      std::vector<std::vector<double>> shown;
      for (const Event& e : rec.events) {
        if (e.where == QVX_CB_MIPNODE) shown.push_back(e.x);
        if (e.where == QVX_CB_MIPSOL) {
          EXPECT_NE(std::find(shown.begin(), shown.end(), e.incumbent), shown.end());
        }
        EXPECT_LE(e.nodes, c.max_nodes);
      }
    }
  }
}

TEST_F(Callbacks, TheCallbackResultStopsOrFailsTheSolve) {
  struct Case {
    int result;    // returned at the second MIPNODE call
    int returned;  // by QVXoptimize
  };
  const Case cases[] = {
      {QVX_CB_STOP, 0},
      {QVX_ERR_NO_SOLN, QVX_ERR_NO_SOLN},  // a code of the table is handed back
      {-1234, QVX_ERR_ERROR},
      {7, QVX_ERR_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    int calls = 0;
    EXPECT_EQ(solve([&](QVXmodel, void*, const Event& e) {
                return e.where == QVX_CB_MIPNODE && ++calls == 2 ? c.result : 0;
              }),
              c.returned);
    EXPECT_EQ(at(QVX_CB_MIPNODE).size(), 2u);  // nothing after the stop
    // The best result found so far stays readable, honestly labelled.
    const int status = int_attr("Status");
    EXPECT_TRUE(status == QVX_STATUS_SUB_OPTIMAL || status == QVX_STATUS_UNKNOWN) << status;
    EXPECT_EQ(int_attr("HasSolution"), status == QVX_STATUS_SUB_OPTIMAL);
    double bound = NAN;
    EXPECT_EQ(QVXgetdblattr(model, "DualObjVal", &bound), 0);
    EXPECT_GE(bound, 21);
  }
}

TEST_F(Callbacks, TheModelIsReadOnlyDuringTheSolve) {
  const int zero[] = {0};
  const double one = 1;
  ASSERT_EQ(solve([&](QVXmodel m, void*, const Event& e) {
              int n = 0, type = -1;
              EXPECT_EQ(QVXgetattrinfo(m, "NumVars", &type, nullptr, nullptr), 0);
              EXPECT_EQ(QVXgetintattr(m, "NumVars", &n), 0);
              EXPECT_EQ(n, 4);
              double v;
              EXPECT_EQ(QVXgetdblattr(m, "ObjVal", &v), QVX_ERR_NO_SOLN);
              int status = -1;
              EXPECT_EQ(QVXgetintattr(m, "Status", &status), 0);
              EXPECT_EQ(status, QVX_STATUS_UNKNOWN);
              EXPECT_EQ(QVXsetdblattrlist(m, "UB", 1, zero, &one), QVX_ERR_ERROR);
              EXPECT_EQ(QVXaddvar(m, 0, nullptr, nullptr, 'C', nullptr, 0, 0, 1), QVX_ERR_ERROR);
              EXPECT_EQ(QVXsetcallbackfunc(m, nullptr, nullptr), QVX_ERR_ERROR);
              EXPECT_EQ(QVXoptimize(m), QVX_ERR_ERROR);
              (void)e;
              return 0;
            }),
            0);
  EXPECT_EQ(objective(), 21);
}

TEST_F(Callbacks, FreeingTheModelInsideItsCallbackStopsTheSolve) {
  QVXmodel handle = model;
  EXPECT_EQ(solve([&](QVXmodel m, void*, const Event& e) {
              if (e.where == QVX_CB_MIPNODE) {
                EXPECT_EQ(QVXfreemodel(m), 0);
              }
              return 0;
            }),
            QVX_ERR_ERROR);
  EXPECT_EQ(at(QVX_CB_MIPNODE).size(), 1u);
  int n;
  EXPECT_EQ(QVXgetintattr(handle, "NumVars", &n), QVX_ERR_INVALID_ARGUMENT);
  model = nullptr;  // already freed
}

// As Python ends a daemon thread at interpreter exit: the callback asks for
// the interpreter lock back first.
int end_thread(void*, void*, int, void*) { pthread_exit(nullptr); }

TEST_F(Callbacks, AThreadEndedInsideItsCallbackEndsTheSolve) {
  ASSERT_EQ(QVXsetcallbackfunc(model, end_thread, nullptr), 0);
  std::thread solver([this] {
    QVXoptimize(model);
    ADD_FAILURE() << "QVXoptimize returned to a thread that ended";
  });
  solver.join();
  // Not left being solved: a change is taken and the next solve runs.
  EXPECT_EQ(QVXsetcallbackfunc(model, nullptr, nullptr), 0);
  EXPECT_EQ(QVXoptimize(model), 0);
  EXPECT_EQ(objective(), 21);
}

// Statuses of searches whose callbacks cut and branch: a table of models,
// each with what its callback does at MIPNODE given the relaxation's point.
class CallbackStatuses : public ModelTest {
 public:
  void column(char type, double obj, double lb, double ub) { var(type, obj, lb, ub); }
  void at_least(std::vector<int> ind, std::vector<double> val, double lo) {
    add_row(std::move(ind), std::move(val), lo);
  }
  void maximise() { ASSERT_EQ(QVXsetintattr(model, "ModelSense", -1), 0); }
  void node_limit(int nodes) {
    ASSERT_EQ(QVXsetintparam(QVXgetenv(model), "MIP/MaxNodes", nodes), 0);
  }
  void start(std::vector<double> values) {
    std::vector<int> all(values.size());
    for (size_t j = 0; j < all.size(); ++j) all[j] = int(j);
    ASSERT_EQ(QVXsetdblattrlist(model, "Start", int(values.size()), all.data(), values.data()), 0);
  }
};

struct CallbackCase {
  const char* name;
  std::function<void(CallbackStatuses&)> build;
  std::function<int(void* cbdata, const std::vector<double>& x)> act;  // -1: no action
  int answer;  // the library's answer to every action
  int status;
  double value;
  std::function<void(const std::vector<double>& x)> check_point;  // may be empty
};

// max x + y over x, y >= 0, and a binary to make it a MIP: unbounded.
void unbounded_in_x_and_y(CallbackStatuses& m) {
  m.column('C', 1, 0, 1e20);
  m.column('C', 1, 0, 1e20);
  m.column('B', 0, 0, 1);
  m.maximise();
}

const CallbackCase kCallbackCases[] = {
    // The row 2x + 2y >= 3 is withheld from the model and added as a cut
    // whenever a relaxation violates it: a rounded point must meet it too.
    {"a withheld row added as a cut",
     [](CallbackStatuses& m) {
       m.column('I', 1, 0, 3);
       m.column('I', 1, 0, 3);
     },
     [](void* cbdata, const std::vector<double>& x) {
       if (2 * x[0] + 2 * x[1] >= 3 - 1e-6) return -1;
       const int ind[] = {0, 1};
       const double val[] = {2, 2};
       return QVXcbcut(cbdata, 2, ind, val, '>', 3);
     },
     0, QVX_STATUS_OPTIMAL, 2,
     [](const std::vector<double>& x) { EXPECT_GE(2 * x[0] + 2 * x[1], 3 - 1e-6); }},
    // Maximise the sum of 30 binaries, cutting x_j <= 0 for the first one
    // at 1 in each relaxation: the point after the twentieth round is
    // still cut, and nothing but 0 survives.
    {"one cut per round beyond the round limit",
     [](CallbackStatuses& m) {
       for (int j = 0; j < 30; ++j) m.column('B', 1, 0, 1);
       m.maximise();
     },
     [](void* cbdata, const std::vector<double>& x) {
       for (int j = 0; j < int(x.size()); ++j)
         if (x[size_t(j)] > 1e-6) {
           const double one = 1;
           return QVXcbcut(cbdata, 1, &j, &one, '<', 0);
         }
       return -1;
     },
     0, QVX_STATUS_OPTIMAL, 0,
     [](const std::vector<double>& x) {
       for (double v : x) EXPECT_EQ(v, 0);
     }},
    // The same with a binary beside 30 continuous columns, from the Start
    // b = 1, completed with every column at 1: the node that judges it
    // reaches the round limit with no integer column left to split. That
    // node is given up, but its domain is searched again from the root:
    // no bound stays open for it.
    {"a node judging the Start values that reaches the round limit",
     [](CallbackStatuses& m) {
       m.column('B', 1, 0, 1);
       for (int j = 0; j < 30; ++j) m.column('C', 1, 0, 1);
       m.maximise();
       std::vector<double> start(31, QVX_UNDEFINED);
       start[0] = 1;
       m.start(start);
     },
     [](void* cbdata, const std::vector<double>& x) {
       for (int j = 1; j < int(x.size()); ++j)
         if (x[size_t(j)] > 1e-6) {
           const double one = 1;
           return QVXcbcut(cbdata, 1, &j, &one, '<', 0);
         }
       return -1;
     },
     0, QVX_STATUS_OPTIMAL, 1, nullptr},
    // From 2^53 on, floor(v) + 1 rounds back to floor(v): the up child
    // would be the node itself, so the split is refused at every node.
    {"a branch at 2^54",
     [](CallbackStatuses& m) {
       m.column('I', 1, 0, std::ldexp(1, 60));
       m.at_least({0}, {2}, 1);
       m.node_limit(200);
     },
     [](void* cbdata, const std::vector<double>&) {
       return QVXcbbranch(cbdata, 0, 1, std::ldexp(1, 54) + 0.5);
     },
     2, QVX_STATUS_OPTIMAL, 1, nullptr},
    // Unbounded until the callback adds x + y <= 10: it must see the
    // unbounded node.
    {"a withheld row that bounds the ray",
     unbounded_in_x_and_y,
     [](void* cbdata, const std::vector<double>& x) {
       if (x[0] + x[1] <= 10 + 1e-6) return -1;
       const int ind[] = {0, 1};
       const double val[] = {1, 1};
       return QVXcbcut(cbdata, 2, ind, val, '<', 10);
     },
     0, QVX_STATUS_OPTIMAL, 10,
     [](const std::vector<double>& x) { EXPECT_LE(x[0] + x[1], 10 + 1e-6); }},
    // x0 = 4k, x1 = 1, x2 = -3k - 1 meets -6 x0 + 7 x1 - 8 x2 >= 15.92 for
    // every k: incumbents improve along that ray until the callback's
    // x0 <= 100, added where a relaxation breaks it once an incumbent
    // exists, bounds it. Two incumbents along the ray prove nothing while
    // the callback has not seen a point far along it.
    {"a withheld row that bounds a ray of integer points",
     [](CallbackStatuses& m) {
       m.column('I', 9, -1e20, 1e20);
       m.column('I', 0, -1e20, 1);
       m.column('I', 0, -1e20, 1e20);
       m.at_least({0, 1, 2}, {-6, 7, -8}, 15.92);
       m.maximise();
     },
     [](void* cbdata, const std::vector<double>& x) {
       if (get_int(cbdata, QVX_CB_MIPNODE, QVX_CB_MIP_SOLCNT) == 0 || x[0] <= 100 + 1e-6)
         return -1;
       const int ind[] = {0};
       const double val[] = {1};
       return QVXcbcut(cbdata, 1, ind, val, '<', 100);
     },
     0, QVX_STATUS_OPTIMAL, 900,
     [](const std::vector<double>& x) { EXPECT_LE(x[0], 100 + 1e-6); }},
    // The cut x <= 10 leaves the ray along y: unbounded still.
    {"a withheld row that leaves a ray",
     unbounded_in_x_and_y,
     [](void* cbdata, const std::vector<double>& x) {
       if (x[0] <= 10 + 1e-6) return -1;
       const int ind[] = {0};
       const double val[] = {1};
       return QVXcbcut(cbdata, 1, ind, val, '<', 10);
     },
     0, QVX_STATUS_UNBOUNDED, 0, nullptr},
};

struct NodeAction {
  const CallbackCase* c = nullptr;
  std::vector<int> answers;
};

int act_at_node(void* model, void* cbdata, int where, void* usrdata) {
  if (where != QVX_CB_MIPNODE) return 0;
  int n = 0;
  EXPECT_EQ(QVXgetintattr(static_cast<QVXmodel>(model), "NumVars", &n), 0);
  const double* rel = nullptr;
  EXPECT_EQ(QVXcbget(cbdata, where, QVX_CB_MIP_REL, &rel), 0);
  auto* action = static_cast<NodeAction*>(usrdata);
  const int answer = action->c->act(cbdata, std::vector<double>(rel, rel + n));
  if (answer != -1) action->answers.push_back(answer);
  return 0;
}

TEST_F(CallbackStatuses, CutsAndBranchesKeepEveryStatusChecked) {
  for (const CallbackCase& c : kCallbackCases) {
    SCOPED_TRACE(c.name);
    QVXfreemodel(model);
    ASSERT_EQ(QVXnewmodel(env, &model, "m", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    c.build(*this);
    NodeAction action{&c, {}};
    ASSERT_EQ(QVXsetcallbackfunc(model, act_at_node, &action), 0);
    ASSERT_EQ(QVXoptimize(model), 0);
    ASSERT_EQ(int_attr("Status"), c.status);
    if (c.status == QVX_STATUS_OPTIMAL) {
      EXPECT_EQ(dbl("ObjVal"), c.value);
      if (c.check_point) c.check_point(list("X", int_attr("NumVars")));
    }
    EXPECT_FALSE(action.answers.empty());
    for (int answer : action.answers) EXPECT_EQ(answer, c.answer);
  }
}

// A knapsack of four items of profit 5 whose capacity row 2a + 3b + 3c + 6d
// <= 8 the callback holds back, adding it as a cut where a relaxation breaks
// it (the optimum is then 15). The relaxation completes a = 1 without that
// row by packing every item (profit 20, weight 14).
struct WithheldCapacity {
  std::vector<double> proposal;  // proposed at MIPSTART, unless empty
  std::vector<int> answers;
  std::vector<double> incumbent_weights;
};

double capacity_used(const double* x) { return 2 * x[0] + 3 * x[1] + 3 * x[2] + 6 * x[3]; }

int withhold_capacity(void*, void* cbdata, int where, void* usrdata) {
  auto* w = static_cast<WithheldCapacity*>(usrdata);
  const double* x = nullptr;
  if (where == QVX_CB_MIPSTART && !w->proposal.empty()) {
    double objval = 0;
    w->answers.push_back(QVXcbsolution(cbdata, w->proposal.data(), &objval));
  } else if (where == QVX_CB_MIPSOL) {
    EXPECT_EQ(QVXcbget(cbdata, where, QVX_CB_MIP_SOL, &x), 0);
    w->incumbent_weights.push_back(capacity_used(x));
  } else if (where == QVX_CB_MIPNODE) {
    EXPECT_EQ(QVXcbget(cbdata, where, QVX_CB_MIP_REL, &x), 0);
    if (capacity_used(x) > 8 + 1e-6) {
      const int ind[] = {0, 1, 2, 3};
      const double val[] = {2, 3, 3, 6};
      EXPECT_EQ(QVXcbcut(cbdata, 4, ind, val, '<', 8), 0);
    }
  }
  return 0;
}

TEST_F(CallbackStatuses, PointsTheCallbackHasNotSeenAreJudgedAtANodeFirst) {
  const double u = QVX_UNDEFINED;
  struct Case {
    const char* name;
    std::vector<double> start, proposal;
  };
  const Case cases[] = {
      {"a partial Start", {1, u, u, u}, {}},
      {"a whole Start", {1, 1, 1, 1}, {}},
      {"a partial proposal", {}, {1, u, u, u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVXfreemodel(model);
    ASSERT_EQ(QVXnewmodel(env, &model, "m", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    for (int j = 0; j < 4; ++j) column('B', 5, 0, 1);
    maximise();
    if (!c.start.empty()) {
      const int all[] = {0, 1, 2, 3};
      ASSERT_EQ(QVXsetdblattrlist(model, "Start", 4, all, c.start.data()), 0);
    }
    WithheldCapacity w{c.proposal, {}, {}};
    ASSERT_EQ(QVXsetcallbackfunc(model, withhold_capacity, &w), 0);
    ASSERT_EQ(QVXoptimize(model), 0);
    ASSERT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
    EXPECT_EQ(dbl("ObjVal"), 15);
    // The completion is accepted for judging; no incumbent ever broke the row.
    EXPECT_EQ(w.answers, c.proposal.empty() ? std::vector<int>{} : std::vector<int>{0});
    ASSERT_FALSE(w.incumbent_weights.empty());
    for (double weight : w.incumbent_weights) EXPECT_LE(weight, 8 + 1e-6);
  }
}

TEST_F(Callbacks, ContinuousModelsNeverCallIt) {
  const int all[] = {0, 1, 2, 3};
  const char continuous[] = {'C', 'C', 'C', 'C'};
  ASSERT_EQ(QVXsetcharattrlist(model, "VType", 4, all, continuous), 0);
  const double ub[] = {1, 1, 1, 1};
  ASSERT_EQ(QVXsetdblattrlist(model, "UB", 4, all, ub), 0);
  ASSERT_EQ(solve(), 0);
  EXPECT_TRUE(rec.events.empty());
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
}

}  // namespace
