// The node loop of our branch-and-bound (the rules are in bnb_engine.hpp).
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <optional>

#include "engines/bnb/bnb_engine.hpp"
#include "engines/bnb/mip_model.hpp"
#include "engines/bnb/propagation.hpp"
#include "engines/bnb/relaxation.hpp"
#include "engines/certify/checks.hpp"
#include "zoduridado.h"

namespace qvx::bnb {

namespace {

constexpr int kMaxCallbackRounds = 20;  // MIPNODE calls per node
// Driebeck-Tomlin penalties cost a tableau row each: only this many of the
// most fractional columns are priced.
constexpr size_t kPenaltyCandidates = 20;
constexpr double kCutSpan = 1e12;  // largest ratio of cut coefficient magnitudes
constexpr int64_t kDiveAllowance = 100;  // nodes a dive may take beyond its decisions
// How far along its ray (largest entry 1) MIPNODE shows the point of an
// unbounded relaxation: far enough that a row the callback holds back and
// that bounds the ray is broken there, unless its side is beyond this scale.
constexpr double kRayReach = 1e6;

struct Node {
  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  // A path is freed one node at a time: left to the shared pointers, freeing
  // the last node of a dive 10^5 deep would recurse that deep and overflow
  // the stack.
  ~Node() {
    std::shared_ptr<const Node> up = std::move(parent);
    while (up && up.use_count() == 1) up = std::move(up->parent);
  }

  int id = 0, depth = 0;
  // Mutable only so that the destructor can unlink a path it frees.
  mutable std::shared_ptr<const Node> parent;
  std::vector<BoundChange> changes;  // applied on top of the parent's domain
  size_t propagated = 0;  // changes[0, propagated) were propagated at this node
  double bound = -HUGE_VAL;          // lower bound (internal sense)
  std::shared_ptr<const Basis> basis;  // the parent's final basis
  // A node that only lets the callback judge a point: other nodes cover its
  // domain, so no bound rests on it and a search that ends drops it.
  bool covered = false;
};
using NodePtr = std::shared_ptr<Node>;

// Open nodes by bound, ties to the oldest (the lowest id).
class OpenNodes {
 public:
  void push(NodePtr node) {
    const Key key{node->bound, node->id};
    nodes_.emplace(key, std::move(node));
  }
  bool empty() const { return nodes_.empty(); }
  int size() const { return int(nodes_.size()); }
  double min_bound() const { return empty() ? HUGE_VAL : nodes_.begin()->first.first; }
  NodePtr pop_best() {
    NodePtr node = std::move(nodes_.begin()->second);
    nodes_.erase(nodes_.begin());
    return node;
  }
  void remove(const Node& node) { nodes_.erase(Key{node.bound, node.id}); }

 private:
  using Key = std::pair<double, int>;
  std::map<Key, NodePtr> nodes_;
};

// Two children, as bound changes on the current node's domain. A child
// marked dead is known to be infeasible or pruned and is not created.
struct Branching {
  bool found = false;
  std::vector<BoundChange> down, up;
  bool down_dead = false, up_dead = false;
  double down_bound = -HUGE_VAL, up_bound = -HUGE_VAL;
  bool prefer_up = false;
};

struct Cut {
  std::vector<int> ind;
  std::vector<double> val;
  double lo, hi;
};

struct BranchRequest {
  int col, way;
  double split;  // down child x <= split, up child x >= split + 1
};

// What a callback asked for, collected while it ran.
struct RequestedActions {
  std::vector<Cut> cuts;
  std::optional<BranchRequest> branch;
};

// The smallest q <= largest that makes q * v a whole number, or 0: the
// continued fraction's convergents are the best approximations, so the
// first denominator that fits is the smallest. It fits when q * v is within
// rounding of a whole number (1e-9 of its size) and closer than 1e-6 / q:
// a number that is no fraction of modest denominator comes that close only
// by chance (its convergents leave q * v about 1 / q from a whole number),
// while a ray's rational entries, computed to within 1e-15 or so, meet it
// for denominators beyond 10^4. Decimal data asks for such denominators:
// 5.922 x0 - 5.8 x1 = 0 holds along (2900, 2961).
int64_t whole_number_denominator(double v, int64_t largest) {
  v = std::fabs(v);
  auto whole = [](double w, double q) {
    const double miss = std::fabs(w - std::round(w));
    return miss <= 1e-9 * std::max(1.0, w) && miss <= 1e-6 / q;
  };
  int64_t q_before = 0, q = 1;
  double rest = v;
  for (int step = 0; q <= largest && step < 64; ++step) {
    if (whole(double(q) * v, double(q))) return q;
    const double a = std::floor(rest);
    if (rest - a <= 0) return 0;
    rest = 1 / (rest - a);
    const double next = std::floor(rest) * double(q) + double(q_before);
    if (!(next <= double(largest))) return 0;
    q_before = q;
    q = int64_t(next);
  }
  return 0;
}

// Scales d so that its entries on integer columns are whole numbers (made
// exactly so); false when no multiple of modest denominator does. A ray of
// a basis, or the step between two integral points, has rational entries
// whose denominators the data's decimals set.
bool scale_to_whole_numbers(std::vector<double>& d, const std::vector<char>& integer) {
  constexpr int64_t kLargestDenominator = 1000000000;
  double smallest = HUGE_VAL;
  for (size_t j = 0; j < d.size(); ++j)
    if (integer[j] && d[j] != 0) smallest = std::min(smallest, std::fabs(d[j]));
  if (smallest == HUGE_VAL) return true;
  double scale = 1 / smallest;
  int64_t denominator = 1;
  for (size_t j = 0; j < d.size(); ++j) {
    if (!integer[j] || d[j] == 0) continue;
    const int64_t q = whole_number_denominator(scale * d[j], kLargestDenominator / denominator);
    if (q == 0) return false;
    denominator *= q;
    scale *= double(q);
  }
  for (size_t j = 0; j < d.size(); ++j) {
    d[j] *= scale;
    if (integer[j]) d[j] = std::round(d[j]);
  }
  return true;
}

// A first point where every relaxation with the objective is unbounded: the
// objective then prunes nothing and leads nowhere (each relaxation's optimum
// is at infinity), and a relaxation's point without it (a vertex far along
// some ray) rarely lands on the integer lattice of rows with decimal
// coefficients. The model without its objective has relaxation optima to
// dive by: a search of it (no callbacks, no logging, the cutoff set aside)
// that stops at its first point, within kPointSearchNodes nodes and the
// limits of `params`. `x` is empty when it found none.
constexpr int kPointSearchNodes = 20000;
struct PointSearch {
  std::vector<double> x;
  int64_t nodes = 0, iterations = 0;
};
PointSearch find_point(const ModelStore& model, const Parameters& params,
                       const Deadline& deadline);

class Search final : public CallbackActions {
 public:
  Search(const ModelStore& store, const Parameters& params, const Deadline& deadline,
         const Options& options, const Logger& log)
      : store_(store),
        params_(params),
        deadline_(deadline),
        options_(options),
        log_(log),
        model_(store, Tolerances(params), params.get(kMipLinearizationBigM)),
        propagator_(model_),
        n_(store.num_cols()) {
    const double cutoff = params.get(kMipCutoff);
    cutoff_ = std::fabs(cutoff) < QVX_INFINITY ? model_.sense * cutoff : HUGE_VAL;
    gap_abs_ = params.get(kMipGapAbs);
    gap_rel_ = params.get(kMipGapRel);
    lp_x_.assign(size_t(n_), 0);
    lp_rc_.assign(size_t(n_), 0);
    node_lower_.assign(size_t(n_), 0);
    node_upper_.assign(size_t(n_), 0);
    count_locks();
    // Each binary is fixed once in a dive, and each SOS member, semi column
    // or indicator decided about as often; twice that, and then some, is a
    // dive no finite domain explains.
    int64_t decisions = int64_t(store.indicators.size());
    for (int j = 0; j < n_; ++j) decisions += model_.integer[size_t(j)] || model_.semi[size_t(j)];
    for (const std::vector<int>& set : model_.sos_order) decisions += int64_t(set.size());
    dive_limit_ = kDiveAllowance + 2 * decisions;
  }

  Outcome run();

  int add_cut(int nnz, const int* ind, const double* val, char sense, double rhs) override;
  int branch(int col, int way, double value) override;
  int propose_solution(const double* sol, double* objval) override;

 private:
  // Setup and limits.
  int create_relaxation(Relaxation& r);
  // Ends the search with an error: HiGHS refused a call on `r`.
  void fail_refused(const Relaxation& r);
  double seconds_left() const { return deadline_.seconds_left(); }
  bool stop_requested();
  // Whether a limit ends the search before the next node. MIP/MaxNodes and
  // MIP/MaxStallingNodes do not hold back a node that only judges a point
  // (`judging`): without a callback that point would have been taken at
  // once, without a node.
  bool limit_reached(bool judging = false);
  int64_t iterations_left() const {
    return int64_t(params_.get_int(kSpxMaxIterations)) - iterations_;
  }

  // Nodes.
  // The node to process next: a node that judges a point, if any (the dive
  // waits for it); else `child` (the preferred child of the node just
  // processed, if any) while the dive goes on; else the best open node.
  NodePtr next_node(NodePtr child);
  NodePtr process(const NodePtr& node);
  NodePtr explore(const NodePtr& node);
  // explore() once the node's relaxation is solved (or re-solved with cuts).
  NodePtr explore_solved(const NodePtr& node);
  NodePtr explore_unbounded(const NodePtr& node);
  // Once, at the first unbounded relaxation met without an incumbent and
  // with a point that breaks the model: a point of find_point(), whose
  // nodes count as this search's. It becomes the incumbent (with a
  // callback, once a node of its own has shown it).
  void seek_point();
  // MIPNODE on an unbounded relaxation, before anything is concluded from
  // it. True when that settled the node (`next` is then its preferred
  // child, if any); false when the callback added nothing.
  bool judge_unbounded(const NodePtr& node, const std::vector<double>& ray, NodePtr& next);
  // The children of a split the callback asked for.
  NodePtr branch_as_asked(const NodePtr& node, const BranchRequest& req);
  // Ends the current node on a relaxation result that settles nothing: a
  // limit (the node is reopened), a refusal or a failure.
  void end_unsettled(const NodePtr& node, Relaxation::Result r);
  void load_domain(const Node& node);
  bool propagate(Node& node);
  double improvement_target() const;
  // True when a fixing put in force an indicator row that the relaxation
  // just solved did not hold and its point violates.
  bool fix_by_reduced_costs(Node& node);
  bool violates_unheld_indicator_row() const;
  bool apply_domain(Relaxation& r, const Domain& d);
  // Solves the current node's relaxation; false when the node is finished
  // (infeasible, pruned or cut short by a limit).
  bool solve_node(const NodePtr& node);
  // Solves the node again after its relaxation gained rows; false when the
  // node is finished.
  bool resolve_node(const NodePtr& node);
  void fetch_node_solution();
  NodePtr create_children(const NodePtr& node, Branching& b);
  // Records a node (or child) pruned by its bound.
  void prune(double bound);
  // Gives the current node up: its bound stays open in the final bound,
  // unless other nodes cover it.
  void give_up(const Node& node);
  void reopen(const NodePtr& node, double bound);
  // Queues a node, processed before the search goes on, whose MIPNODE
  // shows the point `x`: the columns set in `sol` and every integer column
  // are fixed at their values in it.
  void judge_point(const double* sol, const std::vector<double>& x);

  // Branching.
  Branching choose_branching();
  Branching integer_branching(std::vector<int> candidates);
  Branching integer_split(int j) const;
  Branching semi_branching();
  Branching sos_branching(const std::vector<double>& reach);
  Branching indicator_branching();
  Branching ray_branching(const std::vector<double>& ray);
  // Ends the search UNBOUNDED when the admissible point x moved by every
  // whole multiple of d (scaled to move integer columns by whole numbers)
  // stays admissible while the objective falls without limit.
  bool unbounded_along(const std::vector<double>& x, std::vector<double> d);
  bool child_changes(int j, double lo, double hi, std::vector<BoundChange>& out) const;
  bool fix_to_zero(const std::vector<int>& cols, std::vector<BoundChange>& out) const;

  // Solutions.
  bool prunable(double bound) const;
  bool better(double value) const;
  // The nodes' bound (below), and that with the incumbent: the global bound.
  double nodes_bound() const;
  double global_bound() const;
  bool gap_closed() const;
  int evaluate(const double* sol, std::vector<double>& x, double& value);
  // The one gate of every candidate incumbent, whatever found it: the
  // model's own check and the cuts in force.
  bool admissible(const std::vector<double>& x) const;
  bool install_incumbent(const std::vector<double>& x, double value);
  std::vector<double> polished(const std::vector<double>& x) const;
  NodePtr try_rounding(const NodePtr& node);
  void count_locks();
  void count_locks(const int* ind, const double* val, int size, bool has_lhs, bool has_rhs);
  // Two children of the current node, one holding the relaxation's point,
  // which is feasible but unseen by the callback; found = false when no
  // column's domain can be split.
  Branching split_around_point() const;

  // Callbacks.
  bool callback_at(int where, RequestedActions* actions);
  // Puts a cut in force as it is accepted: a row of the relaxation and of
  // the completer, and a condition of every later incumbent.
  void enforce(const Cut& c);
  CallbackView make_view(int where) const;

  Outcome finish();

  const ModelStore& store_;
  const Parameters& params_;
  const Deadline& deadline_;
  const Options& options_;
  const Logger& log_;
  MipModel model_;
  Propagator propagator_;
  const int n_;
  highs::Problem base_;
  Relaxation relax_;
  std::unique_ptr<Relaxation> completer_;
  int indicator_row_base_ = 0;

  double cutoff_ = HUGE_VAL, gap_abs_ = 0, gap_rel_ = 0;
  bool has_incumbent_ = false;
  std::vector<double> incumbent_;
  double incumbent_value_ = HUGE_VAL;  // internal sense

  OpenNodes open_;
  NodePtr current_;     // the node being processed
  int loaded_id_ = -1;  // the node whose domain `domain_` holds
  int solved_id_ = -1;  // the node whose final basis HiGHS holds
  Domain domain_;
  double node_value_ = 0, node_bound_ = 0;
  std::vector<double> lp_x_, lp_rc_, node_lower_, node_upper_;
  double pruned_min_ = HUGE_VAL;     // bounds of nodes pruned by bound
  double abandoned_min_ = HUGE_VAL;  // bounds of nodes given up on
  bool pruned_by_cutoff_ = false;
  bool root_solved_ = false;
  int next_id_ = 0;
  int64_t dive_length_ = 0, dive_limit_ = 0;
  // Points the callback has not seen (a rounded point, a completed proposal,
  // the Start values) cannot become incumbents unseen: each becomes a node,
  // processed before the dive goes on, whose MIPNODE shows it.
  std::deque<NodePtr> to_judge_;
  NodePtr held_;  // the dive's next node, set aside meanwhile
  int callback_rounds_ = 0;  // MIPNODE calls at the current node

  int64_t nodes_ = 0, iterations_ = 0;
  int64_t stalled_ = 0;
  int solutions_ = 0, incumbents_ = 0, cuts_ = 0;
  std::vector<Cut> cuts_in_force_;  // accepted by the callback, in every later relaxation
  bool found_incumbent_in_node_ = false;
  bool reopened_ = false;
  std::vector<int> down_locks_, up_locks_;

  // The running callback.
  int where_ = 0;
  RequestedActions requested_;
  std::vector<std::pair<std::vector<double>, double>> proposed_;  // accepted, not yet installed

  // How the search ended.
  bool done_ = false;
  bool unbounded_ = false;
  bool point_sought_ = false;
  bool stopped_ = false;
  bool limited_ = false;
  int limit_code_ = 0;
  int error_ = 0;
  int callback_result_ = 0;
  std::string reason_;
};

int Search::create_relaxation(Relaxation& r) {
  if (int error = r.create(base_, params_, log_, deadline_)) return error;
  for (const IndicatorRow& row : model_.indicator_rows)
    r.add_row(int(row.ind.size()), row.ind.data(), row.val.data(),
              row.big_m ? row.lo : -HUGE_VAL, row.big_m ? row.hi : HUGE_VAL);
  for (const RoundedRow& row : model_.rounded_rows)
    if (row.row < 0) r.add_row(int(row.ind.size()), row.ind.data(), row.val.data(), row.lo, row.hi);
  return 0;
}

void Search::fail_refused(const Relaxation& r) {
  if (!error_) log_.linef("HiGHS refused %s on a node relaxation", r.refused());
  error_ = QVX_ERR_SIMPLEX_NUMERIC;
  done_ = true;
}

// The one place the search asks whether it must stop for an outside reason.
bool Search::stop_requested() {
  if (!stopped_ && deadline_.stop_requested()) {
    stopped_ = true;
    reason_ = "stop requested";
  }
  return stopped_;
}

bool Search::limit_reached(bool judging) {
  if (limited_) return true;
  auto hit = [&](int code, const char* why) {
    limited_ = true;
    limit_code_ = code;
    reason_ = why;
    return true;
  };
  if (deadline_.time_up()) return hit(QVX_ERR_ABORT_TIME_LIMIT, "time limit reached");
  if (!judging && nodes_ >= params_.get_int(kMipMaxNodes))
    return hit(QVX_ERR_ABORT_NODE_LIMIT, "node limit reached");
  if (!judging && stalled_ >= params_.get_int(kMipMaxStallingNodes))
    return hit(QVX_ERR_ABORT_STALLING_NODE_LIMIT, "stalling node limit reached");
  if (iterations_left() <= 0) return hit(QVX_ERR_ABORT_ITERATION_LIMIT, "iteration limit reached");
  if (incumbents_ >= params_.get_int(kMipMaxSols)) return hit(0, "solution limit reached");
  return false;
}

void Search::count_locks() {
  down_locks_.assign(size_t(n_), 0);
  up_locks_.assign(size_t(n_), 0);
  const RowMatrix& a = store_.matrix();
  for (int i = 0; i < model_.num_rows; ++i) {
    const RowView row = a.row(i);
    count_locks(row.ind, row.val, row.size, store_.lhs[size_t(i)] > -QVX_INFINITY,
                store_.rhs[size_t(i)] < QVX_INFINITY);
  }
}

void Search::count_locks(const int* ind, const double* val, int size, bool has_lhs,
                         bool has_rhs) {
  for (int k = 0; k < size; ++k) {
    const size_t j = size_t(ind[k]);
    const bool positive = val[k] > 0;
    if (val[k] == 0) continue;
    // Decreasing x lowers a positive term: the lower side may break.
    if ((positive && has_lhs) || (!positive && has_rhs)) ++down_locks_[j];
    if ((positive && has_rhs) || (!positive && has_lhs)) ++up_locks_[j];
  }
}

// ---------------------------------------------------------------------------
// Solutions and bounds

bool Search::prunable(double bound) const {
  if (has_incumbent_) {
    if (bound >= incumbent_value_ - model_.tol.objective) return true;
    const double gap = incumbent_value_ - bound;
    return gap <= gap_abs_ || gap <= gap_rel_ * std::max(std::fabs(incumbent_value_), 1e-10);
  }
  return bound > cutoff_;
}

bool Search::better(double value) const {
  double best = has_incumbent_ ? incumbent_value_ - model_.tol.objective : cutoff_;
  for (const auto& p : proposed_) best = std::min(best, p.second - model_.tol.objective);
  return has_incumbent_ || !proposed_.empty() ? value < best : value <= best;
}

// A lower bound on every solution still to be found: the open nodes (the
// dive's next one too, while it waits), the node being processed, the nodes
// pruned by bound or given up, and (in the global bound) the incumbent.
double Search::nodes_bound() const {
  double bound = std::min({open_.min_bound(), pruned_min_, abandoned_min_});
  if (held_) bound = std::min(bound, held_->bound);
  if (current_ && !current_->covered) bound = std::min(bound, node_bound_);
  return bound;
}

double Search::global_bound() const {
  const double bound = nodes_bound();
  return has_incumbent_ ? std::min(bound, incumbent_value_) : bound;
}

bool Search::gap_closed() const {
  if (!has_incumbent_) return false;
  const double gap = incumbent_value_ - global_bound();
  return gap <= gap_abs_ || gap <= gap_rel_ * std::max(std::fabs(incumbent_value_), 1e-10);
}

// Completes and checks a proposed point. 0 better than the incumbent, 1
// infeasible, 2 feasible but not better; x and value (internal sense) are
// the completed point. The caller counts it as a solution found.
int Search::evaluate(const double* sol, std::vector<double>& x, double& value) {
  x.assign(sol, sol + n_);
  Domain fixed = model_.root;
  bool complete = true;
  for (int j = 0; j < n_; ++j)
    if (sol[j] == QVX_UNDEFINED)
      complete = false;
    else
      fixed.lo[size_t(j)] = fixed.hi[size_t(j)] = sol[j];
  if (!complete) {
    if (!completer_) {
      completer_ = std::make_unique<Relaxation>();
      if (create_relaxation(*completer_) != 0) {
        completer_.reset();
        return 1;
      }
      // A completion that breaks a cut would be refused: it is sought with them.
      for (const Cut& c : cuts_in_force_)
        completer_->add_row(int(c.ind.size()), c.ind.data(), c.val.data(), c.lo, c.hi);
    }
    if (!apply_domain(*completer_, fixed)) return 1;
    const Relaxation::Result r = completer_->run(seconds_left(), iterations_left());
    iterations_ += completer_->iterations();
    if (r == Relaxation::Result::kRefused) fail_refused(*completer_);
    if (r != Relaxation::Result::kOptimal) return 1;
    completer_->solution(x, nullptr);
    if (!admissible(x)) return 1;
    x = polished(x);
  }
  if (!admissible(x)) return 1;
  value = model_.sense * model_.objective(x.data());
  return better(value) ? 0 : 2;
}

// Stores a new incumbent; false when the search must stop.
bool Search::install_incumbent(const std::vector<double>& x, double value) {
  // Incumbents that keep improving along one direction may be following a
  // ray of the model: the step from the last one is tried as one. Not with
  // a callback: rows it holds back may bound that ray, and it has seen no
  // point far along it; an unbounded node shows it one first.
  std::vector<double> step;
  if (has_incumbent_ && !options_.callback) {
    step = x;
    for (size_t j = 0; j < step.size(); ++j) step[j] -= incumbent_[j];
  }
  incumbent_ = x;
  incumbent_value_ = value;
  has_incumbent_ = true;
  ++incumbents_;
  found_incumbent_in_node_ = true;
  if (options_.first_solution_ends) {
    done_ = true;
    reason_ = "first solution found";
  }
  if (options_.callback && !callback_at(kMipSol, nullptr)) return false;
  if (!step.empty() && !done_ && unbounded_along(x, std::move(step))) return false;
  return !done_;
}

bool Search::admissible(const std::vector<double>& x) const {
  if (!model_.is_feasible(x.data())) return false;
  for (const Cut& c : cuts_in_force_) {
    double activity = 0, size = 0;
    for (size_t k = 0; k < c.ind.size(); ++k) {
      const double term = c.val[k] * x[size_t(c.ind[k])];
      activity += term;
      size += std::fabs(term);
    }
    if (activity < c.lo - model_.tol.row_slack(c.lo, size) ||
        activity > c.hi + model_.tol.row_slack(c.hi, size))
      return false;
  }
  return true;
}

// A feasible relaxation point with its integer columns made exactly
// integral, when that keeps it feasible.
std::vector<double> Search::polished(const std::vector<double>& x) const {
  std::vector<double> rounded = x;
  for (int j = 0; j < n_; ++j)
    if (model_.integer[size_t(j)]) rounded[size_t(j)] = std::round(x[size_t(j)]);
  return admissible(rounded) ? rounded : x;
}

// Rounds the relaxation's fractional integer columns the way no row minds.
// Without a callback an admissible, better point becomes the incumbent;
// with one it cannot yet: a callback may hold rows back and add them as
// cuts when a relaxation breaks them, and it judges only relaxations, so
// the point comes back as the returned node, a child with every integer
// column fixed at its value, whose relaxation MIPNODE shows.
NodePtr Search::try_rounding(const NodePtr& node) {
  std::vector<double> x = lp_x_;
  for (int j = 0; j < n_; ++j) {
    const size_t k = size_t(j);
    if (!model_.integer[k]) continue;
    const double v = x[k];
    if (std::fabs(v - std::round(v)) <= model_.tol.integer) continue;
    if (down_locks_[k] == 0)
      x[k] = std::floor(v);
    else if (up_locks_[k] == 0)
      x[k] = std::ceil(v);
    else
      return nullptr;
  }
  if (!admissible(x)) return nullptr;
  const double value = model_.sense * model_.objective(x.data());
  if (options_.callback) {
    if (!better(value)) return nullptr;
    std::vector<BoundChange> fixed;
    for (int j = 0; j < n_; ++j)
      if (model_.integer[size_t(j)] && domain_.lo[size_t(j)] != domain_.hi[size_t(j)])
        fixed.push_back({j, x[size_t(j)], x[size_t(j)]});
    if (fixed.empty()) return nullptr;  // that child would be the node itself
    auto child = std::make_shared<Node>();
    child->id = ++next_id_;
    child->depth = node->depth + 1;
    child->parent = node;
    child->changes = std::move(fixed);
    child->bound = node_bound_;
    child->covered = true;  // the node's children cover it, or it is given up
    return child;
  }
  ++solutions_;
  if (better(value)) install_incumbent(x, value);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Nodes

void Search::load_domain(const Node& node) {
  if (node.parent && node.parent->id == loaded_id_) {
    for (const BoundChange& c : node.changes) {
      domain_.lo[size_t(c.col)] = c.lo;
      domain_.hi[size_t(c.col)] = c.hi;
    }
  } else {
    domain_ = model_.root;
    std::vector<const Node*> path;
    for (const Node* p = &node; p; p = p->parent.get()) path.push_back(p);
    for (auto it = path.rbegin(); it != path.rend(); ++it)
      for (const BoundChange& c : (*it)->changes) {
        domain_.lo[size_t(c.col)] = c.lo;
        domain_.hi[size_t(c.col)] = c.hi;
      }
  }
  loaded_id_ = node.id;
}

// The largest objective value (internal sense) a solution may have and still
// replace the incumbent, with a hair of room for rounding.
double Search::improvement_target() const {
  const double target = model_.objective_step > 0 ? incumbent_value_ - model_.objective_step
                                                  : incumbent_value_ - model_.tol.objective;
  return target + 1e-9 * std::max(1.0, std::fabs(target));
}

// Propagates the node's own changes and those its parent made after its
// propagation; what it finds joins the node's changes, so children inherit it.
bool Search::propagate(Node& node) {
  propagator_.set_objective_limit(has_incumbent_ ? improvement_target() : HUGE_VAL);
  std::vector<int> seeds;
  for (const BoundChange& c : node.changes) seeds.push_back(c.col);
  if (node.parent)
    for (size_t k = node.parent->propagated; k < node.parent->changes.size(); ++k)
      seeds.push_back(node.parent->changes[k].col);
  const bool feasible = propagator_.propagate(domain_, seeds, !node.parent, node.changes);
  node.propagated = node.changes.size();
  return feasible;
}

// A column at a bound with reduced cost d cannot move more than
// (incumbent - relaxation value) / |d| in any better solution below this node.
bool Search::fix_by_reduced_costs(Node& node) {
  if (!has_incumbent_ || model_.quadratic) return false;
  const double room = improvement_target() - node_value_;
  if (room < 0) return false;
  bool fixed_binary = false;
  for (int j = 0; j < n_; ++j) {
    const size_t k = size_t(j);
    if (!model_.integer[k] || model_.semi[k] || domain_.lo[k] == domain_.hi[k]) continue;
    const double rc = model_.sense * lp_rc_[k];  // back in HiGHS's minimisation
    double lo = domain_.lo[k], hi = domain_.hi[k];
    if (rc > 1e-7 && lp_x_[k] <= lo + 1e-9)
      hi = std::min(hi, std::floor(lo + room / rc + model_.tol.integer));
    else if (rc < -1e-7 && lp_x_[k] >= hi - 1e-9)
      lo = std::max(lo, std::ceil(hi - room / -rc - model_.tol.integer));
    else
      continue;
    if (lo == domain_.lo[k] && hi == domain_.hi[k]) continue;
    domain_.lo[k] = lo;
    domain_.hi[k] = hi;
    // MIPNODE shows the bounds a requested branch is judged within and the
    // children inherit, not the wider ones the relaxation was solved with.
    node_lower_[k] = std::max(lo, -QVX_INFINITY);
    node_upper_[k] = std::min(hi, QVX_INFINITY);
    node.changes.push_back({j, lo, hi});
    fixed_binary = fixed_binary || lo == hi;
  }
  // A binary fixed at its value in the point may put an indicator's plain
  // row in force; the point was found without it.
  return fixed_binary && violates_unheld_indicator_row();
}

bool Search::violates_unheld_indicator_row() const {
  for (size_t k = 0; k < model_.indicator_rows.size(); ++k) {
    const IndicatorRow& row = model_.indicator_rows[k];
    if (row.big_m || !model_.indicator_row_in_force(row, domain_)) continue;
    const int i = indicator_row_base_ + int(k);
    if (relax_.row_lower()[size_t(i)] == row.lo && relax_.row_upper()[size_t(i)] == row.hi)
      continue;  // held already
    const int g = row.indicator;
    if (!model_.indicator_row_holds(g, lp_x_.data())) return true;
  }
  return false;
}

bool Search::apply_domain(Relaxation& r, const Domain& d) {
  for (int j = 0; j < n_; ++j) {
    double lo, hi;
    if (!model_.relaxation_bounds(j, d.lo[size_t(j)], d.hi[size_t(j)], lo, hi)) return false;
    r.set_col_bounds(j, lo, hi);
  }
  for (size_t k = 0; k < model_.indicator_rows.size(); ++k) {
    const IndicatorRow& row = model_.indicator_rows[k];
    if (row.big_m) continue;
    const bool on = model_.indicator_row_in_force(row, d);
    r.set_row_bounds(indicator_row_base_ + int(k), on ? row.lo : -HUGE_VAL,
                     on ? row.hi : HUGE_VAL);
  }
  return true;
}

void Search::fetch_node_solution() {
  relax_.solution(lp_x_, &lp_rc_);
  for (int j = 0; j < n_; ++j) {
    const size_t k = size_t(j);
    lp_rc_[k] *= model_.sense;
    node_lower_[k] = std::max(relax_.col_lower()[k], -QVX_INFINITY);
    node_upper_[k] = std::min(relax_.col_upper()[k], QVX_INFINITY);
  }
}

void Search::reopen(const NodePtr& node, double bound) {
  node->bound = bound;
  if (!node->covered) open_.push(node);
  reopened_ = true;
}

void Search::judge_point(const double* sol, const std::vector<double>& x) {
  auto node = std::make_shared<Node>();
  node->id = ++next_id_;
  node->depth = 1;  // within the root's domain, like its children
  node->covered = true;
  for (int j = 0; j < n_; ++j) {
    const size_t k = size_t(j);
    if (model_.integer[k])
      node->changes.push_back({j, std::round(x[k]), std::round(x[k])});
    else if (sol[k] != QVX_UNDEFINED)
      node->changes.push_back({j, x[k], x[k]});
  }
  to_judge_.push_back(std::move(node));
}

void Search::give_up(const Node& node) {
  if (!node.covered) abandoned_min_ = std::min(abandoned_min_, node_bound_);
}

void Search::prune(double bound) {
  // A bound that does not beat the incumbent by more than the objective
  // tolerance leaves nothing better below the node: it is closed, and the
  // final gap must not count the tolerance against the incumbent.
  if (has_incumbent_ && bound >= incumbent_value_ - model_.tol.objective) return;
  pruned_min_ = std::min(pruned_min_, bound);
  if (!has_incumbent_) pruned_by_cutoff_ = true;
}

bool Search::solve_node(const NodePtr& node) {
  // The first solve starts cold, where HiGHS's presolve pays; later ones
  // start from a basis.
  const bool first = solved_id_ < 0;
  const Relaxation::Result r = relax_.run(seconds_left(), iterations_left(), first);
  iterations_ += relax_.iterations();
  solved_id_ = node->id;
  switch (r) {
    case Relaxation::Result::kOptimal:
      break;
    case Relaxation::Result::kInfeasible:
      return false;
    case Relaxation::Result::kUnbounded:
      node_value_ = -HUGE_VAL;
      return true;
    default:
      end_unsettled(node, r);
      return false;
  }
  root_solved_ = true;
  node_value_ = relax_.objective();
  node_bound_ = std::max(node_bound_, model_.round_bound(node_value_));
  fetch_node_solution();
  return true;
}

void Search::end_unsettled(const NodePtr& node, Relaxation::Result r) {
  switch (r) {
    case Relaxation::Result::kInterrupted:  // by our deadline
    case Relaxation::Result::kTimeLimit:
    case Relaxation::Result::kIterationLimit:
      if (!stop_requested() && !limit_reached(node->covered)) {  // HiGHS's clock: ours too
        const bool time = r != Relaxation::Result::kIterationLimit;
        limited_ = true;
        limit_code_ = time ? QVX_ERR_ABORT_TIME_LIMIT : QVX_ERR_ABORT_ITERATION_LIMIT;
        reason_ = time ? "time limit reached" : "iteration limit reached";
      }
      reopen(node, node_bound_);
      return;
    case Relaxation::Result::kRefused:
      fail_refused(relax_);
      return;
    case Relaxation::Result::kUnchecked:
      // No bound can rest on it: the node stays open in the final bound.
      give_up(*node);
      log_.linef("Note: the relaxation of node %d gave no answer that passes its check (%s); "
                 "the node is given up",
                 node->id, relax_.check_note().c_str());
      return;
    default:
      if (!node->parent && !node->covered) {  // without the root there is no search
        error_ = QVX_ERR_SIMPLEX_NUMERIC;
        done_ = true;
        return;
      }
      give_up(*node);
      log_.linef("Note: the relaxation of node %d failed numerically; the node is given up",
                 node->id);
  }
}

bool Search::resolve_node(const NodePtr& node) {
  if (!apply_domain(relax_, domain_) || !solve_node(node)) return false;
  if (node_value_ == -HUGE_VAL) {  // cannot happen after adding rows; give the node up
    give_up(*node);
    return false;
  }
  if (prunable(node_bound_)) {
    prune(node_bound_);
    return false;
  }
  return true;
}

// A dive that has gone on longer than one that splits each domain of the
// model a few times is following a direction in which the relaxation never
// gets worse (a ray of integer columns without bounds, say): it ends, and
// the best open node is next.
NodePtr Search::next_node(NodePtr child) {
  if (!to_judge_.empty()) {
    if (child) {
      if (held_)
        open_.push(std::move(child));
      else
        held_ = std::move(child);
    }
    NodePtr node = std::move(to_judge_.front());
    to_judge_.pop_front();
    return node;
  }
  if (held_) {
    if (child)  // the last judged node's dive goes on
      open_.push(std::move(held_));
    else
      child = std::move(held_);
  }
  if (child && ++dive_length_ <= dive_limit_) return child;
  if (child) open_.push(std::move(child));
  dive_length_ = 0;
  if (open_.empty()) return nullptr;
  return open_.pop_best();
}

NodePtr Search::process(const NodePtr& node) {
  if (prunable(node->bound)) {
    prune(node->bound);
    return nullptr;
  }
  current_ = node;
  node_bound_ = node->bound;
  load_domain(*node);
  // No value left for some column: infeasible without a relaxation.
  if (!propagate(*node) || !apply_domain(relax_, domain_)) return nullptr;
  if (node->basis && (!node->parent || node->parent->id != solved_id_))
    relax_.set_basis(*node->basis);
  node->basis.reset();
  found_incumbent_in_node_ = false;
  reopened_ = false;
  callback_rounds_ = 0;
  NodePtr next = explore(node);
  // A node cut short went back to the open nodes and is not counted; nor is
  // a node that only judges a point, but for the incumbent it may find.
  if (found_incumbent_in_node_) {
    stalled_ = 0;
  } else if (!reopened_ && !node->covered) {
    ++stalled_;
  }
  if (!reopened_ && !node->covered) ++nodes_;
  return next;
}

// Solves the node, calls MIPNODE, and then takes its point as a solution or
// branches. Returns the preferred child, if any.
NodePtr Search::explore(const NodePtr& node) {
  if (!solve_node(node)) return nullptr;
  return explore_solved(node);
}

NodePtr Search::explore_solved(const NodePtr& node) {
  if (node_value_ == -HUGE_VAL) return explore_unbounded(node);
  if (prunable(node_bound_)) {
    prune(node_bound_);
    return nullptr;
  }
  if (fix_by_reduced_costs(*node) && !resolve_node(node)) return nullptr;

  // Set when the round limit ends the cut loop: the point of the last
  // re-solve was never shown to the callback.
  bool unseen = false;
  while (options_.callback) {
    RequestedActions actions;
    ++callback_rounds_;
    if (!callback_at(kMipNode, &actions)) {
      reopen(node, node_bound_);
      return nullptr;
    }
    if (actions.branch) return branch_as_asked(node, *actions.branch);
    if (prunable(node_bound_)) {  // a proposed solution may have closed it
      prune(node_bound_);
      return nullptr;
    }
    if (actions.cuts.empty()) break;
    if (!resolve_node(node)) return nullptr;
    if (callback_rounds_ >= kMaxCallbackRounds) {
      unseen = true;
      break;
    }
  }

  if (admissible(lp_x_)) {
    if (unseen) {
      // The callback may well cut this point too: it is not taken unseen,
      // but followed into a child, whose MIPNODE shows it.
      Branching b = split_around_point();
      if (b.found) return create_children(node, b);
      give_up(*node);
      log_.linef("Note: node %d reached the limit of %d callback rounds with a point the "
                 "callback has not seen and no column to split; the node is given up",
                 node->id, kMaxCallbackRounds);
      return nullptr;
    }
    ++solutions_;
    std::vector<double> x = polished(lp_x_);
    const double value = model_.sense * model_.objective(x.data());
    if (better(value)) install_incumbent(x, value);
    return nullptr;
  }
  NodePtr rounded = try_rounding(node);
  if (done_ || stopped_) {
    reopen(node, node_bound_);
    return nullptr;
  }
  if (prunable(node_bound_)) {
    prune(node_bound_);
    return nullptr;
  }
  Branching b = choose_branching();
  if (limited_) {
    reopen(node, node_bound_);
    return nullptr;
  }
  if (!b.found) {
    // The relaxation's point breaks the model only within HiGHS's own
    // tolerances: nothing to branch on, so the node is given up.
    give_up(*node);
    log_.linef("Note: node %d has no branching candidate but its point is not feasible",
               node->id);
    if (rounded) to_judge_.push_front(std::move(rounded));
    return nullptr;
  }
  NodePtr next = create_children(node, b);
  if (rounded) to_judge_.push_front(std::move(rounded));  // next, before any proposal
  return next;
}

NodePtr Search::branch_as_asked(const NodePtr& node, const BranchRequest& req) {
  const size_t j = size_t(req.col);
  Branching b;
  b.found = true;
  b.down.push_back({req.col, domain_.lo[j], req.split});
  b.up.push_back({req.col, req.split + 1, domain_.hi[j]});
  b.prefer_up = req.way > 0 || (req.way == 0 && lp_x_[j] - req.split > 0.5);
  return create_children(node, b);
}

// An unbounded relaxation proves nothing while the node's conditions are
// unmet. A point of the relaxation that breaks them is branched on like any
// other, and so is a ray that leaves them (an SOS it fills, an indicator
// row it breaks); only a point that meets them all (the relaxation's, or
// else the incumbent) with a ray that keeps them (see unbounded_along())
// makes the model unbounded. Anything less gives the node up.
NodePtr Search::explore_unbounded(const NodePtr& node) {
  const std::vector<double> ray = relax_.ray();
  const Relaxation::Result r = relax_.run_without_objective(seconds_left(), iterations_left());
  iterations_ += relax_.iterations();
  // A ray proves no point: a relaxation proved infeasible closes the node.
  if (r == Relaxation::Result::kInfeasible) return nullptr;
  if (r != Relaxation::Result::kOptimal) {
    end_unsettled(node, r);
    return nullptr;
  }
  fetch_node_solution();
  if (const certify::Verdict v =
          certify::check_feasible(relax_.view(), lp_x_.data(), certify::Tolerances(params_), false);
      !v) {
    give_up(*node);
    log_.linef("Note: node %d has an unbounded relaxation whose point fails its check (%s); "
               "the node is given up",
               node->id, v.why.c_str());
    return nullptr;
  }
  root_solved_ = true;
  // A search that stops at its first point (find_point()'s own, for one)
  // looks for no point inside itself.
  if (!has_incumbent_ && !point_sought_ && !options_.first_solution_ends && !admissible(lp_x_)) {
    seek_point();
    if (done_ || stop_requested() || limit_reached()) {
      reopen(node, node_bound_);
      return nullptr;
    }
  }
  if (NodePtr next; options_.callback && judge_unbounded(node, ray, next)) return next;
  Branching b;
  const char* why = "its point breaks the model only within HiGHS's tolerances";
  if (!admissible(lp_x_)) {
    // The incumbent may start the ray where the relaxation's point cannot.
    if (has_incumbent_ && !ray.empty() && unbounded_along(incumbent_, ray)) return nullptr;
    b = choose_branching();
  } else {
    why = "no ray of its relaxation passes the check";
    if (!ray.empty()) {
      b = ray_branching(ray);
      why = "its ray moves integer columns by no multiple of whole numbers";
      if (!b.found && unbounded_along(polished(lp_x_), ray)) return nullptr;
    }
  }
  if (b.found) return create_children(node, b);
  if (limited_) {
    reopen(node, node_bound_);
    return nullptr;
  }
  give_up(*node);
  log_.linef("Note: node %d has an unbounded relaxation, but %s; the node is given up", node->id,
             why);
  return nullptr;
}

void Search::seek_point() {
  point_sought_ = true;
  Parameters params = params_;
  params.set(kMipMaxNodes, double(std::max<int64_t>(params_.get_int(kMipMaxNodes) - nodes_, 0)));
  params.set(kSpxMaxIterations, double(std::clamp<int64_t>(iterations_left(), 0, INT32_MAX)));
  const PointSearch out = find_point(store_, params, deadline_);
  nodes_ += out.nodes;
  iterations_ += out.iterations;
  const bool found = out.x.size() == size_t(n_) && admissible(out.x);
  log_.linef("Note: an unbounded relaxation and no point yet; a search without the objective "
             "found %s in %lld nodes",
             found ? "a point" : "none", static_cast<long long>(out.nodes));
  if (!found) return;
  if (options_.callback) {
    judge_point(out.x.data(), out.x);
    return;
  }
  ++solutions_;
  const double value = model_.sense * model_.objective(out.x.data());
  if (better(value)) install_incumbent(out.x, value);
}

// Nothing is concluded from an unbounded relaxation before the callback has
// seen it: rows it holds back may bound the ray. Cuts it adds send the node
// back to its relaxation, which they may leave bounded.
bool Search::judge_unbounded(const NodePtr& node, const std::vector<double>& ray, NodePtr& next) {
  if (callback_rounds_ >= kMaxCallbackRounds) {
    give_up(*node);
    log_.linef("Note: node %d reached the limit of %d callback rounds with an unbounded "
               "relaxation the callback has not seen; the node is given up",
               node->id, kMaxCallbackRounds);
    return true;
  }
  const std::vector<double> point = lp_x_;
  if (!ray.empty())
    for (size_t j = 0; j < size_t(n_); ++j) lp_x_[j] += kRayReach * ray[j];
  ++callback_rounds_;
  RequestedActions actions;
  const bool go_on = callback_at(kMipNode, &actions);
  lp_x_ = point;
  if (!go_on) {
    reopen(node, node_bound_);
    return true;
  }
  if (actions.branch) {
    next = branch_as_asked(node, *actions.branch);
    return true;
  }
  if (prunable(node_bound_)) {
    prune(node_bound_);
    return true;
  }
  if (actions.cuts.empty()) return false;
  if (solve_node(node)) next = explore_solved(node);
  return true;
}

// The ray leaves an SOS or an indicator the node has not decided: split it.
Branching Search::ray_branching(const std::vector<double>& ray) {
  std::vector<double> reach(static_cast<size_t>(n_));
  for (size_t j = 0; j < size_t(n_); ++j) reach[j] = std::fabs(lp_x_[j]) + std::fabs(ray[j]);
  Branching b = sos_branching(reach);
  if (b.found) return b;
  for (size_t g = 0; g < store_.indicators.size(); ++g) {
    const Indicator& ind = store_.indicators[g];
    const size_t z = size_t(ind.binvar);
    if (domain_.lo[z] == domain_.hi[z] || !model_.indicator_active(int(g), lp_x_.data())) continue;
    double along = 0, size = 0;
    for (size_t k = 0; k < ind.ind.size(); ++k) {
      along += ind.val[k] * ray[size_t(ind.ind[k])];
      size += std::fabs(ind.val[k] * ray[size_t(ind.ind[k])]);
    }
    const double slack = 1e-9 * size;
    if ((ind.sense != '>' && along > slack) || (ind.sense != '<' && along < -slack)) {
      b.found = true;
      b.down.push_back({int(z), 0, 0});
      b.up.push_back({int(z), 1, 1});
      b.prefer_up = ind.binval == 0;  // the child where the row is not in force
      return b;
    }
  }
  return b;
}

bool Search::unbounded_along(const std::vector<double>& x, std::vector<double> d) {
  // A finite bound from the relaxations refutes any ray. The ray check's
  // tolerance passes directions that a row turns back far away: x - y <= 0,
  // -x + (1 + 3e-8) y <= 10 bound x + y by 6.7e8, yet (1, 1) passes, and
  // two incumbents can step along it.
  if (nodes_bound() > -HUGE_VAL) return false;
  if (!scale_to_whole_numbers(d, model_.integer)) return false;
  // For large multiples the nonzeros of x + kd are those of x and d together.
  std::vector<double> reach(size_t(n_), 0.0);
  for (size_t j = 0; j < size_t(n_); ++j) reach[j] = std::fabs(x[j]) + std::fabs(d[j]);
  if (sos_branching(reach).found) return false;
  // A ray of the root relaxation, with the indicator rows in force at x
  // (a binary moves with no ray), keeps every bound and row of the model.
  std::vector<double> col_lo(static_cast<size_t>(n_)), col_hi(static_cast<size_t>(n_));
  for (int j = 0; j < n_; ++j)
    model_.relaxation_bounds(j, model_.root.lo[size_t(j)], model_.root.hi[size_t(j)],
                             col_lo[size_t(j)], col_hi[size_t(j)]);
  std::vector<double> row_lo = relax_.row_lower(), row_hi = relax_.row_upper();
  for (size_t k = 0; k < model_.indicator_rows.size(); ++k) {
    const IndicatorRow& row = model_.indicator_rows[k];
    const bool on = row.big_m || model_.indicator_active(row.indicator, x.data());
    row_lo[size_t(indicator_row_base_) + k] = on ? row.lo : -HUGE_VAL;
    row_hi[size_t(indicator_row_base_) + k] = on ? row.hi : HUGE_VAL;
  }
  certify::Problem p = relax_.view();
  p.col_lower = col_lo.data();
  p.col_upper = col_hi.data();
  p.row_lower = row_lo.data();
  p.row_upper = row_hi.data();
  if (!certify::check_ray(p, d.data(), certify::Tolerances(params_))) return false;
  unbounded_ = true;
  done_ = true;
  reason_ = "a feasible point and a ray along which the objective falls without limit";
  return true;
}

NodePtr Search::create_children(const NodePtr& node, Branching& b) {
  auto basis = std::make_shared<const Basis>(relax_.basis());
  NodePtr children[2];
  for (int side = 0; side < 2; ++side) {
    const bool up = side == 1;
    if (up ? b.up_dead : b.down_dead) continue;
    auto child = std::make_shared<Node>();
    child->id = ++next_id_;
    child->depth = node->depth + 1;
    child->parent = node;
    child->changes = up ? b.up : b.down;
    child->bound = std::max(node_bound_, model_.round_bound(up ? b.up_bound : b.down_bound));
    child->basis = basis;
    children[side] = std::move(child);
  }
  const int first = (b.prefer_up && children[1]) || !children[0] ? 1 : 0;
  if (children[1 - first]) open_.push(std::move(children[1 - first]));
  return std::move(children[first]);
}

// ---------------------------------------------------------------------------
// Branching

Branching Search::split_around_point() const {
  Branching b;
  for (int j = 0; j < n_ && !b.found; ++j) {
    const size_t k = size_t(j);
    const double lo = domain_.lo[k], hi = domain_.hi[k];
    if (!model_.integer[k] || !(lo < hi)) continue;
    const double v = std::round(lp_x_[k]);
    const bool point_down = v < hi;
    b.down.clear();
    b.up.clear();
    b.found = point_down ? child_changes(j, lo, v, b.down) && child_changes(j, v + 1, hi, b.up)
                         : child_changes(j, lo, v - 1, b.down) && child_changes(j, v, hi, b.up);
    b.prefer_up = !point_down;
  }
  return b;
}

void Search::enforce(const Cut& c) {
  relax_.add_row(int(c.ind.size()), c.ind.data(), c.val.data(), c.lo, c.hi);
  if (completer_) completer_->add_row(int(c.ind.size()), c.ind.data(), c.val.data(), c.lo, c.hi);
  count_locks(c.ind.data(), c.val.data(), int(c.ind.size()), c.lo > -HUGE_VAL, c.hi < HUGE_VAL);
  cuts_in_force_.push_back(c);
}

bool Search::child_changes(int j, double lo, double hi, std::vector<BoundChange>& out) const {
  double lp_lo, lp_hi;
  if (lo > hi || !model_.relaxation_bounds(j, lo, hi, lp_lo, lp_hi)) return false;
  out.push_back({j, lo, hi});
  return true;
}

bool Search::fix_to_zero(const std::vector<int>& cols, std::vector<BoundChange>& out) const {
  for (int j : cols) {
    const size_t k = size_t(j);
    if (domain_.lo[k] > 0 || domain_.hi[k] < 0) return false;
    if (domain_.lo[k] != 0 || domain_.hi[k] != 0) out.push_back({j, 0, 0});
  }
  return true;
}

Branching Search::choose_branching() {
  std::vector<int> candidates;
  for (int j = 0; j < n_; ++j) {
    const size_t k = size_t(j);
    if (!model_.integer[k]) continue;
    const double f = lp_x_[k] - std::floor(lp_x_[k]);
    if (f > model_.tol.integer && f < 1 - model_.tol.integer) candidates.push_back(j);
  }
  if (!candidates.empty()) return integer_branching(std::move(candidates));
  Branching b = semi_branching();
  if (b.found) return b;
  b = sos_branching(lp_x_);
  if (b.found) return b;
  return indicator_branching();
}

Branching Search::integer_split(int j) const {
  const size_t k = size_t(j);
  const double x = lp_x_[k];
  Branching b;
  b.found = true;
  // A semi-integer column's zero stays in the down child only.
  child_changes(j, domain_.lo[k], std::floor(x), b.down);
  child_changes(j, std::ceil(x), domain_.hi[k], b.up);
  b.down_dead = b.down.empty();
  b.up_dead = b.up.empty();
  return b;
}

// The rule of Driebeck and Tomlin over the most fractional candidates: the
// column whose worse child degrades the objective most, its better child
// first; a child whose penalty takes it past the incumbent is not created.
// Without a noticeable degradation (a degenerate or zero objective, or a
// QP), the most fractional column, up child first.
Branching Search::integer_branching(std::vector<int> candidates) {
  auto fraction = [&](int j) {
    const double f = lp_x_[size_t(j)] - std::floor(lp_x_[size_t(j)]);
    return std::min(f, 1 - f);
  };
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](int a, int b) { return fraction(a) > fraction(b); });
  Branching best;
  double best_degradation = -1;
  if (!relax_.quadratic() && relax_.prepare_penalties()) {
    // Priced in column order: equal degradations go to the lower index.
    std::vector<int> priced(candidates.begin(),
                            candidates.begin() + long(std::min(candidates.size(), kPenaltyCandidates)));
    std::sort(priced.begin(), priced.end());
    for (int j : priced) {
      double down = 0, up = 0;
      if (!relax_.penalties(j, lp_x_[size_t(j)], down, up)) continue;
      Branching b = integer_split(j);
      b.down_bound = node_value_ + down;
      b.up_bound = node_value_ + up;
      b.down_dead = b.down_dead || prunable(model_.round_bound(b.down_bound));
      b.up_dead = b.up_dead || prunable(model_.round_bound(b.up_bound));
      b.prefer_up = !(down < up);
      if (std::max(down, up) > best_degradation) {
        best = b;
        best_degradation = std::max(down, up);
      }
      if (b.down_dead || b.up_dead) break;  // one child at most: settled
    }
  }
  const bool noticeable = best_degradation >= 1e-6 * (1 + 1e-3 * std::fabs(node_value_));
  if (!best.found || (!best.down_dead && !best.up_dead && !noticeable)) {
    best = integer_split(candidates.front());
    best.prefer_up = true;
  }
  for (int side = 0; side < 2; ++side) {
    const double bound = side ? best.up_bound : best.down_bound;
    if ((side ? best.up_dead : best.down_dead) && std::isfinite(bound))
      prune(model_.round_bound(bound));
  }
  return best;
}

Branching Search::semi_branching() {
  Branching b;
  for (int j = 0; j < n_; ++j) {
    const size_t k = size_t(j);
    if (!model_.semi[k]) continue;
    const double lo = domain_.lo[k], hi = domain_.hi[k];
    const double on_lo = std::max(lo, model_.semi_lo[k]), on_hi = std::min(hi, model_.semi_hi[k]);
    if (!(lo <= 0 && hi >= 0 && on_lo <= on_hi)) continue;  // decided already
    const double x = lp_x_[k];
    if (std::fabs(x) <= model_.tol.primal || (x >= on_lo - model_.tol.scaled(on_lo) &&
                                              x <= on_hi + model_.tol.scaled(on_hi)))
      continue;
    b.found = true;
    b.down.push_back({j, 0, 0});
    if (model_.semi_lo[k] > 0)
      b.up.push_back({j, on_lo, hi});
    else
      b.up.push_back({j, lo, on_hi});
    // The child nearer the relaxation's value first.
    b.prefer_up = std::fabs(x) > std::fabs(model_.semi_lo[k] > 0 ? on_lo : on_hi) / 2;
    return b;
  }
  return b;
}

// Splits an SOS whose members `reach` (the relaxation's values, or how far
// a ray takes them) fill more places than it allows, at the weighted mean of
// the reaches.
Branching Search::sos_branching(const std::vector<double>& reach) {
  Branching b;
  for (size_t s = 0; s < model_.sos_order.size(); ++s) {
    const std::vector<int>& order = model_.sos_order[s];
    const int type = model_.sos_type[s];
    const std::vector<double>& weight = model_.sos_weights[s];
    int first = -1, last = -1;
    double sum = 0, weighted = 0;
    for (size_t k = 0; k < order.size(); ++k) {
      const size_t j = size_t(order[k]);
      const double v = std::fabs(reach[j]);
      if (!(v > model_.tol.primal)) continue;
      if (first < 0) first = int(k);
      last = int(k);
      sum += v;
      weighted += v * weight[k];
    }
    if (first < 0 || last - first < type) continue;  // satisfied (or can be)
    // Split after position r: the first child keeps members up to r, the
    // second those from r + 1 (SOS1) or from r (SOS2).
    const double mean = weighted / sum;
    const int lo_r = type == 1 ? first : first + 1, hi_r = last - 1;
    int r = lo_r;
    while (r < hi_r && weight[size_t(r) + 1] <= mean) ++r;
    const std::vector<int> tail(order.begin() + r + 1, order.end());
    const std::vector<int> head(order.begin(), order.begin() + (type == 1 ? r + 1 : r));
    b.found = true;
    b.down_dead = !fix_to_zero(tail, b.down);
    b.up_dead = !fix_to_zero(head, b.up);
    double kept_down = 0, kept_up = 0;
    for (int j : head) kept_down += std::fabs(lp_x_[size_t(j)]);
    for (int j : tail) kept_up += std::fabs(lp_x_[size_t(j)]);
    b.prefer_up = kept_up > kept_down;  // keep the side holding more of the values
    return b;
  }
  return b;
}

// An indicator whose binary is free, at its active value with the row
// violated.
Branching Search::indicator_branching() {
  Branching b;
  for (size_t k = 0; k < model_.indicator_rows.size(); ++k) {
    const IndicatorRow& row = model_.indicator_rows[k];
    const int g = row.indicator;
    const Indicator& ind = store_.indicators[size_t(g)];
    const size_t z = size_t(ind.binvar);
    if (domain_.lo[z] == domain_.hi[z]) continue;
    if (!model_.indicator_active(g, lp_x_.data()) ||
        model_.indicator_row_holds(g, lp_x_.data()))
      continue;
    b.found = true;
    b.down.push_back({int(z), 0, 0});
    b.up.push_back({int(z), 1, 1});
    b.prefer_up = ind.binval == 1;  // the child that enforces the row
    return b;
  }
  return b;
}

// ---------------------------------------------------------------------------
// Callbacks

CallbackView Search::make_view(int where) const {
  CallbackView v;
  const double sense = model_.sense;
  v.where = where;
  v.best_objective = has_incumbent_ ? sense * incumbent_value_ : sense * QVX_INFINITY;
  const double bound = global_bound();
  v.best_bound = root_solved_ && std::isfinite(bound) ? sense * bound : -sense * QVX_INFINITY;
  if (root_solved_ && bound == HUGE_VAL) v.best_bound = sense * QVX_INFINITY;
  v.incumbent = has_incumbent_ ? &incumbent_ : nullptr;
  if (where == kMipNode) {
    v.relaxation_value = sense * std::max(node_value_, -QVX_INFINITY);  // unbounded: 1e20
    v.relaxation_x = &lp_x_;
    v.reduced_costs = &lp_rc_;
    v.node_lower = &node_lower_;
    v.node_upper = &node_upper_;
  }
  v.nodes_explored = int(std::min<int64_t>(nodes_, INT32_MAX));
  v.solutions_found = solutions_;
  v.cuts_accepted = cuts_;
  v.nodes_left = open_.size();
  v.node_id = current_ ? current_->id : 0;
  v.depth = current_ ? current_->depth : 0;
  if (has_incumbent_) {
    const double gap = std::fabs(incumbent_value_ - bound) / std::max(std::fabs(incumbent_value_), 1e-10);
    v.phase = gap > 1e-2 ? 1 : 2;
  }
  return v;
}

// Runs the callback at `where`, then installs the solutions it proposed (each
// followed by its MIPSOL). False when the search must stop.
bool Search::callback_at(int where, RequestedActions* actions) {
  const CallbackView view = make_view(where);
  const int saved_where = where_;
  RequestedActions saved = std::move(requested_);
  auto saved_proposed = std::move(proposed_);
  requested_ = RequestedActions{};
  proposed_.clear();
  where_ = where;
  const int result = options_.callback->run(view, *this);
  where_ = saved_where;
  stop_requested();
  if (actions) *actions = std::move(requested_);
  requested_ = std::move(saved);
  auto accepted = std::move(proposed_);
  proposed_ = std::move(saved_proposed);
  const bool go_on = result == 0 && !stopped_;
  if (result != 0) {
    if (result == QVX_ERR_ABORT_CTRL_C) {
      reason_ = "stopped by the callback";
    } else {
      callback_result_ = result;
      reason_ = "the callback reported an error";
    }
    done_ = true;
  }
  // Accepted proposals become incumbents even when the callback stops the
  // search; their MIPSOL callbacks run only while it goes on.
  bool go_on_after = go_on && !done_;
  for (auto& p : accepted) {
    if (has_incumbent_ && !(p.second < incumbent_value_ - model_.tol.objective)) continue;
    if (!admissible(p.first)) {
      log_.linef("Note: a proposed solution breaks a cut accepted after it in the same "
                 "callback; it is dropped");
      continue;
    }
    if (go_on_after) {
      go_on_after = install_incumbent(p.first, p.second);
    } else {
      incumbent_ = std::move(p.first);
      incumbent_value_ = p.second;
      has_incumbent_ = true;
      ++incumbents_;
      found_incumbent_in_node_ = true;
    }
  }
  return go_on_after;
}

int Search::add_cut(int nnz, const int* ind, const double* val, char sense, double rhs) {
  if (where_ != kMipNode) return 2;
  double min_act = 0, max_act = 0, smallest = HUGE_VAL, largest = 0;
  for (int k = 0; k < nnz; ++k) {
    const double a = val[k];
    if (a == 0) continue;
    double lo, hi;
    const size_t j = size_t(ind[k]);
    model_.relaxation_bounds(ind[k], model_.root.lo[j], model_.root.hi[j], lo, hi);
    min_act += a > 0 ? a * lo : a * hi;
    max_act += a > 0 ? a * hi : a * lo;
    smallest = std::min(smallest, std::fabs(a));
    largest = std::max(largest, std::fabs(a));
  }
  const double slack = model_.tol.scaled(rhs);
  const bool upper_holds = sense == '>' || max_act <= rhs + slack;
  const bool lower_holds = sense == '<' || min_act >= rhs - slack;
  if (upper_holds && lower_holds) return 1;
  if (largest > kCutSpan * smallest) return 1;
  Cut c;
  for (int k = 0; k < nnz; ++k)
    if (val[k] != 0) {
      c.ind.push_back(ind[k]);
      c.val.push_back(val[k]);
    }
  c.lo = sense == '<' ? -HUGE_VAL : rhs;
  c.hi = sense == '>' ? HUGE_VAL : rhs;
  // In force at once: a solution proposed later in the same callback is
  // judged, and completed, with it.
  enforce(c);
  requested_.cuts.push_back(std::move(c));
  ++cuts_;
  return 0;
}

int Search::branch(int col, int way, double value) {
  if (where_ != kMipNode) return 2;
  const size_t j = size_t(col);
  const char type = store_.vtype[j];
  if (type == 'C' || type == 'S') return 1;
  const double split = std::floor(value);
  // Both children must be non-empty and smaller than the node. From 2^53 on
  // split + 1 can round back to split, so the test is on the children as
  // they would be stored.
  const double up_lo = split + 1;
  if (!(split >= domain_.lo[j] && up_lo > split && up_lo <= domain_.hi[j])) return 2;
  requested_.branch = BranchRequest{col, way, split};
  return 0;
}

int Search::propose_solution(const double* sol, double* objval) {
  std::vector<double> x;
  double value = 0;
  const int status = evaluate(sol, x, value);
  *objval = status == 1 ? model_.sense * QVX_INFINITY : model_.sense * value;
  // The callback has seen a point it gave whole; what completed it, it has
  // not: that point is judged at its node, and counted there if it stands.
  const bool completed = std::find(sol, sol + n_, QVX_UNDEFINED) != sol + n_;
  if (status == 0 && completed) {
    judge_point(sol, x);
  } else if (status != 1) {
    ++solutions_;
    if (status == 0) proposed_.emplace_back(std::move(x), value);
  }
  return status;
}

// ---------------------------------------------------------------------------
// The loop

Outcome Search::run() {
  base_ = highs::Problem{};
  highs::build_problem(store_, false, model_.quadratic, model_.tol.integer, base_);
  base_.relaxation = true;
  // The stored bounds of a semi-continuous column may cross (only 0 is then
  // left); HiGHS gets the root relaxation's bounds, which never cross.
  for (int j = 0; j < model_.num_cols; ++j) {
    double lo, hi;
    if (!model_.relaxation_bounds(j, model_.root.lo[size_t(j)], model_.root.hi[size_t(j)], lo, hi))
      continue;
    base_.col_lower[size_t(j)] = highs::to_highs_lower(lo);
    base_.col_upper[size_t(j)] = highs::to_highs_upper(hi);
  }
  for (const RoundedRow& row : model_.rounded_rows)
    if (row.row >= 0) {
      base_.row_lower[size_t(row.row)] = highs::to_highs_lower(row.lo);
      base_.row_upper[size_t(row.row)] = highs::to_highs_upper(row.hi);
    }
  indicator_row_base_ = model_.num_rows;
  Outcome out;
  if ((error_ = create_relaxation(relax_))) {
    out.error = error_;
    return out;
  }
  if (options_.callback && !callback_at(kMipStart, nullptr)) return finish();
  // The Start values, completed over the unset columns. With a callback they
  // are judged at a node of their own, like every point it has not seen.
  if (std::any_of(store_.start.begin(), store_.start.end(),
                  [](double v) { return v != QVX_UNDEFINED; })) {
    std::vector<double> x;
    double value = 0;
    const int status = evaluate(store_.start.data(), x, value);
    log_.linef("MIP start: %s", status == 0   ? "accepted"
                                : status == 2 ? "feasible, not better than the cutoff"
                                              : "infeasible or not completed");
    if (status == 0 && options_.callback) {
      judge_point(store_.start.data(), x);
    } else if (status != 1) {
      ++solutions_;
      if (status == 0 && !install_incumbent(x, value)) return finish();
    }
  }
  if (model_.infeasible_row >= 0) {
    log_.line(lattice_infeasibility_reason(model_.infeasible_row));
    return finish();
  }
  NodePtr next = std::make_shared<Node>();  // the root
  while (!done_) {
    next = next_node(std::move(next));
    if (!next) break;
    const bool counted = !next->covered;
    if (counted) open_.push(next);  // counted in the bound while the checks run
    if (stop_requested() || gap_closed() || limit_reached(!counted)) {
      next.reset();
      break;
    }
    if (counted) open_.remove(*next);
    NodePtr node = std::move(next);
    next = process(node);
    current_.reset();
  }
  if (next) open_.push(next);
  if (held_) open_.push(std::move(held_));
  return finish();
}

Outcome Search::finish() {
  Outcome out;
  if (error_) {
    out.error = error_;
    return out;
  }
  Solution& sol = out.solution;
  sol.is_mip = true;
  sol.spx_iters = int(std::min<int64_t>(iterations_, INT32_MAX));
  out.nodes = nodes_;
  out.solutions = solutions_;
  out.cuts = cuts_;
  out.check_seconds = relax_.check_seconds() + (completer_ ? completer_->check_seconds() : 0);
  out.stopped = stopped_;
  out.callback_result = callback_result_;
  out.limit = limited_ ? limit_code_ : 0;
  out.stop_reason = reason_;
  const double sense = model_.sense;
  if (unbounded_) {
    sol.status = QVX_STATUS_UNBOUNDED;
    return out;
  }
  const double bound = global_bound();
  if (root_solved_ && std::isfinite(bound)) {
    sol.has_bound = true;
    sol.dualobj = sense * bound;
  }
  if (has_incumbent_) {
    sol.has_solution = true;
    sol.x = incumbent_;
    sol.objval = sense * incumbent_value_;
    sol.gap_abs = std::fabs(incumbent_value_ - bound);
    sol.gap_rel = sol.gap_abs / std::max(std::fabs(incumbent_value_), 1e-10);
    sol.status = gap_closed() ? QVX_STATUS_OPTIMAL : QVX_STATUS_SUB_OPTIMAL;
    sol.activity.assign(size_t(model_.num_rows), 0.0);
    const RowMatrix& a = store_.matrix();
    for (int i = 0; i < model_.num_rows; ++i) {
      const RowView row = a.row(i);
      double activity = 0;
      for (int k = 0; k < row.size; ++k) activity += row.val[k] * incumbent_[size_t(row.ind[k])];
      sol.activity[size_t(i)] = activity;
    }
  } else {
    const bool complete = !done_ && !stopped_ && !limited_ && open_.empty() &&
                          abandoned_min_ == HUGE_VAL;
    sol.status = complete && !pruned_by_cutoff_ ? QVX_STATUS_INFEASIBLE : QVX_STATUS_UNKNOWN;
    if (complete && pruned_by_cutoff_ && reason_.empty()) reason_ = "nothing better than the cutoff";
    out.stop_reason = reason_;
  }
  return out;
}

PointSearch find_point(const ModelStore& model, const Parameters& params,
                       const Deadline& deadline) {
  ModelStore plain = model;
  std::fill(plain.obj.begin(), plain.obj.end(), 0.0);
  plain.obj_const = 0;
  plain.quad.clear();
  Parameters limits = params;
  limits.set(kMipMaxNodes, std::min(params.get(kMipMaxNodes), double(kPointSearchNodes)));
  limits.set(kMipCutoff, QVX_INFINITY);
  Options options;
  options.first_solution_ends = true;
  const Outcome out = solve(plain, limits, deadline, options, Logger());
  PointSearch found;
  found.nodes = out.nodes;
  found.iterations = out.solution.spx_iters;
  if (!out.error && out.solution.has_solution) found.x = out.solution.x;
  return found;
}

}  // namespace

Outcome solve(const ModelStore& model, const Parameters& params, const Deadline& deadline,
              const Options& options, const Logger& log) {
  Search search(model, params, deadline, options, log);
  return search.run();
}

FeasibilityResult find_feasible(const ModelStore& model, const Parameters& params,
                                const Deadline& deadline) {
  Options options;
  options.first_solution_ends = true;
  const Outcome out = solve(model, params, deadline, options, Logger());
  FeasibilityResult r;
  r.simplex_iterations = out.solution.spx_iters;
  if (out.error) {
    r.code = out.error;
  } else if (out.solution.has_solution) {
    r.verdict = Feasibility::kFeasible;
  } else if (out.solution.status == QVX_STATUS_INFEASIBLE) {
    r.verdict = Feasibility::kInfeasible;
  } else if (out.limit) {
    r.verdict = Feasibility::kLimit;
    r.code = out.limit;
  } else if (out.stopped) {
    r.verdict = Feasibility::kStopped;
  } else {
    r.code = QVX_ERR_SIMPLEX_NUMERIC;
  }
  return r;
}

}  // namespace qvx::bnb
