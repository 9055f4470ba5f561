#include "model/conversion.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

#include "attributes/attr_engine.hpp"
#include "expressions/expressions.hpp"
#include "foundation/args.hpp"
#include "foundation/constants.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "foundation/numpy.hpp"
#include "model/model.hpp"
#include "objects/handle.hpp"

namespace zdd {

namespace {

// The term buffers of the last reader, kept for the next one: a model built
// row by row converts each row without allocating them again. A reader
// started while another runs (a subclass's method may add rows) takes empty
// buffers. Large buffers are not kept.
constexpr size_t kKeptTerms = size_t(1) << 16;

template <class T>
std::vector<T>& spare() {
  static std::vector<T> kept;
  return kept;
}

template <class T>
void give_back(std::vector<T>& buffer) {
  buffer.clear();
  std::vector<T>& kept = spare<T>();
  if (buffer.capacity() <= kKeptTerms && buffer.capacity() > kept.capacity()) kept.swap(buffer);
}

}  // namespace

Py_ssize_t shape_extent(PyObject* array, Py_ssize_t axis) {
  Ref shape = Ref::check(PyObject_GetAttr(array, ZDD_NAME("shape")));
  Ref extent = Ref::check(PySequence_GetItem(shape.get(), axis));
  const Py_ssize_t value = PyNumber_AsSsize_t(extent.get(), PyExc_OverflowError);
  if (value == -1 && PyErr_Occurred()) throw PyError{};
  return value;
}

int library_count(size_t count) {
  if (count > size_t(INT_MAX)) raise(PyExc_OverflowError, "value too large to convert to int");
  return static_cast<int>(count);
}

int own_index(QVXmodel mdl, PyObject* handle, PyTypeObject* type, const char* argument) {
  require_own_handle(mdl, handle, argument);
  if (Py_IS_TYPE(handle, type)) return library_index(as_handle(handle)->index_);
  Ref index = handle_index(handle, type);
  return library_index(to_c_int(index.get()));
}

int own_column(QVXmodel mdl, PyObject* var, const char* argument) {
  if (Py_IS_TYPE(var, &VarType)) {
    require_own_handle(mdl, var, argument);
    return library_index(as_handle(var)->index_);
  }
  if (!is_var(var)) raise_error("Expect a var");
  return own_index(mdl, var, &VarType, argument);
}

// --- Rows

void sort_and_merge(std::vector<Entry>& entries, size_t from) {
  const auto begin = entries.begin() + Py_ssize_t(from);
  const auto end = entries.end();
  bool ascending = true;
  for (auto t = begin; t != end && ascending; ++t)
    if (t != begin && t->index <= (t - 1)->index) ascending = false;
  if (ascending) return;
  std::sort(begin, end, [](const Entry& a, const Entry& b) { return a.index < b.index; });
  auto out = begin;
  for (auto t = begin + 1; t != end; ++t) {
    if (t->index == out->index) {
      out->coeff += t->coeff;
    } else {
      *++out = *t;
    }
  }
  entries.erase(out + 1, end);
}

void split_entries(const std::vector<Entry>& entries, ScratchArray<int>& ind,
                   ScratchArray<double>& val) {
  ind = ScratchArray<int>(entries.size());
  val = ScratchArray<double>(entries.size());
  for (size_t k = 0; k < entries.size(); ++k) {
    ind[k] = entries[k].index;
    val[k] = entries[k].coeff;
  }
}

RowReader::RowReader(QVXmodel mdl, const char* argument) : mdl_(mdl), argument_(argument) {
  terms_.swap(spare<Entry>());
  starts_.swap(spare<int>());
}

RowReader::~RowReader() {
  if (!may_touch_python()) return;  // the spare buffers are the interpreter lock's
  give_back(terms_);
  give_back(starts_);
}

void RowReader::reserve(size_t rows, size_t terms) {
  // Beyond the library's count add() raises OverflowError: no room for that.
  starts_.reserve(starts_.size() + std::min(rows, size_t(INT_MAX)));
  terms_.reserve(terms_.size() + std::min(terms, size_t(INT_MAX)));
}

void RowReader::add_term(PyObject* var, double coeff) {
  terms_.push_back({own_column(mdl_, var, argument_), coeff});
}

double RowReader::add(PyObject* expr) {
  if (!is_lin_expr(expr)) raise(PyExc_TypeError, "Expect a LinExpr");
  LinExprReader reader(expr);
  starts_.push_back(static_cast<int>(terms_.size()));
  if (size_t(terms_.size()) + size_t(reader.size()) > size_t(INT_MAX))
    raise(PyExc_OverflowError, "value too large to convert to int");
  for (Py_ssize_t i = 0; i < reader.size(); ++i) add_term(reader.var(i), reader.coeff(i));
  sort_and_merge(terms_, size_t(starts_.back()));
  return reader.constant();
}

double RowReader::add_converted(PyObject* value) {
  if (Py_IS_TYPE(value, &LinExprType)) return add(value);
  if (Py_IS_TYPE(value, &VarType)) {
    starts_.push_back(static_cast<int>(terms_.size()));
    add_term(value, 1.0);
    return 0.0;
  }
  Ref converted = Ref::check(PyObject_CallOneArg(reinterpret_cast<PyObject*>(&LinExprType), value));
  return add(converted.get());
}

RowArrays RowReader::finish(bool with_starts) {
  RowArrays out;
  out.rows = library_count(starts_.size());
  out.nnz = library_count(terms_.size());
  if (with_starts) {
    out.beg = ScratchArray<int>(starts_.size());
    std::copy(starts_.begin(), starts_.end(), out.beg.get());
  }
  split_entries(terms_, out.ind, out.val);
  return out;
}

RowArrays rows_arrays(QVXmodel mdl, const char* argument, const LinearRowsData& rows) {
  RowArrays out;
  out.rows = library_count(size_t(rows.cells()));
  library_count(size_t(rows.terms()));
  out.beg = ScratchArray<int>(size_t(rows.cells()));
  out.ind = ScratchArray<int>(size_t(rows.terms()));
  out.val = ScratchArray<double>(size_t(rows.terms()));
  std::vector<int> columns(rows.elements->items.size(), -1);  // looked up at first use
  std::vector<Entry> unsorted;
  int nnz = 0;
  for (Py_ssize_t i = 0; i < rows.cells(); ++i) {
    const int start = nnz;
    out.beg[size_t(i)] = start;
    bool ascending = true;
    for (Py_ssize_t t = rows.starts[size_t(i)], end = rows.starts[size_t(i) + 1]; t < end; ++t) {
      const uint32_t e = rows.element[size_t(t)];
      int& column = columns[e];
      if (column < 0) column = own_column(mdl, rows.elements->items[e], argument);
      ascending = ascending && (nnz == start || out.ind[size_t(nnz - 1)] < column);
      out.ind[size_t(nnz)] = column;
      out.val[size_t(nnz)] = rows.coeffs[size_t(t)];
      ++nnz;
    }
    if (ascending) continue;
    unsorted.clear();
    for (int k = start; k < nnz; ++k) unsorted.push_back({out.ind[size_t(k)], out.val[size_t(k)]});
    sort_and_merge(unsorted, 0);
    nnz = start;
    for (const Entry& entry : unsorted) {
      out.ind[size_t(nnz)] = entry.index;
      out.val[size_t(nnz)] = entry.coeff;
      ++nnz;
    }
  }
  out.nnz = nnz;
  return out;
}

// --- Refused entries

void raise_entry_status(int status, const EntryPlace& place, const EntryPlace& psd_place) {
  std::string text = QVXexplainlasterror(status);  // copied: naming a place calls the library
  static const char kValue[] = "Invalid value ";
  static const char kEntry[] = " at entry ";
  static const char kOfPsd[] = " of psdval";
  const size_t at = text.find(kEntry);
  size_t end = at == std::string::npos ? at : at + std::strlen(kEntry);
  long long entry = 0;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) && entry <= INT_MAX)
    entry = entry * 10 + (text[end++] - '0');
  const bool value_entry = text.compare(0, std::strlen(kValue), kValue) == 0 &&
                           at != std::string::npos && end > at + std::strlen(kEntry) &&
                           entry <= INT_MAX;
  // An entry of the semidefinite terms' values, or of the arrays `place`
  // reads ("entry 3 of <another array>" belongs to neither).
  const bool of_psd = value_entry && text.compare(end, std::strlen(kOfPsd), kOfPsd) == 0;
  const EntryPlace& reader = of_psd ? psd_place : place;
  if (value_entry && reader && (of_psd || text.compare(end, 4, " of ") != 0)) {
    std::string where;
    try {
      where = reader(static_cast<int>(entry));
    } catch (const PyError&) {
      PyErr_Clear();  // the library's words then
    }
    if (!where.empty())
      text = text.substr(0, at + 1) + where + text.substr(of_psd ? end + std::strlen(kOfPsd) : end);
  }
  raise_status(status, text.c_str());
}

std::string psd_matrix_place(QVXmodel mdl, int psdvar, int position) {
  int dim = 0;
  if (QVXgetintattrlist(mdl, "Dim", 1, &psdvar, &dim) != 0 || dim <= 0) return "";
  return "in the coefficient matrix of " + psd_variable_name(mdl, psdvar) + " at [" +
         std::to_string(position / dim) + ", " + std::to_string(position % dim) + "]";
}

namespace {

// "in the coefficient of <name>", or of "the <kind> of index <index>".
std::string coefficient_of(QVXmodel mdl, const char* attribute, const char* kind, int index) {
  char* name = nullptr;
  std::string text = "in the coefficient of ";
  if (QVXgetstrattrlist(mdl, attribute, 1, &index, &name) == 0 && name && *name)
    return text + name;
  return text + "the " + kind + " of index " + std::to_string(index);
}

}  // namespace

std::string variable_coefficient(QVXmodel mdl, int column) {
  return coefficient_of(mdl, "VarName", "variable", column);
}

std::string constraint_coefficient(QVXmodel mdl, int row) {
  return coefficient_of(mdl, "ConstrName", "constraint", row);
}

// --- Row sides

Ref infinity_now() { return qvx_constant(ZDD_NAME("INFINITY")); }

Side dec_bound(PyObject* bound, double constant, PyObject* infinity) {
  Side side;
  if (bound == Py_None) return side;
  side.missing = false;
  // All in doubles: a side means its double whatever its type (numpy would
  // subtract the constant from a float16 side in half precision).
  double value;
  if (PyFloat_CheckExact(bound)) {
    value = PyFloat_AS_DOUBLE(bound);
  } else if (PyLong_Check(bound)) {
    value = PyLong_AsDouble(bound);
    if (value == -1.0 && PyErr_Occurred()) {  // beyond a double: surely infinite
      PyErr_Clear();
      Ref zero = Ref::check(PyLong_FromLong(0));
      value = check(PyObject_RichCompareBool(bound, zero.get(), Py_LT)) ? -HUGE_VAL : HUGE_VAL;
    }
  } else {
    // What has no absolute value is no side: abs()'s TypeError names it.
    if (!is_number(bound)) Ref magnitude = Ref::check(PyNumber_Absolute(bound));
    value = number_value(bound);
  }
  const double limit = number_value(infinity);
  side.value = std::fabs(value) >= limit ? (value >= 0 ? limit : -limit) : value - constant;
  return side;
}

double side_value(const Side& side) {
  if (side.missing) return number_value(Py_None);  // the real conversion's TypeError
  return side.value;
}

std::pair<double, double> row_sides(PyObject* lower, PyObject* upper, double constant) {
  // One reading of QVX.INFINITY serves both sides: no Python code runs
  // between them for the numbers rows have.
  Ref infinity = lower == Py_None && upper == Py_None ? Ref::borrow(Py_None) : infinity_now();
  Side low = dec_bound(lower, constant, infinity.get());
  Side up = dec_bound(upper, constant, infinity.get());
  if (low.missing != up.missing) {
    const double limit = number_value(infinity.get());
    const bool lower_missing = low.missing;
    Side& missing = lower_missing ? low : up;
    missing.missing = false;
    missing.value = lower_missing ? -limit : limit;
  }
  const double low_value = side_value(low);
  return {low_value, side_value(up)};
}

// --- Semidefinite terms

std::vector<PsdTerm> summed_psd_terms(QVXmodel mdl, PsdExprReader& reader, const char* argument) {
  const Py_ssize_t n = reader.size();
  std::vector<Ref> matrices;
  matrices.reserve(size_t(n));
  for (Py_ssize_t t = 0; t < n; ++t) matrices.push_back(Ref::borrow(reader.coeff(t)));
  struct Read {
    int index;
    Ref var;
    CoefficientEntries entries;
  };
  std::vector<Read> terms;
  terms.reserve(size_t(n));
  for (Py_ssize_t t = 0; t < n; ++t) {
    Ref var = Ref::borrow(reader.var(t));
    if (!PyObject_TypeCheck(var.get(), &PsdVarType)) raise_error("Expect a PsdVar");
    terms.push_back({own_index(mdl, var.get(), &PsdVarType, argument), var, {}});
  }
  for (Py_ssize_t t = 0; t < n; ++t) {
    Read& term = terms[size_t(t)];
    term.entries = coefficient_entries(matrices[size_t(t)].get());
    // Positions are r * cols + c of the matrix's own shape: a matrix of
    // another size than its PsdVar (one resized since its term was made)
    // would be read at the wrong cells.
    int dim = 0;
    check_status(QVXgetintattrlist(mdl, "Dim", 1, &term.index, &dim));
    if (term.entries.rows != dim || term.entries.cols != dim)
      raise(PyExc_ValueError, "coefficient has different dim from psd variable");
  }
  // Stable: the terms of one PsdVar are added in the expression's order.
  std::stable_sort(terms.begin(), terms.end(),
                   [](const Read& a, const Read& b) { return a.index < b.index; });
  // The library reads each matrix symmetrically (an entry sets both of its
  // positions, a later one overwriting), which is not linear: for
  // U = [[0, 1], [0, 0]], U + U' would be read as [[0, 1], [1, 0]], while
  // each term stands for [[0, 1], [1, 0]] itself and the two for
  // [[0, 2], [2, 0]]. So the terms of one PsdVar are each read first and
  // their readings summed. A PsdVar's only term goes as its matrix's own
  // entries, which the library reads the same way and hands back unchanged.
  std::vector<PsdTerm> summed;
  for (size_t first = 0; first < terms.size();) {
    size_t end = first + 1;
    while (end < terms.size() && terms[end].index == terms[first].index) ++end;
    CoefficientEntries entries = std::move(terms[first].entries);
    if (end - first > 1) {
      entries = symmetric_reading(entries);
      for (size_t k = first + 1; k < end; ++k)
        add_entries(entries, symmetric_reading(terms[k].entries));
    }
    summed.push_back({terms[first].index, std::move(terms[first].var), std::move(entries)});
    first = end;
  }
  return summed;
}

PsdArrays psd_arrays(QVXmodel mdl, PsdExprReader& reader, const char* argument) {
  const std::vector<PsdTerm> terms = summed_psd_terms(mdl, reader, argument);
  std::vector<int> starts, positions;
  std::vector<double> values;
  for (const PsdTerm& t : terms) {
    starts.push_back(static_cast<int>(positions.size()));
    positions.insert(positions.end(), t.entries.positions.begin(), t.entries.positions.end());
    values.insert(values.end(), t.entries.values.begin(), t.entries.values.end());
  }
  PsdArrays out;
  out.npsd = library_count(terms.size());
  out.pnnz = library_count(positions.size());
  out.psdvar = ScratchArray<int>(terms.size());
  for (size_t k = 0; k < terms.size(); ++k) out.psdvar[k] = terms[k].index;
  out.psdbeg = scratch_copy(starts);
  out.psdind = scratch_copy(positions);
  out.psdval = scratch_copy(values);
  return out;
}

}  // namespace zdd
