// The linear constraint matrix, held row by row.
//
// Cost model: rows live in one pair of arrays with a start, a length and a
// capacity each. Adding a row appends (amortised O(length)); adding an entry
// to an existing row (a new column's coefficients) appends in place or moves
// the row to the end with doubled capacity, so adding n columns one at a time
// stays linear. The slots that moved rows leave behind are reclaimed once the
// arrays exceed three times the live entries; each row keeps its room to grow
// (up to its own length) through that compaction. Within a row the entries
// are sorted by column, which keeps coefficient lookup logarithmic and the
// row read-back sorted without work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvx {

struct RowView {
  const int* ind;
  const double* val;
  int size;
};

class RowMatrix {
 public:
  int num_rows() const { return static_cast<int>(len_.size()); }
  int64_t num_entries() const { return live_; }

  // Appends a row from entries whose columns are distinct (any order).
  void add_row(const int* ind, const double* val, int n);
  // Adds (row, col, val) where col is greater than every column in the row.
  void append_to_row(int row, int col, double val);
  // Sets an entry; 0 removes it. Returns true when the row changed.
  bool set_entry(int row, int col, double val);
  // 0.0 when the entry does not exist.
  double entry(int row, int col) const;
  RowView row(int r) const {
    return {ind_.data() + beg_[size_t(r)], val_.data() + beg_[size_t(r)], len_[size_t(r)]};
  }

  // Drops the rows marked in `gone` (one flag per row), keeping order.
  void delete_rows(const std::vector<char>& gone);
  // Renumbers columns by `new_index` (-1 drops the entry); the map must be
  // increasing on the columns it keeps, so rows stay sorted.
  void remap_columns(const std::vector<int>& new_index);
  void reserve(int rows, int64_t entries);
  // Takes rows given as one array pair, row i in [start[i], start[i + 1]),
  // columns distinct within a row (any order); the matrix must have no rows.
  // The arrays are kept as they are, not copied, so that a file reader's
  // matrix never exists twice.
  void adopt_rows(const std::vector<int64_t>& start, std::vector<int> ind, std::vector<double> val);

 private:
  void make_room(int row, int extra);
  void compact_if_sparse();

  std::vector<int64_t> beg_;
  std::vector<int> len_, cap_;
  std::vector<int> ind_;
  std::vector<double> val_;
  int64_t live_ = 0;
};

}  // namespace qvx
