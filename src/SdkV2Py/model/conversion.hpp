// Expressions into the arrays the library's row and variable calls take:
// compressed rows from linear expressions, row sides shifted by an
// expression's constant, and the entries of PSD coefficient matrices.
//
// This is the model-building hot path: exact LinExprs and Vars are read
// through their term stores with no Python call per term.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "attributes/psd_coefficient.hpp"
#include "expressions/expressions.hpp"
#include "expressions/linear_rows.hpp"
#include "foundation/ref.hpp"
#include "objects/objects.hpp"
#include "solver_api/solver_api.hpp"

namespace zdd {

// A scratch array from the C allocator, for one library call. MemoryError
// when the allocator fails; freed on every path.
template <class T>
class ScratchArray {
 public:
  ScratchArray() = default;
  explicit ScratchArray(size_t count) {
    data_ = static_cast<T*>(std::malloc(count ? count * sizeof(T) : 1));
    if (!data_) {
      PyErr_NoMemory();
      throw PyError{};
    }
  }
  ScratchArray(ScratchArray&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
  ScratchArray& operator=(ScratchArray&& other) noexcept {
    std::swap(data_, other.data_);
    return *this;
  }
  ScratchArray(const ScratchArray&) = delete;
  ScratchArray& operator=(const ScratchArray&) = delete;
  ~ScratchArray() { std::free(data_); }

  T* get() const { return data_; }
  T& operator[](size_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
};

// Rows in compressed form: one start per row and no closing entry (made
// only when asked for), columns strictly ascending within a row with the
// coefficients of a column summed (a zero sum stays an entry: the row shows
// the column), and the coefficients. Constants never enter.
struct RowArrays {
  int rows = 0;
  int nnz = 0;
  ScratchArray<int> beg;
  ScratchArray<int> ind;
  ScratchArray<double> val;
};

// One entry of a row or a column: an index and its coefficient.
struct Entry {
  int index;
  double coeff;
};
// Sorts entries [from, end) by index and sums the coefficients of each index
// into one entry (a zero sum stays); entries already strictly ascending (the
// usual case) are only checked.
void sort_and_merge(std::vector<Entry>& entries, size_t from);
// `entries` as the library's two arrays, each of exactly their number.
void split_entries(const std::vector<Entry>& entries, ScratchArray<int>& ind,
                   ScratchArray<double>& val);

// Reads rows one expression at a time, then hands out their arrays, each
// allocated once at its exact size. Every variable must be a Var of `mdl`
// that has not been removed: a handle of another model raises QuorvexError
// naming `argument`, a removed one QuorvexError(REMOVED_OBJECT_MSG).
class RowReader {
 public:
  RowReader(QVXmodel mdl, const char* argument);
  ~RowReader();
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;

  // The terms of `expr` as the next row; TypeError "Expect a LinExpr" unless
  // it is one (subclasses are read through their methods). Returns the
  // expression's constant.
  double add(PyObject* expr);
  // LinExpr(value) as the next row, without making it for a LinExpr or a
  // Var: a number, a list of pairs and the rest go through the constructor.
  double add_converted(PyObject* value);
  // Room for `rows` more rows of `terms` terms in all.
  void reserve(size_t rows, size_t terms);
  RowArrays finish(bool with_starts);

 private:
  void add_term(PyObject* var, double coeff);

  QVXmodel mdl_;
  const char* argument_;
  std::vector<Entry> terms_;
  std::vector<int> starts_;
};

// Where the user wrote entry k of the arrays a row or column call was given,
// as the words that take the place of "at entry k" in the library's refusal
// of its value ("in the coefficient of z", "at A[1, 2]"); "" keeps the
// library's words.
using EntryPlace = std::function<std::string(int entry)>;
// QuorvexError(status) for a failed row or column call, with the library's
// account, in which a refused value of one entry of the call's arrays
// ("Invalid value NaN at entry 2 (expected ...)") is told at the user's
// place for it: the library numbers entries of arrays the user never saw,
// merged and sorted by column. `psd_place` tells an entry of the
// semidefinite terms' values ("at entry 3 of psdval").
[[noreturn]] void raise_entry_status(int status, const EntryPlace& place,
                                     const EntryPlace& psd_place = {});
// The same when status is not 0; `place` (any callable) is made into an
// EntryPlace only then.
template <class F>
void check_entry_status(int status, F&& place) {
  if (status != 0) raise_entry_status(status, EntryPlace(std::forward<F>(place)));
}
template <class F, class G>
void check_entry_status(int status, F&& place, G&& psd_place) {
  if (status != 0)
    raise_entry_status(status, EntryPlace(std::forward<F>(place)),
                       EntryPlace(std::forward<G>(psd_place)));
}
// "in the coefficient matrix of <name> at [r, c]" for the entry at
// `position` (r * dim + c) of a coefficient matrix of PSD variable `psdvar`:
// the library is given each matrix's value, row by row, as the user wrote
// it, so [r, c] is where the user finds it.
std::string psd_matrix_place(QVXmodel mdl, int psdvar, int position);
// "in the coefficient of <name>" for the variable of a column or the
// constraint of a row, the object named by its index when it has no name.
std::string variable_coefficient(QVXmodel mdl, int column);
std::string constraint_coefficient(QVXmodel mdl, int row);

// The cells of `rows` as compressed rows with starts, written straight into
// their arrays; every variable checked as RowReader's are, each once.
RowArrays rows_arrays(QVXmodel mdl, const char* argument, const LinearRowsData& rows);

// A number, a Var or a LinExpr: what a linear side may be.
inline bool is_linear_side(PyObject* o) { return is_number(o) || is_var(o) || is_lin_expr(o); }

// The index of a handle of `type` (or a subclass) of `mdl` for the library,
// with the rows' checks; and the column of a Var, QuorvexError "Expect a
// var" for anything else.
int own_index(QVXmodel mdl, PyObject* handle, PyTypeObject* type, const char* argument);
int own_column(QVXmodel mdl, PyObject* var, const char* argument);

// One side of a row as the user gave it, shifted by the row's constant
// (_dec_bound), read as its double (number_value): None stays missing; a
// side of magnitude at least QVX.INFINITY (read at each call) becomes
// +-QVX.INFINITY, unshifted; any other side becomes side - constant. A side
// that has no absolute value raises abs()'s TypeError.
struct Side {
  bool missing = true;
  double value = 0.0;
};
Side dec_bound(PyObject* bound, double constant, PyObject* infinity);
// QVX.INFINITY, read once for the sides of one call.
Ref infinity_now();
// The side as the library takes it; a missing one raises the real
// conversion's TypeError.
double side_value(const Side& side);
// Both sides of one row: a lone missing side becomes -+QVX.INFINITY.
std::pair<double, double> row_sides(PyObject* lower, PyObject* upper, double constant);

// The semidefinite terms of a PsdExpr, one per distinct PsdVar in ascending
// index order: the PsdVar (of `mdl`, with the rows' checks) and the entries
// the library is to read for it: a PsdVar's only term as its matrix's
// coefficient_entries, several terms as the sum of their symmetric
// readings (as getValue reads them). Each matrix must be square, of its
// PsdVar's dimension (ValueError). The expression's matrices never change.
struct PsdTerm {
  int index;
  Ref var;
  CoefficientEntries entries;
};
std::vector<PsdTerm> summed_psd_terms(QVXmodel mdl, PsdExprReader& reader, const char* argument);

// The same terms as the library's arrays: the PsdVar indices and, per
// PsdVar, the start of its entries, then each entry's row-major position
// and value. Each array is
// allocated once, at its exact size.
struct PsdArrays {
  int npsd = 0;
  int pnnz = 0;
  ScratchArray<int> psdvar;
  ScratchArray<int> psdbeg;
  ScratchArray<int> psdind;
  ScratchArray<double> psdval;
};
PsdArrays psd_arrays(QVXmodel mdl, PsdExprReader& reader, const char* argument);

// `values` in a new scratch array of exactly their number.
template <class T>
ScratchArray<T> scratch_copy(const std::vector<T>& values) {
  ScratchArray<T> out(values.size());
  for (size_t i = 0; i < values.size(); ++i) out[i] = values[i];
  return out;
}

// The extent of axis `axis` of an object's `shape` (an ndarray's or a scipy
// sparse matrix's), as numpy reads an index; OverflowError beyond Py_ssize_t.
Py_ssize_t shape_extent(PyObject* array, Py_ssize_t axis);

// A count for the library: OverflowError beyond 32 bits.
int library_count(size_t count);

}  // namespace zdd
