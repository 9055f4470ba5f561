// One model's data: every object kind the library knows, in index order.
//
// The store trusts its caller: the C boundary (api/) validates handles,
// indices and values before it calls in here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/psd_entries.hpp"
#include "store/row_matrix.hpp"
#include "store/solution.hpp"

namespace qvx {

// The largest PSD dimension: dim * dim positions must fit in an int.
constexpr int kMaxPsdDim = 46340;

struct PsdVariable {
  int dim = 0;
  std::string name;
  PsdEntries obj;
};

struct PsdTerm {
  int var = 0;
  PsdEntries entries;
};

struct SosSet {
  int type = 1;
  std::vector<int> members;
  std::vector<double> weights;
};

struct Indicator {
  std::string name;
  int binvar = 0, binval = 1;
  std::vector<int> ind;  // ascending
  std::vector<double> val;
  char sense = '<';
  double rhs = 0;
};

struct QuadTerm {
  int row, col;
  double val;
};

// Quadratic terms summed by unordered pair of columns (lo <= hi), sorted by
// (lo, hi); each sum adds the pair's terms in stored order.
struct QuadPair {
  int lo, hi;
  double sum;
};
std::vector<QuadPair> quadratic_by_pair(const std::vector<QuadTerm>& terms);

// Columns of the matrix, built from the rows when first asked for.
struct ColumnView {
  std::vector<int64_t> beg;  // num_cols + 1 entries
  std::vector<int> ind;      // rows, ascending within a column
  std::vector<double> val;
};

// The names of one kind of object (columns or rows). Models built by
// programs often name none of their objects, and a string costs 32 bytes even
// when empty: no string is kept until the first object is named.
class NameColumn {
 public:
  size_t size() const { return count_; }
  const std::string& operator[](size_t i) const { return named_ ? names_[i] : empty(); }
  void push_back(const std::string& name);
  void push_back(std::string&& name);
  void reserve(size_t n) { names_.reserve(n); }
  void set(size_t i, const std::string& name);
  // Drops the names of the objects marked in `gone` (one flag per object).
  void erase_marked(const std::vector<char>& gone);
  // Every name, "" for the unnamed.
  std::vector<std::string> all() const;

 private:
  static const std::string& empty();
  void materialise() {
    names_.resize(count_);
    named_ = true;
  }

  bool named_ = false;              // an object has been named since the model began
  std::vector<std::string> names_;  // then one name per object, else none
  size_t count_ = 0;
};

// Name -> lowest index with that name, built on first lookup.
class NameIndex {
 public:
  int find(const NameColumn& names, const std::string& name);
  void appended(const std::string& name, int index);
  void invalidate() {
    built_ = false;
    map_.clear();
  }

 private:
  bool built_ = false;
  std::unordered_map<std::string, int> map_;
};

class ModelStore {
 public:
  // Model level.
  std::string name;
  int sense = 1;  // 1 minimise, -1 maximise
  double obj_const = 0;

  // Columns.
  std::vector<double> lb, ub, obj, start;
  std::vector<char> vtype;
  NameColumn col_name;

  // Rows: every row is a linear row and a PSD row of the same index.
  std::vector<double> lhs, rhs;
  NameColumn row_name;
  std::map<int, std::vector<PsdTerm>> psd_terms;  // by row; only rows that have them

  std::vector<PsdVariable> psd_vars;
  std::vector<QuadTerm> quad;
  std::vector<SosSet> sos;
  std::vector<Indicator> indicators;

  Solution solution;
  WarmBasis warm;

  int num_cols() const { return static_cast<int>(lb.size()); }
  int num_rows() const { return static_cast<int>(lhs.size()); }
  int64_t num_entries() const { return matrix_.num_entries(); }
  const RowMatrix& matrix() const { return matrix_; }

  // Room for `n` columns in all, so that adding them one at a time copies
  // nothing (a file reader that can tell their number beforehand).
  void reserve_columns(size_t n);
  void add_column(double lo, double up, double cost, char type, const std::string& cname,
                  int nnz, const int* rows, const double* vals);
  void add_row(int nnz, const int* cols, const double* vals, double lo, double up,
               const std::string& rname);
  // Rows for a store that has none (a file reader's), taken over rather
  // than copied: row i has the entries [start[i], start[i + 1]) of ind and
  // val (columns distinct, below num_cols()), the sides lhs[i], rhs[i] and the
  // name names[i].
  void adopt_rows(const std::vector<int64_t>& start, std::vector<int> ind, std::vector<double> val,
                  std::vector<double> lhs, std::vector<double> rhs, std::vector<std::string> names);
  // Sets one coefficient (0 removes it).
  void set_coefficient(int row, int col, double val);

  void delete_columns(const std::vector<char>& gone);
  void delete_rows(const std::vector<char>& gone);
  void delete_sos(const std::vector<char>& gone);
  void delete_indicators(const std::vector<char>& gone);

  const ColumnView& columns() const;
  int find_column(const std::string& n) { return col_index_.find(col_name, n); }
  int find_row(const std::string& n) { return row_index_.find(row_name, n); }
  void column_names_changed() { col_index_.invalidate(); }
  void row_names_changed() { row_index_.invalidate(); }

  // Any change to the model's mathematics drops the last solution.
  void discard_solution() { solution = Solution{}; }
  // QVXreset(…, 1): also every Start and the warm-start basis.
  void clear_starts_and_basis();

  bool has_integers() const;
  bool has_semi_columns() const;
  bool is_psd_model() const { return !psd_vars.empty() || !psd_terms.empty(); }

 private:
  RowMatrix matrix_;
  mutable ColumnView columns_;
  mutable bool columns_valid_ = false;
  NameIndex col_index_, row_index_;
};

}  // namespace qvx
