/*
 * Holds a model as parallel per-column and per-row vectors beside a row-wise matrix, and builds a
 * column-wise copy only when one is asked for. Any change to the matrix or to the number of rows
 * or columns clears columns_valid_, so the next columns() rebuilds the copy. Deletions take one
 * mark per item and renumber the survivors densely. Every stored column or row index is then
 * rewritten through that map. NameColumn keeps only a count until a nonempty name arrives.
 * NameIndex builds its map on the first lookup, appends keep the map current, and deletions
 * invalidate it.
 */
#include "store/model_store.hpp"

#include <algorithm>
#include <unordered_map>

#include "zoduridado.h"

namespace qvx {

const std::string& NameColumn::empty() {
  static const std::string none;
  return none;
}

void NameColumn::push_back(const std::string& name) {
  // Until a nonempty name arrives, only count_ grows. The first nonempty name materialises the
  // list, and from then on every name is stored, including empty ones.
  if (!name.empty() && !named_) materialise();
  if (named_) names_.push_back(name);
  ++count_;
}

void NameColumn::push_back(std::string&& name) {
  if (!name.empty() && !named_) materialise();
  if (named_) names_.push_back(std::move(name));
  ++count_;
}

void NameColumn::set(size_t i, const std::string& name) {
  // An empty name on an unnamed column changes nothing, because all() already gives empty names
  // there.
  if (name.empty() && !named_) return;
  if (!named_) materialise();
  names_[i] = name;
}

std::vector<std::string> NameColumn::all() const {
  // An unnamed column gives count_ empty strings, so callers get one entry per item either way.
  return named_ ? names_ : std::vector<std::string>(count_);
}

int NameIndex::find(const NameColumn& names, const std::string& name) {
  // An empty name never matches, although unnamed items carry empty names.
  if (name.empty()) return -1;
  if (!built_) {
    map_.clear();
    map_.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i)
      if (!names[i].empty()) map_.emplace(names[i], static_cast<int>(i));
    built_ = true;
  }
  auto it = map_.find(name);
  return it == map_.end() ? -1 : it->second;
}

void NameIndex::appended(const std::string& name, int index) {
  // emplace keeps an existing (lower) index for a repeated name.
  if (built_ && !name.empty()) map_.emplace(name, index);
}

// Merges terms on the same unordered pair. (2,5) and (5,2) share one key, with 2 in the high 32
// bits and 5 in the low 32 bits. Values 1.5 and 0.5 on those terms give the single pair {2,5,2.0}.
// The pairs come out sorted by lo, then by hi.
std::vector<QuadPair> quadratic_by_pair(const std::vector<QuadTerm>& terms) {
  std::unordered_map<uint64_t, size_t> slot;
  slot.reserve(terms.size());
  std::vector<QuadPair> pairs;
  for (const QuadTerm& t : terms) {
    const int lo = std::min(t.row, t.col), hi = std::max(t.row, t.col);
    const uint64_t key = (uint64_t(uint32_t(lo)) << 32) | uint32_t(hi);
    auto [it, inserted] = slot.emplace(key, pairs.size());
    if (inserted)
      pairs.push_back({lo, hi, t.val});
    else
      pairs[it->second].sum += t.val;
  }
  std::sort(pairs.begin(), pairs.end(), [](const QuadPair& a, const QuadPair& b) {
    return a.lo != b.lo ? a.lo < b.lo : a.hi < b.hi;
  });
  return pairs;
}

void ModelStore::add_column(double lo, double up, double cost, char type, const std::string& cname,
                            int nnz, const int* rows, const double* vals) {
  const int j = num_cols();
  lb.push_back(lo);
  ub.push_back(up);
  obj.push_back(cost);
  // A new column has no start value. While a warm basis is valid, the column gets status 0, and
  // add_row gives a new row status 1.
  start.push_back(QVX_UNDEFINED);
  vtype.push_back(type);
  col_name.push_back(cname);
  col_index_.appended(cname, j);
  // j exceeds every column already in a row, so appending keeps rows sorted.
  for (int k = 0; k < nnz; ++k) matrix_.append_to_row(rows[k], j, vals[k]);
  if (warm.valid) warm.col.push_back(0);
  columns_valid_ = false;
}

void ModelStore::add_row(int nnz, const int* cols, const double* vals, double lo, double up,
                         const std::string& rname) {
  const int i = num_rows();
  matrix_.add_row(cols, vals, nnz);
  lhs.push_back(lo);
  rhs.push_back(up);
  row_name.push_back(rname);
  row_index_.appended(rname, i);
  if (warm.valid) warm.row.push_back(1);
  columns_valid_ = false;
}

void ModelStore::reserve_columns(size_t n) {
  for (std::vector<double>* v : {&lb, &ub, &obj, &start}) v->reserve(n);
  vtype.reserve(n);
  col_name.reserve(n);
}

// Replaces the matrix and the row bounds wholesale, but appends the names indexed from 0. The
// names line up with the adopted rows only when the store held no row names before.
void ModelStore::adopt_rows(const std::vector<int64_t>& start, std::vector<int> ind,
                            std::vector<double> val, std::vector<double> lower,
                            std::vector<double> upper, std::vector<std::string> names) {
  matrix_.adopt_rows(start, std::move(ind), std::move(val));
  lhs = std::move(lower);
  rhs = std::move(upper);
  for (size_t i = 0; i < names.size(); ++i) {
    row_index_.appended(names[i], int(i));
    row_name.push_back(std::move(names[i]));
  }
  // Any earlier row statuses are discarded, and every row gets status 1.
  if (warm.valid) warm.row.assign(lhs.size(), 1);
  columns_valid_ = false;
}

void ModelStore::set_coefficient(int row, int col, double val) {
  // The cached column copy is dropped only when set_entry returns true.
  if (matrix_.set_entry(row, col, val)) columns_valid_ = false;
}

// Builds the copy by counting sort. First each column's entries are counted into beg[j+1], then
// prefix sums turn the counts into start positions, and finally each entry is placed at its
// column's next free slot. For example, rows {0:[1,2], 1:[1]} over 3 columns give counts [0,0,2,1]
// and sums [0,0,2,3], so column 1 holds rows 0 and 1.
const ColumnView& ModelStore::columns() const {
  if (columns_valid_) return columns_;
  const int n = num_cols(), m = num_rows();
  ColumnView view;
  view.beg.assign(size_t(n) + 1, 0);
  for (int i = 0; i < m; ++i) {
    RowView r = matrix_.row(i);
    for (int k = 0; k < r.size; ++k) ++view.beg[size_t(r.ind[k]) + 1];
  }
  for (int j = 0; j < n; ++j) view.beg[size_t(j) + 1] += view.beg[size_t(j)];
  view.ind.resize(size_t(view.beg[size_t(n)]));
  view.val.resize(size_t(view.beg[size_t(n)]));
  // next[j] starts at column j's first slot and moves forward as each entry of column j is placed.
  std::vector<int64_t> next(view.beg.begin(), view.beg.end() - 1);
  // Scanning rows in order leaves the rows ascending within each column.
  for (int i = 0; i < m; ++i) {
    RowView r = matrix_.row(i);
    for (int k = 0; k < r.size; ++k) {
      int64_t at = next[size_t(r.ind[k])]++;
      view.ind[size_t(at)] = i;
      view.val[size_t(at)] = r.val[k];
    }
  }
  columns_ = std::move(view);
  columns_valid_ = true;
  return columns_;
}

namespace {

// Compacts in place and keeps order, moving each survivor down over the deleted items. gone needs
// an entry for every item.
template <class T>
void erase_marked(std::vector<T>& items, const std::vector<char>& gone) {
  size_t kept = 0;
  for (size_t i = 0; i < items.size(); ++i)
    if (!gone[i]) {
      if (kept != i) items[kept] = std::move(items[i]);
      ++kept;
    }
  items.resize(kept);
}

// Old index -> new index, -1 for the deleted ones.
std::vector<int> renumbering(const std::vector<char>& gone) {
  std::vector<int> map(gone.size());
  int next = 0;
  // For gone = {0,1,0,1,0}, the map is {0,-1,1,-1,2}.
  for (size_t i = 0; i < gone.size(); ++i) map[i] = gone[i] ? -1 : next++;
  return map;
}

}  // namespace

void NameColumn::erase_marked(const std::vector<char>& gone) {
  if (named_) qvx::erase_marked(names_, gone);
  size_t kept = 0;
  // count_ is recounted from the marks so that an unnamed column stays in step with the items it
  // counts.
  for (size_t k = 0; k < count_; ++k) kept += gone[k] ? 0 : 1;
  count_ = kept;
}


void ModelStore::delete_columns(const std::vector<char>& gone) {
  const std::vector<int> map = renumbering(gone);
  matrix_.remap_columns(map);
  erase_marked(lb, gone);
  erase_marked(ub, gone);
  erase_marked(obj, gone);
  erase_marked(start, gone);
  erase_marked(vtype, gone);
  col_name.erase_marked(gone);
  if (warm.valid) erase_marked(warm.col, gone);
  // Terms are removed before renumbering, because a deleted column would map to -1.
  quad.erase(std::remove_if(quad.begin(), quad.end(),
                            [&](const QuadTerm& t) { return gone[size_t(t.row)] || gone[size_t(t.col)]; }),
             quad.end());
  for (QuadTerm& t : quad) {
    t.row = map[size_t(t.row)];
    t.col = map[size_t(t.col)];
  }
  // SOS members on deleted columns are dropped together with their weights, and the survivors keep
  // their order under their new indices.
  for (SosSet& s : sos) {
    size_t kept = 0;
    for (size_t k = 0; k < s.members.size(); ++k) {
      int c = map[size_t(s.members[k])];
      if (c < 0) continue;
      s.members[kept] = c;
      s.weights[kept] = s.weights[k];
      ++kept;
    }
    s.members.resize(kept);
    s.weights.resize(kept);
  }
  for (Indicator& g : indicators) {
    g.binvar = map[size_t(g.binvar)];
    size_t kept = 0;
    for (size_t k = 0; k < g.ind.size(); ++k) {
      int c = map[size_t(g.ind[k])];
      if (c < 0) continue;
      g.ind[kept] = c;
      g.val[kept] = g.val[k];
      ++kept;
    }
    g.ind.resize(kept);
    g.val.resize(kept);
  }
  // Names have shifted, so the name index is invalidated rather than patched, and the next find()
  // rebuilds it.
  col_index_.invalidate();
  columns_valid_ = false;
}

void ModelStore::delete_rows(const std::vector<char>& gone) {
  const std::vector<int> map = renumbering(gone);
  matrix_.delete_rows(gone);
  erase_marked(lhs, gone);
  erase_marked(rhs, gone);
  row_name.erase_marked(gone);
  if (warm.valid) erase_marked(warm.row, gone);
  // PSD terms on deleted rows are dropped and the others are rekeyed to their new row. A fresh map
  // is built because map keys cannot be changed in place.
  std::map<int, std::vector<PsdTerm>> terms;
  for (auto& [row, list] : psd_terms)
    if (map[size_t(row)] >= 0) terms.emplace(map[size_t(row)], std::move(list));
  psd_terms.swap(terms);
  row_index_.invalidate();
  columns_valid_ = false;
}

void ModelStore::delete_sos(const std::vector<char>& gone) { erase_marked(sos, gone); }

void ModelStore::delete_indicators(const std::vector<char>& gone) {
  erase_marked(indicators, gone);
}

void ModelStore::clear_starts_and_basis() {
  std::fill(start.begin(), start.end(), QVX_UNDEFINED);
  warm = WarmBasis{};
}

bool ModelStore::has_integers() const {
  // 'N' counts here as an integer type and also as a semi type in has_semi_columns, just as
  // solve_bounds rounds it with 'B' and 'I'.
  return std::any_of(vtype.begin(), vtype.end(),
                     [](char t) { return t == 'B' || t == 'I' || t == 'N'; });
}

bool ModelStore::has_semi_columns() const {
  return std::any_of(vtype.begin(), vtype.end(), [](char t) { return t == 'S' || t == 'N'; });
}

}  // namespace qvx
