/*
 * Reads numpy 2d-arrays and scipy sparse matrices into CoefficientEntries: the extents, plus
 * row-major positions with nonzero float64 values in increasing position order.
 * coefficient_entries chooses the dense or sparse reader; both refuse complex cells and any shape
 * with more cells than a C int holds. symmetric_reading, add_entries and coo_matrix_of work on
 * these position-sorted entries. scaled_coefficient multiplies a matrix by a factor after widening
 * narrow cell types to float64.
 */
#include "attributes/psd_coefficient.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>

#include "attributes/attr_engine.hpp"
#include "foundation/args.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "foundation/numpy.hpp"

namespace zdd {

namespace {

PyArrayObject* as_array(const Ref& a) { return reinterpret_cast<PyArrayObject*>(a.get()); }

template <class T>
const T* data_of(const Ref& a) {
  return static_cast<const T*>(PyArray_DATA(as_array(a)));
}

const char kNotAMatrix[] = "Expect a numpy 2d-array or scipy sparse matrix";

// Positions r * cols + c go to the library as C ints.
void check_cells(int64_t rows, int64_t cols) {
  if (rows < 0 || cols < 0) raise(PyExc_ValueError, kNotAMatrix);
  // Each extent first: their product could overflow (a sparse matrix's shape
  // costs it no memory).
  if (rows > INT32_MAX || cols > INT32_MAX || rows * cols > INT32_MAX)
    raise(PyExc_OverflowError, "value too large to convert to int");
}

// `values` as float64 cells, complex values refused: dropping an imaginary
// part would change the matrix.
Ref real_cells(PyObject* values) {
  Ref a = Ref::check(PyArray_FROM_OF(values, NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED));
  if (PyArray_ISCOMPLEX(as_array(a))) raise(PyExc_TypeError, "can't convert complex to float");
  return float64_array(a.get());
}

// Keeps only nonzero cells, in row-major order, and k is the position: cell [1, 2] of a 3-column
// matrix is 5.
CoefficientEntries dense_entries(PyObject* matrix) {
  Ref cells = real_cells(matrix);
  // The check follows conversion, so a 1-d or 3-d input is refused as no matrix.
  if (PyArray_NDIM(as_array(cells)) != 2) raise(PyExc_ValueError, kNotAMatrix);
  const npy_intp* dims = PyArray_DIMS(as_array(cells));
  check_cells(dims[0], dims[1]);
  CoefficientEntries e;
  e.rows = int(dims[0]);
  e.cols = int(dims[1]);
  const double* v = data_of<double>(cells);
  for (npy_intp k = 0; k < PyArray_SIZE(as_array(cells)); ++k)
    if (v[k] != 0.0) {
      e.positions.push_back(int(k));
      e.values.push_back(v[k]);
    }
  return e;
}

// Force-cast to C-contiguous int64, so row and col read as int64_t whatever index dtype scipy
// used.
Ref int64_cells(PyObject* owner, const char* name) {
  Ref attr = Ref::check(PyObject_GetAttrString(owner, name));
  const int flags = NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED | NPY_ARRAY_FORCECAST;
  return Ref::check(PyArray_FROM_OTF(attr.get(), NPY_INT64, flags));
}

CoefficientEntries sparse_entries(PyObject* matrix) {
  Ref shape = Ref::check(PyObject_GetAttrString(matrix, "shape"));
  const Py_ssize_t extents = PyObject_Length(shape.get());
  if (extents < 0) throw PyError{};
  // The shape's length is checked before tocoo is called, so an object with a non-2d shape is
  // refused as no matrix.
  if (extents != 2) raise(PyExc_ValueError, kNotAMatrix);
  Ref coo = Ref::check(PyObject_CallMethod(matrix, "tocoo", nullptr));
  Ref coo_shape = Ref::check(PyObject_GetAttrString(coo.get(), "shape"));
  int64_t rows = 0, cols = 0;
  // "LL" parses the two extents as long long.
  if (!PyArg_ParseTuple(coo_shape.get(), "LL", &rows, &cols)) throw PyError{};
  check_cells(rows, cols);
  Ref r = int64_cells(coo.get(), "row"), c = int64_cells(coo.get(), "col");
  Ref data = real_cells(Ref::check(PyObject_GetAttrString(coo.get(), "data")).get());
  const npy_intp n = PyArray_SIZE(as_array(data));
  if (PyArray_SIZE(as_array(r)) != n || PyArray_SIZE(as_array(c)) != n)
    raise(PyExc_ValueError, "A sparse matrix's coordinates do not match its values");
  const int64_t* row = data_of<int64_t>(r);
  const int64_t* col = data_of<int64_t>(c);
  const double* v = data_of<double>(data);
  std::vector<int> position(static_cast<size_t>(n));
  for (npy_intp k = 0; k < n; ++k) {
    if (row[k] < 0 || row[k] >= rows || col[k] < 0 || col[k] >= cols)
      raise(PyExc_ValueError, "A sparse matrix holds an entry outside its shape");
    // Computed in 64 bits; check_cells has bounded rows*cols by INT32_MAX, so the result fits an
    // int.
    position[size_t(k)] = int(row[k] * cols + col[k]);
  }
  // Storage order, then by position: the entries at one position are summed
  // in the order toarray() sums them.
  std::vector<size_t> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return position[a] < position[b]; });
  CoefficientEntries e;
  e.rows = int(rows);
  e.cols = int(cols);
  // Sums each run of equal positions. A run that sums to 0, such as 2 and -2 at one cell, gives no
  // entry.
  for (size_t k = 0; k < order.size();) {
    const int at = position[order[k]];
    double sum = 0.0;
    for (; k < order.size() && position[order[k]] == at; ++k) sum += v[order[k]];
    if (sum != 0.0) {
      e.positions.push_back(at);
      e.values.push_back(sum);
    }
  }
  return e;
}

Ref int_array(const std::vector<int64_t>& values) {
  npy_intp n = npy_intp(values.size());
  Ref array = Ref::check(PyArray_SimpleNew(1, &n, NPY_INT64));
  if (n > 0)
    std::memcpy(PyArray_DATA(as_array(array)), values.data(), values.size() * sizeof(int64_t));
  return array;
}

// Cell types whose arithmetic numpy does in the type itself, short of a
// double.
bool computes_short_of_double(int type) {
  return PyTypeNum_ISBOOL(type) || PyTypeNum_ISINTEGER(type) || type == NPY_HALF ||
         type == NPY_FLOAT || type == NPY_LONGDOUBLE;
}

// `matrix` with float64 cells where its own type computes short of a double.
Ref in_doubles(PyObject* matrix) {
  if (PyArray_Check(matrix)) {
    PyArrayObject* a = reinterpret_cast<PyArrayObject*>(matrix);
    if (!computes_short_of_double(PyArray_TYPE(a))) return Ref::borrow(matrix);
    return Ref::check(PyArray_Cast(a, NPY_DOUBLE));
  }
  if (!is_sparse(matrix)) return Ref::borrow(matrix);
  Ref dtype = Ref::check(PyObject_GetAttrString(matrix, "dtype"));
  // A dtype attribute that is not a numpy descriptor leaves the matrix as it is.
  if (!PyArray_DescrCheck(dtype.get()) ||
      !computes_short_of_double(reinterpret_cast<PyArray_Descr*>(dtype.get())->type_num))
    return Ref::borrow(matrix);
  return Ref::check(PyObject_CallMethod(matrix, "astype", "s", "float64"));
}

}  // namespace

CoefficientEntries coefficient_entries(PyObject* matrix) {
  return is_sparse(matrix) ? sparse_entries(matrix) : dense_entries(matrix);
}

// Reads the matrix as symmetric: each off-diagonal entry also sets its mirror cell, and the later
// entry wins. In a 2×2 matrix, entries (0,1)=3 and then (1,0)=5 give set pairs (1,k0), (2,k0),
// (2,k1) and (1,k1). Both cells 1 and 2 end at 5.
CoefficientEntries symmetric_reading(const CoefficientEntries& matrix) {
  const int dim = matrix.cols;
  // (position set, entry that set it), sorted by position with ties in
  // entry order: the last of each run is the entry that counts.
  std::vector<std::pair<int, size_t>> set;
  set.reserve(2 * matrix.positions.size());
  for (size_t k = 0; k < matrix.positions.size(); ++k) {
    const int r = matrix.positions[k] / dim, c = matrix.positions[k] % dim;
    set.push_back({matrix.positions[k], k});
    if (r != c) set.push_back({c * dim + r, k});
  }
  std::stable_sort(set.begin(), set.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  CoefficientEntries s;
  s.rows = matrix.rows;
  s.cols = matrix.cols;
  for (size_t k = 0; k < set.size(); ++k) {
    // Skips every pair but the last of a run of equal positions.
    if (k + 1 < set.size() && set[k + 1].first == set[k].first) continue;
    s.positions.push_back(set[k].first);
    s.values.push_back(matrix.values[set[k].second]);
  }
  return s;
}

// Merges two position-sorted lists, as in a merge step. Equal positions are added, and any value
// of exactly 0 is dropped, so 1.5 and -1.5 cancel. The extents come from sum.
void add_entries(CoefficientEntries& sum, const CoefficientEntries& more) {
  CoefficientEntries out;
  out.rows = sum.rows;
  out.cols = sum.cols;
  size_t i = 0, j = 0;
  auto push = [&out](int position, double value) {
    if (value == 0.0) return;
    out.positions.push_back(position);
    out.values.push_back(value);
  };
  while (i < sum.positions.size() || j < more.positions.size()) {
    if (j == more.positions.size() ||
        (i < sum.positions.size() && sum.positions[i] < more.positions[j])) {
      push(sum.positions[i], sum.values[i]);
      ++i;
    } else if (i == sum.positions.size() || more.positions[j] < sum.positions[i]) {
      push(more.positions[j], more.values[j]);
      ++j;
    } else {
      push(sum.positions[i], sum.values[i] + more.values[j]);
      ++i;
      ++j;
    }
  }
  sum = std::move(out);
}

// Splits positions back into int64 row and column arrays and builds coo_matrix((data, (row, col)),
// shape=(rows, cols)).
Ref coo_matrix_of(const CoefficientEntries& matrix) {
  std::vector<int64_t> rows, cols;
  for (int p : matrix.positions) {
    rows.push_back(p / matrix.cols);
    cols.push_back(p % matrix.cols);
  }
  npy_intp n = npy_intp(matrix.values.size());
  Ref data = Ref::check(PyArray_SimpleNew(1, &n, NPY_FLOAT64));
  if (n > 0)
    std::memcpy(PyArray_DATA(as_array(data)), matrix.values.data(), size_t(n) * sizeof(double));
  Ref row_array = int_array(rows), col_array = int_array(cols);
  Ref coo_matrix = Ref::check(PyObject_GetAttrString(state.sparse, "coo_matrix"));
  Ref args = Ref::check(Py_BuildValue("((O(OO)))", data.get(), row_array.get(), col_array.get()));
  Ref kwargs = Ref::check(Py_BuildValue("{s:(ii)}", "shape", matrix.rows, matrix.cols));
  return Ref::check(PyObject_Call(coo_matrix.get(), args.get(), kwargs.get()));
}

Ref scaled_coefficient(PyObject* matrix, PyObject* factor) {
  // Widening first makes the product float64 rather than the matrix's own narrow type. float64,
  // complex and object matrices are passed through unchanged.
  Ref cells = in_doubles(matrix);
  return Ref::check(PyNumber_Multiply(cells.get(), factor));
}

}  // namespace zdd
