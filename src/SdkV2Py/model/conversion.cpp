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

void raise_entry_status(int status, const EntryPlace& place) {
  std::string text = QVXexplainlasterror(status);  // copied: naming a place calls the library
  static const char kValue[] = "Invalid value ";
  static const char kEntry[] = " at entry ";
  const size_t at = text.find(kEntry);
  size_t end = at == std::string::npos ? at : at + std::strlen(kEntry);
  long long entry = 0;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) && entry <= INT_MAX)
    entry = entry * 10 + (text[end++] - '0');
  // Only a value, and only one of the arrays the place reads ("entry 3 of
  // psdval" belongs to another).
  const bool value_entry = text.compare(0, std::strlen(kValue), kValue) == 0 &&
                           at != std::string::npos && end > at + std::strlen(kEntry) &&
                           entry <= INT_MAX && text.compare(end, 4, " of ") != 0;
  if (value_entry) {
    std::string where;
    try {
      where = place(static_cast<int>(entry));
    } catch (const PyError&) {
      PyErr_Clear();  // the library's words then
    }
    if (!where.empty()) text = text.substr(0, at + 1) + where + text.substr(end);
  }
  raise_status(status, text.c_str());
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

// --- Matrices

void append_matrix_entries(PyObject* matrix, Py_ssize_t columns, std::vector<int>& positions,
                           std::vector<double>& values) {
  auto append = [&](int64_t position, double value) {
    if (value == 0.0) return;  // NaN is kept: it is no zero
    if (position < 0 || position > INT_MAX)
      raise(PyExc_OverflowError, "value too large to convert to int");
    positions.push_back(static_cast<int>(position));
    values.push_back(value);
  };
  if (!is_sparse(matrix)) {
    Ref cells = float64_array(matrix);
    PyArrayObject* a = reinterpret_cast<PyArrayObject*>(cells.get());
    const double* v = static_cast<const double*>(PyArray_DATA(a));
    for (npy_intp k = 0; k < PyArray_SIZE(a); ++k) append(k, v[k]);
    return;
  }
  Ref coo = Ref::check(PyObject_CallMethod(matrix, "tocoo", nullptr));
  // Entries stored twice at one position are one entry of their sum: the
  // library keeps one value per position.
  Ref canonical = Ref::check(PyObject_GetAttrString(coo.get(), "has_canonical_format"));
  if (!check(PyObject_IsTrue(canonical.get()))) {
    coo = Ref::check(PyObject_CallMethod(coo.get(), "copy", nullptr));
    Ref done = Ref::check(PyObject_CallMethod(coo.get(), "sum_duplicates", nullptr));
  }
  const int flags = NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED | NPY_ARRAY_FORCECAST;
  Ref rows = Ref::check(
      PyArray_FROM_OTF(Ref::check(PyObject_GetAttrString(coo.get(), "row")).get(), NPY_INT64, flags));
  Ref cols = Ref::check(
      PyArray_FROM_OTF(Ref::check(PyObject_GetAttrString(coo.get(), "col")).get(), NPY_INT64, flags));
  Ref data = float64_array(Ref::check(PyObject_GetAttrString(coo.get(), "data")).get());
  const npy_intp n = PyArray_SIZE(reinterpret_cast<PyArrayObject*>(data.get()));
  if (PyArray_SIZE(reinterpret_cast<PyArrayObject*>(rows.get())) != n ||
      PyArray_SIZE(reinterpret_cast<PyArrayObject*>(cols.get())) != n)
    raise(PyExc_ValueError, "A sparse matrix's coordinates do not match its values");
  const auto* r = static_cast<const int64_t*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(rows.get())));
  const auto* c = static_cast<const int64_t*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(cols.get())));
  const auto* v = static_cast<const double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(data.get())));
  for (npy_intp k = 0; k < n; ++k) {
    if (r[k] < 0 || c[k] < 0 || c[k] >= columns)
      raise(PyExc_ValueError, "A sparse matrix holds an entry outside its shape");
    append(r[k] * columns + c[k], v[k]);
  }
}

// --- Semidefinite terms

std::vector<PsdTerm> summed_psd_terms(QVXmodel mdl, PsdExprReader& reader, const char* argument) {
  const Py_ssize_t n = reader.size();
  std::vector<Ref> matrices;
  matrices.reserve(size_t(n));
  for (Py_ssize_t t = 0; t < n; ++t) matrices.push_back(Ref::borrow(reader.coeff(t)));
  std::vector<PsdTerm> terms;
  terms.reserve(size_t(n));
  for (Py_ssize_t t = 0; t < n; ++t) {
    Ref var = Ref::borrow(reader.var(t));
    if (!PyObject_TypeCheck(var.get(), &PsdVarType)) raise_error("Expect a PsdVar");
    terms.push_back({own_index(mdl, var.get(), &PsdVarType, argument), var, matrices[size_t(t)]});
  }
  // Stable: the terms of one PsdVar are added in the expression's order.
  std::stable_sort(terms.begin(), terms.end(),
                   [](const PsdTerm& a, const PsdTerm& b) { return a.index < b.index; });
  // The library reads each matrix it is given symmetrically (an entry sets
  // both of its positions, a later one overwriting), which is not linear:
  // for U = [[0, 1], [0, 0]], the sum U + U' is read as [[0, 1], [1, 0]],
  // while each term, read as getValue reads it, stands for [[0, 1], [1, 0]]
  // itself and the two for [[0, 2], [2, 0]]. So each term is read first and
  // the readings are summed. A dense matrix alone needs no reading of its
  // own: the library reads its row-major entries as getValue does; a sparse
  // one is read here, where duplicates, storage order and stored zeros are
  // taken as getValue takes them.
  std::vector<PsdTerm> summed;
  for (size_t first = 0; first < terms.size();) {
    size_t end = first + 1;
    while (end < terms.size() && terms[end].index == terms[first].index) ++end;
    PsdTerm t = std::move(terms[first]);
    if (end - first > 1 || is_sparse(t.matrix.get())) {
      Ref sum = psd_symmetric_reading(t.matrix.get());
      for (size_t k = first + 1; k < end; ++k) {
        Ref reading = psd_symmetric_reading(terms[k].matrix.get());
        sum = Ref::check(PyNumber_Add(sum.get(), reading.get()));
      }
      t.matrix = std::move(sum);
    }
    summed.push_back(std::move(t));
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
    Ref shape = Ref::check(PyObject_GetAttr(t.matrix.get(), ZDD_NAME("shape")));
    Ref columns = Ref::check(PySequence_GetItem(shape.get(), 1));
    append_matrix_entries(t.matrix.get(), to_c_int(columns.get()), positions, values);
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
