#include "engines/iis/iis_engine.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>

#include "engines/iis/subsystem_oracle.hpp"
#include "zoduridado.h"

namespace qvx::iis {

namespace {

// One relaxable bound or side.
struct Member {
  bool row;
  int index;
  int side;  // kIisLower or kIisUpper
};

// Every bound and side whose relaxation changes the model, rows first: the
// filter drops what it tries first whenever it can, so rows leave before
// column bounds. A binary's own [0, 1] belongs to its type and stays.
std::vector<Member> relaxable_members(const ModelStore& s) {
  std::vector<Member> members;
  for (int i = 0; i < s.num_rows(); ++i) {
    if (s.lhs[size_t(i)] > -QVX_INFINITY) members.push_back({true, i, kIisLower});
    if (s.rhs[size_t(i)] < QVX_INFINITY) members.push_back({true, i, kIisUpper});
  }
  for (int j = 0; j < s.num_cols(); ++j) {
    const bool binary = s.vtype[size_t(j)] == 'B';
    if (s.lb[size_t(j)] > (binary ? 0.0 : -QVX_INFINITY)) members.push_back({false, j, kIisLower});
    if (s.ub[size_t(j)] < (binary ? 1.0 : QVX_INFINITY)) members.push_back({false, j, kIisUpper});
  }
  return members;
}

template <class AnyBounds>  // Bounds or const Bounds
auto& value_in(AnyBounds& b, const Member& m) {
  const size_t k = size_t(m.index);
  if (m.row) return m.side == kIisLower ? b.row_lower[k] : b.row_upper[k];
  return m.side == kIisLower ? b.col_lower[k] : b.col_upper[k];
}

// The error of a search that ended with `check` before it had an infeasible
// subsystem.
int error_of(const Check& check) {
  switch (check.verdict) {
    case Verdict::kFeasible:
      return QVX_ERR_IIS_FEASIBLE;
    case Verdict::kLimit:
      return check.limit;
    case Verdict::kNotAvailable:
      return QVX_ERR_ABORT_SOLVER_NOT_AVAILABLE;
    case Verdict::kStopped:
      return QVX_ERR_ABORT_CTRL_C;  // QVXcomputeIIS reports a freed model's stop as ERROR
    default:
      return QVX_ERR_IIS_NUMERIC;
  }
}

const char* limit_name(int code) {
  switch (code) {
    case QVX_ERR_ABORT_TIME_LIMIT:
      return "time limit";
    case QVX_ERR_ABORT_ITERATION_LIMIT:
      return "iteration limit";
    case QVX_ERR_ABORT_NODE_LIMIT:
      return "node limit";
    case QVX_ERR_ABORT_STALLING_NODE_LIMIT:
      return "stalling node limit";
    default:
      return "limit";
  }
}

class Search {
 public:
  Search(ModelStore& model, ModelClass model_class, const Parameters& params, const Logger& log,
         const Deadline& deadline)
      : model_(model),
        model_class_(model_class),
        params_(params),
        log_(log),
        max_iterations_(params.get_int(kSpxMaxIterations)),
        deadline_(deadline),
        original_(bounds_of(model)),
        members_(relaxable_members(model)),
        oracle_(model, model_class, params, log, deadline) {}

  Result run() {
    Result result;
    const Check proof = check(oracle_, original_);
    if (proof.verdict != Verdict::kInfeasible) {
      result.error = error_of(proof);
      return finish(result);
    }
    const bool from_highs = start_from_highs(result);
    if (!from_highs) {
      bounds_ = original_;
      in_set_.assign(members_.size(), 1);
      result.start = "every bound and side (" + std::to_string(members_.size()) + ")";
    }
    // HiGHS's set is usually irreducible already, so its members are tried
    // one at a time; the full set is cut down in groups first.
    const size_t group = from_highs ? 1 : std::max<size_t>(1, size_t(std::sqrt(members_.size())));
    // Every set the filter keeps is one a check proved infeasible, so no
    // second solve confirms the last one.
    Check end = reduce(group);
    if (end.verdict == Verdict::kInfeasible) end = reduce_as_read();
    switch (end.verdict) {
      case Verdict::kInfeasible:
        result.irreducible = true;
        break;
      case Verdict::kLimit:
        result.stopped_by = limit_name(end.limit);
        break;
      default:
        result.error = error_of(end);
        return finish(result);
    }
    result.col_flags.assign(size_t(model_.num_cols()), 0);
    result.row_flags.assign(size_t(model_.num_rows()), 0);
    for (size_t k = 0; k < members_.size(); ++k) {
      if (!in_set_[k]) continue;
      const Member& m = members_[k];
      (m.row ? result.row_flags : result.col_flags)[size_t(m.index)] |= m.side;
    }
    if (std::find(in_set_.begin(), in_set_.end(), 1) == in_set_.end())
      result.error = QVX_ERR_IIS_NUMERIC;  // "infeasible" with every bound relaxed
    return finish(result);
  }

 private:
  int lp_iterations() const {
    return (model_class_ == ModelClass::kLinear ? oracle_.simplex_iterations() : 0) +
           (relaxation_ ? relaxation_->simplex_iterations() : 0);
  }

  // Every subsystem is decided here, so this is where the search stops: on
  // request, out of time, or out of simplex iterations.
  Check check(SubsystemOracle& oracle, const Bounds& bounds) {
    if (deadline_.stop_requested()) return {Verdict::kStopped};
    if (deadline_.time_up()) return {Verdict::kLimit, QVX_ERR_ABORT_TIME_LIMIT};
    int iterations = INT32_MAX;
    if (max_iterations_ != INT32_MAX) {
      iterations = std::max(0, max_iterations_ - lp_iterations());
      if (iterations == 0) return {Verdict::kLimit, QVX_ERR_ABORT_ITERATION_LIMIT};
    }
    const Check c = oracle.check(bounds, iterations);
    // An engine the stop interrupted ends undecided: no failure of its own.
    if (c.verdict != Verdict::kFeasible && c.verdict != Verdict::kInfeasible &&
        deadline_.stop_requested())
      return {Verdict::kStopped};
    return c;
  }

  void relax(size_t k) {
    const Member& m = members_[k];
    value_in(bounds_, m) = m.side == kIisLower ? -QVX_INFINITY : QVX_INFINITY;
  }
  void restore(size_t k) { value_in(bounds_, members_[k]) = value_in(original_, members_[k]); }

  // Starts from HiGHS's IIS: of the model itself for an LP, of the LP
  // relaxation for a discrete model whose relaxation is infeasible (a set
  // that makes the relaxation infeasible makes the model so too). The set is
  // checked with the model's own engine before it is used.
  bool start_from_highs(Result& result) {
    if (model_class_ == ModelClass::kEmpty) return false;  // decided without an engine
    SubsystemOracle* lp = &oracle_;
    if (model_class_ != ModelClass::kLinear) {
      // Semi-continuous bounds do not bound the relaxation; SOS and
      // indicators are simply left out of it.
      if (model_.has_semi_columns()) return false;
      relaxation_ = std::make_unique<SubsystemOracle>(model_, ModelClass::kLinear, params_, log_,
                                                      deadline_);
      if (check(*relaxation_, original_).verdict != Verdict::kInfeasible) return false;
      lp = relaxation_.get();
    }
    std::vector<int> col_flags, row_flags;
    if (deadline_.reached() || !lp->highs_iis(original_, col_flags, row_flags)) return false;
    bounds_ = original_;
    in_set_.assign(members_.size(), 0);
    size_t kept = 0;
    for (size_t k = 0; k < members_.size(); ++k) {
      const Member& m = members_[k];
      // A binary's [0, 1] that HiGHS names stays with the type anyway.
      in_set_[k] = ((m.row ? row_flags : col_flags)[size_t(m.index)] & m.side) != 0;
      if (in_set_[k])
        ++kept;
      else
        relax(k);
    }
    const Check c = check(oracle_, bounds_);
    if (c.verdict == Verdict::kInfeasible) {
      result.start = std::string("HiGHS's IIS") +
                     (lp == relaxation_.get() ? " of the LP relaxation" : "") + " (" +
                     std::to_string(kept) + " bounds and sides)";
      return true;
    }
    if (c.verdict == Verdict::kFeasible)
      log_.line("IIS: HiGHS's set is feasible; starting from every bound and side");
    return false;
  }

  // Deletion filter over groups of members. A group whose relaxation leaves
  // the subsystem infeasible leaves the set; one whose relaxation makes it
  // feasible is split in halves, and a single member is then necessary. Each
  // member is necessary for a superset of the final set, so the final set is
  // irreducible. Returns kInfeasible when done, else why it stopped.
  Check reduce(size_t group_size) {
    std::deque<std::vector<size_t>> groups;
    for (size_t k = 0; k < members_.size(); ++k) {
      if (!in_set_[k]) continue;
      if (groups.empty() || groups.back().size() == group_size) groups.emplace_back();
      groups.back().push_back(k);
    }
    return filter(std::move(groups), true);
  }

  // The filter itself: each group leaves the set when the rest stays
  // infeasible; a needed group is split in halves (`split`) or kept whole.
  Check filter(std::deque<std::vector<size_t>> groups, bool split) {
    while (!groups.empty()) {
      const std::vector<size_t> group = std::move(groups.front());
      groups.pop_front();
      for (size_t k : group) relax(k);
      const Check c = check(oracle_, bounds_);
      if (c.verdict == Verdict::kInfeasible) {
        for (size_t k : group) in_set_[k] = 0;
        continue;
      }
      for (size_t k : group) restore(k);
      if (c.verdict != Verdict::kFeasible) return c;
      if (split && group.size() > 1) {
        const auto middle = group.begin() + std::ptrdiff_t(group.size() / 2);
        groups.emplace_front(middle, group.end());
        groups.emplace_front(group.begin(), middle);
      }
    }
    return {Verdict::kInfeasible};
  }

  // The attributes show rows and columns whole, and a reader takes a row
  // with a side in the set as it stands (an equality with both sides): a
  // set irreducible over single sides can be reducible so read (3x0 <= -3
  // and x0 >= -1 where the row is 3x0 = -3). So the set is filtered once
  // more over whole rows and columns, then over the single sides of those
  // left: each of these is needed by a superset of the final set, so the
  // result is irreducible both ways.
  Check reduce_as_read() {
    auto same_object = [&](size_t a, size_t b) {
      return members_[a].row == members_[b].row && members_[a].index == members_[b].index;
    };
    std::deque<std::vector<size_t>> objects;  // the members of each row or column in the set
    for (size_t k = 0; k < members_.size(); ++k) {
      if (!in_set_[k]) continue;
      if (!objects.empty() && same_object(objects.back().front(), k)) continue;
      objects.emplace_back();
      for (size_t other = 0; other < members_.size(); ++other)
        if (same_object(k, other)) objects.back().push_back(other);
    }
    for (const std::vector<size_t>& object : objects)
      for (size_t k : object) {
        in_set_[k] = 1;
        restore(k);
      }
    const Check whole = filter(std::move(objects), false);
    return whole.verdict == Verdict::kInfeasible ? reduce(1) : whole;
  }

  Result& finish(Result& result) const {
    result.checks = oracle_.checks() + (relaxation_ ? relaxation_->checks() : 0);
    result.simplex_iterations =
        oracle_.simplex_iterations() + (relaxation_ ? relaxation_->simplex_iterations() : 0);
    result.solver_time = oracle_.solver_time() + (relaxation_ ? relaxation_->solver_time() : 0);
    return result;
  }

  ModelStore& model_;
  const ModelClass model_class_;
  const Parameters& params_;
  const Logger& log_;
  const int max_iterations_;
  const Deadline& deadline_;
  const Bounds original_;
  const std::vector<Member> members_;
  SubsystemOracle oracle_;
  std::unique_ptr<SubsystemOracle> relaxation_;
  Bounds bounds_;             // the subsystem being tried
  std::vector<char> in_set_;  // per member: still in the set
};

}  // namespace

ModelStore feasibility_copy(const ModelStore& model) {
  ModelStore copy = model;
  copy.obj_const = 0;
  copy.quad.clear();
  for (PsdVariable& v : copy.psd_vars) v.obj = PsdEntries{};
  copy.discard_solution();
  copy.warm = WarmBasis{};
  return copy;
}

Result compute(ModelStore& model, ModelClass model_class, const Parameters& params,
               const Logger& log, const Deadline& deadline) {
  return Search(model, model_class, params, log, deadline).run();
}

}  // namespace qvx::iis
