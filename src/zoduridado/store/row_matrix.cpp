/*
 * Holds each row as a slice of the shared ind_/val_ arrays, described by beg_ (start), len_
 * (entries in use) and cap_ (slots owned); live_ counts the entries in use. Growing a row goes
 * through make_room, which may move the row to the end of the arrays. compact_if_sparse repacks
 * the arrays once the slots moved rows left behind outweigh the live entries. Every mutator keeps
 * the columns within a row ascending, and lookups rely on that through binary search.
 */
#include "store/row_matrix.hpp"

#include <algorithm>
#include <numeric>

namespace qvx {

void RowMatrix::reserve(int rows, int64_t entries) {
  beg_.reserve(size_t(rows));
  len_.reserve(size_t(rows));
  cap_.reserve(size_t(rows));
  ind_.reserve(size_t(entries));
  val_.reserve(size_t(entries));
}

void RowMatrix::adopt_rows(const std::vector<int64_t>& start, std::vector<int> ind,
                           std::vector<double> val) {
  // start holds one more entry than there are rows; the last entry ends the final row.
  const size_t rows = start.size() - 1;
  beg_.assign(start.begin(), start.end() - 1);
  len_.resize(rows);
  for (size_t i = 0; i < rows; ++i) len_[i] = static_cast<int>(start[i + 1] - start[i]);
  // Adopted rows get no spare room, so the first entry appended to one of them moves that row.
  cap_ = len_;
  ind_ = std::move(ind);
  val_ = std::move(val);
  live_ = static_cast<int64_t>(ind_.size());
  std::vector<std::pair<int, double>> row;
  for (size_t i = 0; i < rows; ++i) {
    int* first = ind_.data() + start[i];
    int* last = ind_.data() + start[i + 1];
    // A sorted row is left as it is. An unsorted one is copied into pairs so that each value moves
    // with its column.
    if (std::is_sorted(first, last)) continue;
    row.clear();
    for (int* p = first; p != last; ++p) row.emplace_back(*p, val_[size_t(p - ind_.data())]);
    std::sort(row.begin(), row.end(),
              [](const std::pair<int, double>& a, const std::pair<int, double>& b) { return a.first < b.first; });
    for (size_t k = 0; k < row.size(); ++k) {
      first[k] = row[k].first;
      val_[size_t(start[i]) + k] = row[k].second;
    }
  }
}

void RowMatrix::add_row(const int* ind, const double* val, int n) {
  const int64_t start = static_cast<int64_t>(ind_.size());
  ind_.insert(ind_.end(), ind, ind + n);
  val_.insert(val_.end(), val, val + n);
  // Only the new slice is checked. The permutation is sorted by the caller's unchanged ind, then
  // written back; for example, ind {5, 2, 7} gives order {1, 0, 2} and the row {2, 5, 7}.
  if (!std::is_sorted(ind_.begin() + start, ind_.end())) {
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return ind[a] < ind[b]; });
    for (int k = 0; k < n; ++k) {
      ind_[size_t(start + k)] = ind[order[size_t(k)]];
      val_[size_t(start + k)] = val[order[size_t(k)]];
    }
  }
  beg_.push_back(start);
  len_.push_back(n);
  cap_.push_back(n);
  live_ += n;
}

void RowMatrix::make_room(int row, int extra) {
  const int len = len_[size_t(row)];
  if (len + extra <= cap_[size_t(row)]) return;
  // Compaction trims capacities, so it runs before the room is made, never
  // between making it and the caller's use of it.
  compact_if_sparse();
  // Move the row to the end with doubled capacity; the old slot becomes
  // garbage that a later compaction reclaims.
  const int cap = std::max({4, 2 * len, len + extra});
  // Read only after compaction, since compaction rewrites beg_ and cap_.
  const int64_t start = static_cast<int64_t>(ind_.size());
  const int64_t old = beg_[size_t(row)];
  ind_.resize(size_t(start + cap));
  val_.resize(size_t(start + cap));
  std::copy_n(ind_.begin() + old, len, ind_.begin() + start);
  std::copy_n(val_.begin() + old, len, val_.begin() + start);
  beg_[size_t(row)] = start;
  cap_[size_t(row)] = cap;
}

void RowMatrix::compact_if_sparse() {
  // Each row keeps room for up to its own length again, so rows that go on
  // growing (column generation) are not moved anew after every compaction.
  // That leaves at most 2 * live_ slots, well below the trigger, so the
  // slots between two compactions pay for the copy.
  if (int64_t(ind_.size()) <= 3 * live_ + 1024) return;
  int64_t slots = 0;
  for (size_t r = 0; r < len_.size(); ++r) {
    // A row left with no entries gets capacity 0 here; make_room gives it at least 4 later.
    cap_[r] = std::min(cap_[r], 2 * len_[r]);
    slots += cap_[r];
  }
  // Spare slots in the new arrays start as zeros; only the first len_ slots of each row are
  // copied.
  std::vector<int> ind(size_t(slots), 0);
  std::vector<double> val(size_t(slots), 0.0);
  int64_t start = 0;
  for (size_t r = 0; r < len_.size(); ++r) {
    std::copy_n(ind_.begin() + beg_[r], len_[r], ind.begin() + start);
    std::copy_n(val_.begin() + beg_[r], len_[r], val.begin() + start);
    beg_[r] = start;
    start += cap_[r];
  }
  ind_.swap(ind);
  val_.swap(val);
}

void RowMatrix::append_to_row(int row, int col, double val) {
  make_room(row, 1);
  // Writes past the last entry. This keeps the row sorted only because the caller passes a column
  // above every one already in the row.
  const int64_t at = beg_[size_t(row)] + len_[size_t(row)];
  ind_[size_t(at)] = col;
  val_[size_t(at)] = val;
  ++len_[size_t(row)];
  ++live_;
}

bool RowMatrix::set_entry(int row, int col, double val) {
  int* first = ind_.data() + beg_[size_t(row)];
  int* last = first + len_[size_t(row)];
  int* at = std::lower_bound(first, last, col);
  // k is the position in the shared arrays; for a new column it is where the entry would be
  // inserted.
  const int64_t k = beg_[size_t(row)] + (at - first);
  if (at != last && *at == col) {
    if (val != 0.0) {
      val_[size_t(k)] = val;
      return true;
    }
    // Removing an entry shifts the tail of the row left by one. cap_ stays the same, so the freed
    // slot becomes room to grow.
    const int64_t end = beg_[size_t(row)] + len_[size_t(row)];
    std::copy(ind_.begin() + k + 1, ind_.begin() + end, ind_.begin() + k);
    std::copy(val_.begin() + k + 1, val_.begin() + end, val_.begin() + k);
    --len_[size_t(row)];
    --live_;
    return true;
  }
  // Setting an absent entry to zero changes nothing, so this is the only case that returns false.
  if (val == 0.0) return false;
  // Kept as an offset, because make_room may move the row and resize the arrays, which would leave
  // first and at pointing at the old storage.
  const int offset = static_cast<int>(at - first);
  make_room(row, 1);  // may move the row
  const int64_t start = beg_[size_t(row)];
  const int64_t end = start + len_[size_t(row)];
  // Shifts the tail one slot right into the room make_room just ensured, opening position offset.
  std::copy_backward(ind_.begin() + start + offset, ind_.begin() + end, ind_.begin() + end + 1);
  std::copy_backward(val_.begin() + start + offset, val_.begin() + end, val_.begin() + end + 1);
  ind_[size_t(start + offset)] = col;
  val_[size_t(start + offset)] = val;
  ++len_[size_t(row)];
  ++live_;
  return true;
}

double RowMatrix::entry(int row, int col) const {
  const int* first = ind_.data() + beg_[size_t(row)];
  const int* last = first + len_[size_t(row)];
  const int* at = std::lower_bound(first, last, col);
  if (at == last || *at != col) return 0.0;
  return val_[size_t(beg_[size_t(row)] + (at - first))];
}

// Rebuilds the arrays with each kept row packed tightly and cap equal to len, which drops both
// moved-row garbage and spare room.
void RowMatrix::delete_rows(const std::vector<char>& gone) {
  std::vector<int64_t> beg;
  std::vector<int> len, cap, ind;
  std::vector<double> val;
  ind.reserve(size_t(live_));
  val.reserve(size_t(live_));
  for (size_t r = 0; r < len_.size(); ++r) {
    if (gone[r]) continue;
    beg.push_back(static_cast<int64_t>(ind.size()));
    len.push_back(len_[r]);
    cap.push_back(len_[r]);
    ind.insert(ind.end(), ind_.begin() + beg_[r], ind_.begin() + beg_[r] + len_[r]);
    val.insert(val.end(), val_.begin() + beg_[r], val_.begin() + beg_[r] + len_[r]);
  }
  live_ = static_cast<int64_t>(ind.size());
  beg_.swap(beg);
  len_.swap(len);
  cap_.swap(cap);
  ind_.swap(ind);
  val_.swap(val);
}

void RowMatrix::remap_columns(const std::vector<int>& new_index) {
  live_ = 0;
  for (size_t r = 0; r < len_.size(); ++r) {
    const int64_t start = beg_[r];
    int kept = 0;
    for (int k = 0; k < len_[r]; ++k) {
      // Working in place is sound because kept never passes k. An increasing map keeps the
      // survivors sorted, and cap_ stays as it was.
      const int c = new_index[size_t(ind_[size_t(start + k)])];
      if (c < 0) continue;
      ind_[size_t(start + kept)] = c;
      val_[size_t(start + kept)] = val_[size_t(start + k)];
      ++kept;
    }
    len_[r] = kept;
    live_ += kept;
  }
}

}  // namespace qvx
