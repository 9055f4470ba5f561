/*
 * Turns a model of bounded columns, ranged rows and semidefinite blocks into the equality form
 * DSDP takes, and maps DSDP's points back onto the model. read_model copies the store. The
 * StandardForm constructor then runs three steps in order: convert shifts and flips columns onto
 * nonnegative variables and adds slacks so every row is an equation; eliminate_free_variables
 * substitutes free variables out of the rows, recording each step; finish drops empty rows and
 * unused variables and renumbers the rest into `rows`, `num_scalars` and `dim`. recover and
 * recover_direction undo the eliminations in reverse order, and feasibility_problem and
 * ray_problem reuse the final rows for the engine's auxiliary solves.
 */
#include "engines/dsdp/standard_form.hpp"

#include <algorithm>
#include <cmath>

#include "zoduridado.h"

namespace qvx::dsdp {

namespace {

// A sum that cancels to this fraction of its terms is rounding noise: row
// operations that should give zero leave nothing behind.
constexpr double kCancellation = 1e-13;

// Bounds at or beyond plus or minus QVX_INFINITY count as absent; every bound test in the
// conversion goes through these two.
bool finite_lower(double v) { return v > -QVX_INFINITY; }
bool finite_upper(double v) { return v < QVX_INFINITY; }

// y += a * x.
void add_scaled(SparseVector& y, double a, const SparseVector& x) {
  // Both index lists must be sorted ascending: the merge below relies on it and leaves `y` sorted.
  // A zero `a` or an empty `x` leaves `y` untouched.
  if (a == 0 || x.empty()) return;
  SparseVector out;
  out.index.reserve(y.index.size() + x.index.size());
  out.value.reserve(y.index.size() + x.index.size());
  auto push = [&out](int index, double value) {
    out.index.push_back(index);
    out.value.push_back(value);
  };
  size_t i = 0, j = 0;
  while (i < y.index.size() || j < x.index.size()) {
    // The index is only in `y`, so its entry is copied unchanged.
    if (j == x.index.size() || (i < y.index.size() && y.index[i] < x.index[j])) {
      push(y.index[i], y.value[i]);
      ++i;
    } else if (i == y.index.size() || x.index[j] < y.index[i]) {
      const double v = a * x.value[j];
      if (v != 0) push(x.index[j], v);
      ++j;
    } else {
      const double u = y.value[i], v = a * x.value[j], sum = u + v;
      // For an index in both, the sum is kept only if it exceeds kCancellation times the
      // magnitudes that made it. For example, u = 1 and v = -1 + 1e-16 leave 1e-16, which is below
      // 2e-13, so the entry is dropped rather than stored as noise.
      if (std::fabs(sum) > kCancellation * (std::fabs(u) + std::fabs(v))) push(y.index[i], sum);
      ++i;
      ++j;
    }
  }
  y = std::move(out);
}

void add_scaled(std::vector<BlockTerm>& y, double a, const std::vector<BlockTerm>& x) {
  for (const BlockTerm& term : x) {
    // `y` is kept sorted by block, so a missing block is inserted at its place with no entries. It
    // is erased again if the sum cancels to nothing.
    auto it = std::lower_bound(y.begin(), y.end(), term.block,
                               [](const BlockTerm& t, int block) { return t.block < block; });
    if (it == y.end() || it->block != term.block) it = y.insert(it, BlockTerm{term.block, {}});
    add_scaled(it->lower, a, term.lower);
    if (it->lower.empty()) y.erase(it);
  }
}

void add_scaled(ConicRow& y, double a, const ConicRow& x) {
  if (a == 0) return;
  add_scaled(y.scalars, a, x.scalars);
  add_scaled(y.blocks, a, x.blocks);
  y.rhs += a * x.rhs;
}

double coefficient(const SparseVector& v, int index) {
  // This is a binary search, so `v.index` must be sorted; an index that is absent reads as zero.
  auto it = std::lower_bound(v.index.begin(), v.index.end(), index);
  return it != v.index.end() && *it == index ? v.value[size_t(it - v.index.begin())] : 0.0;
}

void remove(SparseVector& v, int index) {
  auto it = std::lower_bound(v.index.begin(), v.index.end(), index);
  // Removing an index that is not there does nothing.
  if (it == v.index.end() || *it != index) return;
  v.value.erase(v.value.begin() + (it - v.index.begin()));
  v.index.erase(it);
}

// <S, X> for S and X both by their packed lower triangles.
double inner_product(const SparseVector& lower, const std::vector<double>& packed) {
  double sum = 0;
  for (size_t k = 0; k < lower.index.size(); ++k) {
    int r, c;
    unpack_position(lower.index[k], r, c);
    // Only the lower triangle is stored, so each off-diagonal entry stands for two equal products.
    // For example, S with 1 at (1,0) and X with 3 there give 2·1·3 = 6.
    sum += (r == c ? 1 : 2) * lower.value[k] * packed[size_t(lower.index[k])];
  }
  return sum;
}

// The lower triangle of the symmetric matrix that coefficient entries stand
// for. Row-major order over the lower triangle is packed order.
SparseVector symmetric_lower(const PsdEntries& entries, int dim) {
  const PsdEntries s = symmetric_reading(entries, dim);
  SparseVector lower;
  for (size_t k = 0; k < s.pos.size(); ++k) {
    // Positions are row-major over the full Dim×Dim matrix; only the lower half (c <= r) is kept,
    // in the order it comes.
    const int r = s.pos[k] / dim, c = s.pos[k] % dim;
    if (c > r) continue;
    lower.index.push_back(int(packed_position(r, c)));
    lower.value.push_back(s.val[k]);
  }
  return lower;
}

// The packed length of a Dim×Dim block is one past the packed position of its last diagonal entry.
double block_size(int dim) { return double(packed_position(dim - 1, dim - 1) + 1); }

}  // namespace

SemidefiniteModel read_model(const ModelStore& s) {
  SemidefiniteModel m;
  m.sense = s.sense;
  m.obj_const = s.obj_const;
  m.lb = s.lb;
  m.ub = s.ub;
  m.cost = s.obj;
  m.lhs = s.lhs;
  m.rhs = s.rhs;
  const int nrows = s.num_rows();
  m.row_linear.resize(size_t(nrows));
  for (int i = 0; i < nrows; ++i) {
    const RowView r = s.matrix().row(i);
    SparseVector& v = m.row_linear[size_t(i)];
    // Explicit zeros are dropped, so no row carries a term that contributes nothing.
    for (int k = 0; k < r.size; ++k)
      if (r.val[k] != 0) {
        v.index.push_back(r.ind[k]);
        v.value.push_back(r.val[k]);
      }
  }
  for (const PsdVariable& var : s.psd_vars) {
    m.dim.push_back(var.dim);
    // Every PSD variable gets an objective block, possibly empty, so obj_blocks and dim share
    // indices.
    m.obj_blocks.push_back(symmetric_lower(var.obj, var.dim));
  }
  m.row_blocks.resize(size_t(nrows));
  for (const auto& [row, terms] : s.psd_terms) {
    std::vector<BlockTerm>& blocks = m.row_blocks[size_t(row)];
    for (const PsdTerm& t : terms) {
      BlockTerm term{t.var, symmetric_lower(t.entries, m.dim[size_t(t.var)])};
      // Terms with an empty matrix are dropped. Each row's terms are then sorted by block, as the
      // block-wise add_scaled's binary search needs.
      if (!term.lower.empty()) blocks.push_back(std::move(term));
    }
    std::sort(blocks.begin(), blocks.end(),
              [](const BlockTerm& a, const BlockTerm& b) { return a.block < b.block; });
  }
  return m;
}

StandardForm::StandardForm(const SemidefiniteModel& model, double tolerance) {
  // The order matters: elimination works on the rows convert builds, and finish numbers only what
  // elimination leaves.
  convert(model);
  eliminate_free_variables();
  finish(model, tolerance);
}

int StandardForm::add_variable(bool free) {
  // Every internal variable gets the next id. `free` marks it for elimination; all other variables
  // are nonnegative.
  is_free_.push_back(free);
  return int(is_free_.size()) - 1;
}

int StandardForm::add_row(ConicRow row) {
  rows_by_id_.push_back(std::move(row));
  // Rows start active. Elimination and finish switch them off without removing them, so row ids
  // stay stable for recovery.
  row_active_.push_back(1);
  return int(rows_by_id_.size()) - 1;
}

void StandardForm::convert(const SemidefiniteModel& m) {
  const double sense = m.sense;
  // Costs are multiplied by `sense` throughout, so the form minimizes; recover multiplies the
  // multipliers and dual objective back.
  constant = sense * m.obj_const;
  const size_t ncols = m.lb.size();
  columns_.resize(ncols);
  // Variable ids grow with the column, so every row built below is sorted.
  for (size_t j = 0; j < ncols; ++j) {
    const double lo = m.lb[j], up = m.ub[j];
    ColumnMap& c = columns_[j];
    // A fixed column gets no variable: its value enters only through `shift`.
    if (finite_lower(lo) && finite_upper(up) && lo == up) {
      c.shift = lo;
    } else if (finite_lower(lo)) {
      // A lower bound gives x = lo + v with v >= 0. If there is an upper bound too, the row v + w
      // = up - lo is added with its own slack w; for example, bounds [2, 5] give v + w = 3.
      c.var = add_variable(false);
      c.shift = lo;
      if (finite_upper(up)) {
        ConicRow box;
        box.scalars.index = {c.var, add_variable(false)};
        box.scalars.value = {1, 1};
        box.rhs = up - lo;
        add_row(std::move(box));
      }
    } else if (finite_upper(up)) {
      // An upper bound alone gives x = up - v, so `sign` flips the column's coefficients.
      c.var = add_variable(false);
      c.shift = up;
      c.sign = -1;
    } else {
      c.var = add_variable(true);
    }
    const double cost = sense * m.cost[j];
    // The shifted part of each column is a constant in the objective.
    constant += cost * c.shift;
    if (c.var >= 0 && cost != 0) {
      objective.scalars.index.push_back(c.var);
      objective.scalars.value.push_back(cost * c.sign);
    }
  }
  for (size_t k = 0; k < m.obj_blocks.size(); ++k)
    if (!m.obj_blocks[k].empty()) {
      BlockTerm term{int(k), m.obj_blocks[k]};
      for (double& v : term.lower.value) v *= sense;
      objective.blocks.push_back(std::move(term));
    }

  const size_t nrows = m.lhs.size();
  model_row_id_.assign(nrows, -1);
  for (size_t i = 0; i < nrows; ++i) {
    const double lo = m.lhs[i], up = m.rhs[i];
    if (!finite_lower(lo) && !finite_upper(up)) continue;  // holds always; its multiplier is 0
    ConicRow row;
    double shift = 0;
    const SparseVector& a = m.row_linear[i];
    for (size_t k = 0; k < a.index.size(); ++k) {
      const ColumnMap& c = columns_[size_t(a.index[k])];
      // The fixed part of each column moves to the side. For example, a·x with x = 2 + v adds 2a
      // to `shift` and a to v's coefficient.
      shift += a.value[k] * c.shift;
      if (c.var >= 0) {
        row.scalars.index.push_back(c.var);
        row.scalars.value.push_back(a.value[k] * c.sign);
      }
    }
    row.blocks = m.row_blocks[i];
    auto add_slack = [&row](int var, double sign) {
      row.scalars.index.push_back(var);
      row.scalars.value.push_back(sign);
    };
    int range_slack = -1;
    // Every row becomes an equation. A lower side gets a surplus slack (-1) and an upper side a
    // slack (+1). A range gets a surplus slack and a second row bounding that slack by the width.
    if (finite_lower(lo) && finite_upper(up) && lo == up) {
      row.rhs = lo - shift;
    } else if (!finite_upper(up)) {
      add_slack(add_variable(false), -1);
      row.rhs = lo - shift;
    } else if (!finite_lower(lo)) {
      add_slack(add_variable(false), 1);
      row.rhs = up - shift;
    } else {
      range_slack = add_variable(false);
      add_slack(range_slack, -1);
      row.rhs = lo - shift;
    }
    model_row_id_[i] = add_row(std::move(row));
    // For example, sides [1, 4] give row - s = 1 and s + t = 3, so the row's value stays between 1
    // and 4. model_row_id_ points at the first row, whose multiplier is the model row's.
    if (range_slack >= 0) {
      ConicRow width;
      width.scalars.index = {range_slack, add_variable(false)};
      width.scalars.value = {1, 1};
      width.rhs = up - lo;
      add_row(std::move(width));
    }
  }
}

void StandardForm::eliminate_free_variables() {
  const int nvars = int(is_free_.size());
  // A row may be listed twice, or may no longer hold the variable, or may be inactive. Duplicates
  // are removed below, and stale entries read as a zero coefficient.
  std::vector<std::vector<int>> holders(static_cast<size_t>(nvars));  // row ids, possibly stale
  for (size_t id = 0; id < rows_by_id_.size(); ++id)
    for (int var : rows_by_id_[id].scalars.index)
      if (is_free_[size_t(var)]) holders[size_t(var)].push_back(int(id));

  for (int f = 0; f < nvars; ++f) {
    if (!is_free_[size_t(f)]) continue;
    std::vector<int>& rows = holders[size_t(f)];
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // The largest coefficient keeps the multipliers at most 1; among equal
    // ones the shortest row makes the least fill.
    int pivot = -1;
    double best = 0;
    size_t best_length = 0;
    for (int id : rows) {
      if (!row_active_[size_t(id)]) continue;
      const ConicRow& r = rows_by_id_[size_t(id)];
      const double a = std::fabs(coefficient(r.scalars, f));
      const size_t length = r.scalars.index.size() + r.blocks.size();
      // Requiring a > 0 means a stale row, whose coefficient is now zero, is never chosen. So a
      // chosen pivot always has a nonzero coefficient.
      if (a > best || (a == best && a > 0 && length < best_length)) {
        pivot = id;
        best = a;
        best_length = length;
      }
    }
    if (pivot < 0) continue;  // no row holds it: settled by its cost in finish()

    Elimination e;
    e.var = f;
    e.pivot = pivot;
    // The pivot row is copied as it stands now, including free variables not yet eliminated;
    // recovery solves it for `f` after those are known.
    e.row = rows_by_id_[size_t(pivot)];
    e.cost = coefficient(objective.scalars, f);
    const double a_pf = coefficient(e.row.scalars, f);
    for (int id : rows) {
      if (id == pivot || !row_active_[size_t(id)]) continue;
      ConicRow& r = rows_by_id_[size_t(id)];
      const double a_if = coefficient(r.scalars, f);
      if (a_if == 0) continue;
      // The coefficient is recorded before the row changes, because recover_multipliers needs the
      // column of `f` as it was.
      e.column.push_back({id, a_if});
      add_scaled(r, -a_if / a_pf, e.row);
      // `f` is removed outright, since the cancellation rule may have left a tiny residue of it.
      remove(r.scalars, f);
      // Fill-in: the free variables of the pivot row now appear in this row, so their holder lists
      // grow.
      for (int var : e.row.scalars.index)
        if (is_free_[size_t(var)] && var != f) holders[size_t(var)].push_back(id);
    }
    // Substituting x_f = (rhs - rest)/a_pf into the objective leaves c_f·rhs/a_pf in objective.rhs
    // with its sign reversed; that amount moves into `constant`.
    if (e.cost != 0) {
      add_scaled(objective, -e.cost / a_pf, e.row);
      remove(objective.scalars, f);
      constant -= objective.rhs;
      objective.rhs = 0;
    }
    // The pivot row leaves the problem; from now on it only defines `f`.
    row_active_[size_t(pivot)] = 0;
    eliminations_.push_back(std::move(e));
  }
}

void StandardForm::finish(const SemidefiniteModel& model, double tolerance) {
  double rhs_scale = 0;
  // The largest side over all rows, inactive ones included, scales the test of empty rows. For
  // example, tolerance 1e-6 and largest side 100 accept |rhs| up to 1.01e-4.
  for (const ConicRow& r : rows_by_id_) rhs_scale = std::max(rhs_scale, std::fabs(r.rhs));
  const size_t nvars = is_free_.size();
  std::vector<char> held(nvars, 0), block_held(model.dim.size(), 0);
  for (size_t id = 0; id < rows_by_id_.size(); ++id) {
    if (!row_active_[id]) continue;
    const ConicRow& r = rows_by_id_[id];
    if (r.empty()) {
      // Left empty by the elimination, or empty from the start: 0 = rhs.
      if (std::fabs(r.rhs) > tolerance * (1 + rhs_scale)) infeasible = true;
      row_active_[id] = 0;
      continue;
    }
    // Only variables and blocks in active rows get numbers.
    for (int var : r.scalars.index) held[size_t(var)] = 1;
    for (const BlockTerm& t : r.blocks) block_held[size_t(t.block)] = 1;
  }

  // A variable no row limits sits at zero unless its cost improves the
  // objective without end. (A free one that no row held is among them.)
  scalar_of_.assign(nvars, -1);
  for (size_t var = 0; var < nvars; ++var) {
    if (held[var]) {
      scalar_of_[var] = num_scalars++;
      continue;
    }
    const double cost = coefficient(objective.scalars, int(var));
    // A free variable with any cost, or a nonnegative one with a negative cost, improves without
    // end; otherwise zero is optimal. Either way the variable is not numbered and recovers as
    // zero.
    if (is_free_[var] ? std::fabs(cost) > tolerance : cost < -tolerance) unbounded_ray = true;
  }
  // A block no row holds still goes to the solver when it has a cost: the
  // solver's dual then settles whether that cost is positive semidefinite.
  std::vector<int> block_index(model.dim.size(), -1);
  for (const BlockTerm& t : objective.blocks) block_held[size_t(t.block)] = 1;
  for (size_t k = 0; k < model.dim.size(); ++k)
    if (block_held[k]) {
      // block_of maps the solver's block numbers back to the model's; block_index does the
      // reverse, with -1 for blocks left out.
      block_index[k] = int(dim.size());
      dim.push_back(model.dim[k]);
      block_of.push_back(int(k));
    }

  auto renumber = [&](const ConicRow& r) {
    ConicRow out;
    out.rhs = r.rhs;
    for (size_t k = 0; k < r.scalars.index.size(); ++k) {
      const int s = scalar_of_[size_t(r.scalars.index[k])];
      // Unnumbered variables sit at zero and appear in no active row, so only the objective loses
      // terms here.
      if (s < 0) continue;
      out.scalars.index.push_back(s);
      out.scalars.value.push_back(r.scalars.value[k]);
    }
    for (const BlockTerm& t : r.blocks)
      out.blocks.push_back({block_index[size_t(t.block)], t.lower});
    return out;
  };
  for (size_t id = 0; id < rows_by_id_.size(); ++id)
    if (row_active_[id]) {
      rows.push_back(renumber(rows_by_id_[id]));
      // row_id_ links each solver row to its row id, so multipliers can be placed back.
      row_id_.push_back(int(id));
    }
  objective = renumber(objective);

  auto finite = [](const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
  };
  auto finite_row = [&finite](const ConicRow& r) {
    if (!std::isfinite(r.rhs) || !finite(r.scalars.value)) return false;
    for (const BlockTerm& t : r.blocks)
      if (!finite(t.lower.value)) return false;
    return true;
  };
  // Elimination can push values past the double range; the engine refuses such a form rather than
  // pass DSDP an infinity or NaN.
  overflow = !std::isfinite(constant) || !finite_row(objective) ||
             !std::all_of(rows.begin(), rows.end(), finite_row);
}

void StandardForm::recover_values(const SemidefiniteModel& model, const ConicPoint& point,
                                  bool homogeneous, std::vector<double>& value,
                                  std::vector<std::vector<double>>& packed) const {
  const size_t nvars = is_free_.size();
  // Variables that finish left out stay zero.
  value.assign(nvars, 0.0);
  for (size_t var = 0; var < nvars; ++var)
    if (scalar_of_[var] >= 0) value[var] = point.scalars[size_t(scalar_of_[var])];
  packed.assign(model.dim.size(), {});
  for (size_t k = 0; k < model.dim.size(); ++k)
    packed[k].assign(size_t(block_size(model.dim[k])), 0.0);
  // Blocks left out of the solve recover as zero matrices.
  for (size_t b = 0; b < block_of.size(); ++b) packed[size_t(block_of[b])] = point.blocks[b];
  // The latest elimination first: its pivot row then holds only known values.
  for (auto e = eliminations_.rbegin(); e != eliminations_.rend(); ++e) {
    const double a_pf = coefficient(e->row.scalars, e->var);
    // For a direction (`homogeneous`) the side is zero, since a ray satisfies the rows with zero
    // sides.
    double rest = homogeneous ? 0.0 : e->row.rhs;
    for (size_t k = 0; k < e->row.scalars.index.size(); ++k)
      if (e->row.scalars.index[k] != e->var)
        rest -= e->row.scalars.value[k] * value[size_t(e->row.scalars.index[k])];
    for (const BlockTerm& t : e->row.blocks)
      rest -= inner_product(t.lower, packed[size_t(t.block)]);
    // a_pf was chosen nonzero, so this division is defined.
    value[size_t(e->var)] = rest / a_pf;
  }
}

std::vector<double> StandardForm::recover_multipliers(const ConicPoint& point,
                                                      bool homogeneous) const {
  std::vector<double> y(rows_by_id_.size(), 0.0);
  // Rows not in the solve, meaning eliminated pivots and emptied rows, start at zero.
  for (size_t r = 0; r < row_id_.size(); ++r) y[size_t(row_id_[r])] = point.y[r];
  // The latest elimination first: the multipliers of the rows it touched are
  // known. The eliminated column's reduced cost is zero: c_f = sum over rows
  // of y_i a_if.
  for (auto e = eliminations_.rbegin(); e != eliminations_.rend(); ++e) {
    double cost = homogeneous ? 0.0 : e->cost;
    for (const auto& [id, a] : e->column) cost -= y[size_t(id)] * a;
    // With `homogeneous` the cost is taken as zero, which gives multipliers for a Farkas
    // certificate rather than for the optimum.
    y[size_t(e->pivot)] = cost / coefficient(e->row.scalars, e->var);
  }
  return y;
}

namespace {

// The Dim*Dim entries of each block from its packed lower triangle.
std::vector<std::vector<double>> full_matrices(const SemidefiniteModel& model,
                                               const std::vector<std::vector<double>>& packed) {
  std::vector<std::vector<double>> full(model.dim.size());
  for (size_t k = 0; k < model.dim.size(); ++k) {
    const int n = model.dim[k];
    full[k].assign(size_t(n) * size_t(n), 0.0);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c <= r; ++c)
        full[k][size_t(r) * n + c] = full[k][size_t(c) * n + r] =
            packed[k][size_t(packed_position(r, c))];
  }
  return full;
}

}  // namespace

void StandardForm::recover(const SemidefiniteModel& model, const ConicPoint& point,
                           Solution& out) const {
  std::vector<double> value;
  std::vector<std::vector<double>> packed;
  recover_values(model, point, false, value, packed);
  const std::vector<double> y = recover_multipliers(point, false);

  const double sense = model.sense;
  const size_t ncols = columns_.size(), nrows = model.lhs.size();
  out.x.resize(ncols);
  for (size_t j = 0; j < ncols; ++j) {
    const ColumnMap& c = columns_[j];
    const double x = c.var >= 0 ? c.shift + c.sign * value[size_t(c.var)] : c.shift;
    // The solver meets bounds within its tolerance; the values meet them exactly.
    out.x[j] = std::min(std::max(x, model.lb[j]), model.ub[j]);
  }
  out.psd_x = full_matrices(model, packed);

  out.dual.assign(nrows, 0.0);
  out.activity.assign(nrows, 0.0);
  out.reduced_cost = model.cost;
  for (size_t i = 0; i < nrows; ++i) {
    // Rows with neither side finite keep a zero multiplier; the others are mapped back to the
    // model's sense.
    if (model_row_id_[i] >= 0) out.dual[i] = sense * y[size_t(model_row_id_[i])];
    const SparseVector& a = model.row_linear[i];
    double activity = 0;
    for (size_t k = 0; k < a.index.size(); ++k) {
      activity += a.value[k] * out.x[size_t(a.index[k])];
      // Reduced costs cover the linear columns only, from the linear row entries.
      out.reduced_cost[size_t(a.index[k])] -= out.dual[i] * a.value[k];
    }
    for (const BlockTerm& t : model.row_blocks[i])
      activity += inner_product(t.lower, packed[size_t(t.block)]);
    out.activity[i] = activity;
  }
  // The objective value is recomputed from the model and the clamped values, not taken from the
  // solver.
  double objval = model.obj_const;
  for (size_t j = 0; j < ncols; ++j) objval += model.cost[j] * out.x[j];
  for (size_t k = 0; k < model.dim.size(); ++k)
    objval += inner_product(model.obj_blocks[k], packed[k]);
  out.objval = objval;
  // The dual objective is the form's constant plus each solver row's side times its multiplier,
  // mapped back by `sense`.
  double dual = constant;
  for (size_t r = 0; r < rows.size(); ++r) dual += rows[r].rhs * point.y[r];
  out.dualobj = sense * dual;
}

void StandardForm::recover_direction(const SemidefiniteModel& model, const ConicPoint& point,
                                     ModelDirection& out) const {
  std::vector<double> value;
  std::vector<std::vector<double>> packed;
  // A direction has no shifts: fixed columns stay zero and bounds add no constant.
  recover_values(model, point, true, value, packed);
  const std::vector<double> y = recover_multipliers(point, true);
  out.x.assign(columns_.size(), 0.0);
  for (size_t j = 0; j < columns_.size(); ++j)
    if (columns_[j].var >= 0) out.x[j] = columns_[j].sign * value[size_t(columns_[j].var)];
  out.psd_x = full_matrices(model, packed);
  out.y.assign(model.lhs.size(), 0.0);
  for (size_t i = 0; i < model.lhs.size(); ++i)
    if (model_row_id_[i] >= 0) out.y[i] = y[size_t(model_row_id_[i])];
}

namespace {

// sum of the scalars + sum of the blocks' traces, times `weight`.
ConicRow size_objective(const ConicProblem& p, double weight) {
  ConicRow objective;
  for (int s = 0; s < p.num_scalars; ++s) {
    objective.scalars.index.push_back(s);
    objective.scalars.value.push_back(weight);
  }
  for (int b = 0; b < int(p.dim.size()); ++b) {
    BlockTerm trace{b, {}};
    for (int i = 0; i < p.dim[size_t(b)]; ++i) {
      // Only diagonal entries are set, so this block term is `weight` times the trace.
      trace.lower.index.push_back(int(packed_position(i, i)));
      trace.lower.value.push_back(weight);
    }
    objective.blocks.push_back(std::move(trace));
  }
  return objective;
}

}  // namespace

ConicProblem StandardForm::feasibility_problem() const {
  ConicProblem p;
  p.num_scalars = num_scalars;
  p.dim = dim;
  // The size objective is nonnegative on the cone, so this problem cannot be unbounded; any point
  // it finds is then checked against the model's rows.
  p.objective = size_objective(*this, 1);
  p.rows = rows;
  return p;
}

ConicProblem StandardForm::ray_problem() const {
  ConicProblem p;
  p.num_scalars = num_scalars;
  p.dim = dim;
  // A constant objective gives no gain row, and the caller reads the empty rows as no ray.
  if (objective.empty()) return p;
  p.objective = size_objective(*this, 1);
  p.rows = rows;
  for (ConicRow& r : p.rows) r.rhs = 0;
  ConicRow gain = objective;
  // Homogeneous rows plus objective·d = -1 describe a direction that keeps the rows and lowers the
  // objective by one; the size objective picks the smallest such direction.
  gain.rhs = -1;
  p.rows.push_back(std::move(gain));
  return p;
}

}  // namespace qvx::dsdp
