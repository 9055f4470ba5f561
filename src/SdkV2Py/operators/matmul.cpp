// The matrix product of the array types (MVar, MLinExpr, MQuadExpr) with
// array-likes, dense or sparse, in either order, and with each other.
//
// A product with a scipy sparse matrix or array goes to `sparse_matmul`
// (the _matmul of the design) and one of its six kernels; a product of a
// numeric ndarray and an MVar of plain variables to the dense kernel; every
// other product is numpy's own `@` on the object arrays, which builds each
// cell from the elements' own `*` and `+`.
//
// Cost model of the kernels: the sparse operand's indptr, indices and data
// are read once as int32/float64 buffers (converted at most once, every
// value bounds-checked in one linear pass), the dense operand's elements are
// fetched once into a C array, and each stored entry costs one typed
// operation with no operator dispatch and no Python call: the Var kernel
// writes a cell's terms straight into the room made for them, the
// expression kernels call lin_add_expr or quad_add_expr. Each result cell is
// one new expression written straight into a new object array. Positions
// are computed in 64 bits.
#include <algorithm>
#include <climits>
#include <vector>

#include "expressions/expressions.hpp"
#include "expressions/linear_rows.hpp"
#include "foundation/args.hpp"
#include "foundation/module_state.hpp"
#include "foundation/numpy.hpp"
#include "objects/objects.hpp"
#include "operators/dispatch.hpp"
#include "operators/elementwise.hpp"

namespace zdd {

namespace {

PyArrayObject* as_ndarray(PyObject* o) { return reinterpret_cast<PyArrayObject*>(o); }

bool is_sparse(PyObject* o) {
  Ref found = Ref::check(PyObject_CallOneArg(state.issparse, o));
  return check(PyObject_IsTrue(found.get()));
}

Ref wrap(PyObject* product, bool quadratic) {
  if (holds_rows(product)) return Ref::borrow(product);  // an MLinExpr already
  return quadratic ? new_mquad_expr(product) : new_mlin_expr(product);
}

// Dimensions are 32-bit.
int dimension(npy_intp value) {
  if (value > INT_MAX) raise(PyExc_OverflowError, "value too large to convert to int");
  return static_cast<int>(value);
}

int dimension(PyObject* value) {
  Ref index = Ref::check(PyNumber_Index(value));
  return int_object_to_c_int(index.get());
}

Ref reshaped(PyObject* array, npy_intp rows, npy_intp columns) {
  npy_intp dims[2] = {rows, columns};
  PyArray_Dims shape{dims, 2};
  return Ref::check(PyArray_Newshape(as_ndarray(array), &shape, NPY_CORDER));
}

// The result of a one-dimensional dense operand: the extent of `axis`, the
// axis the dense operand did not add (the other is 1). A product with an
// empty sparse operand has length 0, as the dense product has.
Ref flattened(PyObject* result, int axis) {
  const npy_intp length = PyArray_DIM(as_ndarray(result), axis);
  return Ref::check(PyObject_CallMethod(result, "reshape", "n", length));
}

// The kernels make a few collector objects per cell and no cycle:
// collections in between would walk them (and every older object) for
// nothing. Paused while a kernel runs (no Python code runs there), resumed
// as it was.
class CollectorPause {
 public:
  CollectorPause() : was_enabled_(PyGC_Disable()) {}
  ~CollectorPause() {
    if (was_enabled_ && may_touch_python()) PyGC_Enable();
  }
  CollectorPause(const CollectorPause&) = delete;
  CollectorPause& operator=(const CollectorPause&) = delete;

 private:
  int was_enabled_;
};

// Owned references to the elements of a dense operand, in row-major order.
class Elements {
 public:
  explicit Elements(PyObject* dense) {
    Ref objects = Ref::check(PyArray_FROM_OTF(dense, NPY_OBJECT, NPY_ARRAY_C_CONTIGUOUS));
    auto* array = as_ndarray(objects.get());
    auto** cells = static_cast<PyObject**>(PyArray_DATA(array));
    items_.reserve(size_t(PyArray_SIZE(array)));
    for (npy_intp i = 0; i < PyArray_SIZE(array); ++i) {
      PyObject* cell = cells[i] ? cells[i] : Py_None;
      Py_INCREF(cell);
      items_.push_back(cell);
    }
  }
  ~Elements() {
    if (!may_touch_python()) return;
    for (PyObject* item : items_) Py_DECREF(item);
  }
  Elements(const Elements&) = delete;
  Elements& operator=(const Elements&) = delete;
  PyObject* operator[](Py_ssize_t i) const { return items_[size_t(i)]; }
  Py_ssize_t size() const { return Py_ssize_t(items_.size()); }

 private:
  std::vector<PyObject*> items_;
};

// --- The sparse operand

// An index array of a sparse operand as contiguous int32: used in place
// when it is one, else copied with every value checked to fit.
struct IndexBuffer {
  Ref array;
  std::vector<int> copy;
  const int* values = nullptr;
  Py_ssize_t count = 0;
};

IndexBuffer index_buffer(PyObject* matrix, const char* name) {
  IndexBuffer b;
  Ref attribute = Ref::check(PyObject_GetAttrString(matrix, name));
  Ref any = Ref::check(PyArray_FROM_O(attribute.get()));
  if (!PyArray_ISINTEGER(as_ndarray(any.get())))
    raise_format(PyExc_ValueError, "matmul: the sparse operand's %s are not integers", name);
  b.count = PyArray_SIZE(as_ndarray(any.get()));
  if (PyArray_TYPE(as_ndarray(any.get())) == NPY_INT32) {
    b.array = Ref::check(PyArray_FROM_OTF(any.get(), NPY_INT32, NPY_ARRAY_IN_ARRAY));
    b.values = static_cast<const int*>(PyArray_DATA(as_ndarray(b.array.get())));
    return b;
  }
  Ref wide =
      Ref::check(PyArray_FROM_OTF(any.get(), NPY_INT64, NPY_ARRAY_IN_ARRAY | NPY_ARRAY_FORCECAST));
  const auto* values = static_cast<const int64_t*>(PyArray_DATA(as_ndarray(wide.get())));
  b.copy.resize(size_t(b.count));
  for (Py_ssize_t i = 0; i < b.count; ++i) {
    if (values[i] < INT_MIN || values[i] > INT_MAX)
      raise_format(PyExc_ValueError, "matmul: the sparse operand's %s do not fit 32 bits", name);
    b.copy[size_t(i)] = static_cast<int>(values[i]);
  }
  b.values = b.copy.data();
  return b;
}

Py_ssize_t size_of(PyObject* matrix, const char* name) {
  Ref attribute = Ref::check(PyObject_GetAttrString(matrix, name));
  Ref any = Ref::check(PyArray_FROM_O(attribute.get()));
  // Entries of a block form are blocks: the first dimension counts them.
  return PyArray_NDIM(as_ndarray(any.get())) == 0 ? 1 : PyArray_DIM(as_ndarray(any.get()), 0);
}

Ref shape_of(PyObject* matrix, int& rows, int& columns) {
  Ref shape = Ref::check(PyObject_GetAttrString(matrix, "shape"));
  if (!PyTuple_Check(shape.get()) || PyTuple_GET_SIZE(shape.get()) != 2)
    raise(PyExc_ValueError, "matmul: the sparse operand is not two-dimensional");
  rows = dimension(PyTuple_GET_ITEM(shape.get(), 0));
  columns = dimension(PyTuple_GET_ITEM(shape.get(), 1));
  return shape;
}

// indptr has one entry per major line and one more, rising within the
// `stored` entries; every index of a stored entry lies below `minor`. One
// linear pass, so that nothing reads outside the buffers or the dense
// elements.
void check_structure(const IndexBuffer& indptr, const IndexBuffer& indices, Py_ssize_t stored,
                     int major, int minor) {
  if (indptr.count != Py_ssize_t(major) + 1)
    raise_format(PyExc_ValueError, "matmul: the sparse operand's indptr has %zd entries, not %d",
                 indptr.count, major + 1);
  const int* ptr = indptr.values;
  if (ptr[0] < 0 || ptr[major] > std::min(stored, indices.count))
    raise(PyExc_ValueError, "matmul: the sparse operand's indptr points outside its entries");
  // Branch-free passes (the compiler vectorises them); the error is named
  // afterwards.
  unsigned falling = 0;
  for (int t = 0; t < major; ++t) falling |= unsigned(ptr[t] > ptr[t + 1]);
  if (falling) raise(PyExc_ValueError, "matmul: the sparse operand's indptr decreases");
  const unsigned bound = unsigned(minor);
  const int* index = indices.values;
  unsigned outside = 0;
  for (int p = ptr[0], end = ptr[major]; p < end; ++p)
    outside |= unsigned(unsigned(index[p]) >= bound);
  if (outside) raise(PyExc_ValueError, "matmul: the sparse operand has an index out of range");
}

// Coordinates: one row and one column per stored value, each in range.
void check_coordinates(PyObject* matrix, int rows, int columns) {
  const IndexBuffer row = index_buffer(matrix, "row"), col = index_buffer(matrix, "col");
  if (row.count != col.count || row.count != size_of(matrix, "data"))
    raise(PyExc_ValueError, "matmul: the sparse operand's coordinates and values differ in number");
  unsigned outside = 0;
  for (Py_ssize_t p = 0; p < row.count; ++p)
    outside |= unsigned(unsigned(row.values[p]) >= unsigned(rows)) |
               unsigned(unsigned(col.values[p]) >= unsigned(columns));
  if (outside) raise(PyExc_ValueError, "matmul: the sparse operand has an index out of range");
}

// scipy's conversions trust the arrays they read: a malformed operand in a
// form it converts (compressed, block or coordinate) is refused first.
void check_before_conversion(PyObject* matrix, PyObject* format) {
  int rows = 0, columns = 0;
  Ref shape = shape_of(matrix, rows, columns);
  auto is = [&](const char* name) { return PyUnicode_CompareWithASCIIString(format, name) == 0; };
  if (is("coo")) {
    check_coordinates(matrix, rows, columns);
    return;
  }
  int block_rows = 1, block_columns = 1;
  if (is("bsr")) {
    Ref blocksize = Ref::check(PyObject_GetAttrString(matrix, "blocksize"));
    block_rows = dimension(Ref::check(PySequence_GetItem(blocksize.get(), 0)).get());
    block_columns = dimension(Ref::check(PySequence_GetItem(blocksize.get(), 1)).get());
    if (block_rows <= 0 || block_columns <= 0 || rows % block_rows || columns % block_columns)
      raise(PyExc_ValueError, "matmul: the sparse operand's blocks do not tile it");
  } else if (!is("csr") && !is("csc")) {
    return;
  }
  const bool by_rows = !is("csc");
  const int major = by_rows ? rows / block_rows : columns / block_columns;
  const int minor = by_rows ? columns / block_columns : rows / block_rows;
  check_structure(index_buffer(matrix, "indptr"), index_buffer(matrix, "indices"),
                  size_of(matrix, "data"), major, minor);
}

// A compressed sparse operand as the kernels read it, in compressed columns
// ("csc") or rows ("csr"), converted only when it is in another form, with
// float64 values, its structure checked against its shape.
struct Compressed {
  Ref matrix;  // in the kernel's form
  Ref shape;   // its shape tuple, as the messages show it
  int rows = 0, columns = 0;
  Ref data_array;
  const double* data = nullptr;
  IndexBuffer indptr, indices;
};

Compressed compressed(PyObject* sparse, const char* form) {
  Compressed c;
  c.matrix = Ref::borrow(sparse);
  Ref format = Ref::check(PyObject_GetAttrString(sparse, "format"));
  const bool columns = form[2] == 'c';
  if (PyUnicode_CompareWithASCIIString(format.get(), form) != 0) {
    check_before_conversion(sparse, format.get());
    c.matrix = Ref::check(PyObject_CallMethod(sparse, columns ? "tocsc" : "tocsr", nullptr));
  }
  PyObject* m = c.matrix.get();
  Ref data = Ref::check(PyObject_GetAttrString(m, "data"));
  require_real_array(data.get());
  c.data_array = Ref::check(
      PyArray_FROM_OTF(data.get(), NPY_FLOAT64, NPY_ARRAY_IN_ARRAY | NPY_ARRAY_FORCECAST));
  c.data = static_cast<const double*>(PyArray_DATA(as_ndarray(c.data_array.get())));
  c.indptr = index_buffer(m, "indptr");
  c.indices = index_buffer(m, "indices");
  c.shape = shape_of(m, c.rows, c.columns);
  check_structure(c.indptr, c.indices, PyArray_SIZE(as_ndarray(c.data_array.get())),
                  columns ? c.columns : c.rows, columns ? c.rows : c.columns);
  return c;
}

[[noreturn]] void shapes_refused(PyObject* left_shape, PyObject* right_shape) {
  raise_format(PyExc_ValueError, "matmul: %S @ %S operation not support", left_shape, right_shape);
}

// --- The kernels: one per dense element class (Var, LinExpr, QuadExpr).

[[noreturn]] void cannot_convert(PyObject* element, PyTypeObject* expected) {
  raise_format(PyExc_TypeError, "Cannot convert %.200s to %.200s", Py_TYPE(element)->tp_name,
               expected->tp_name);
}

// An element reached by a stored entry must be of the kernel's class.
PyObject* element_of(const Elements& dense, Py_ssize_t position, PyTypeObject* expected) {
  PyObject* element = dense[position];
  if (!Py_IS_TYPE(element, expected) && !PyObject_TypeCheck(element, expected))
    cannot_convert(element, expected);
  return element;
}

// Each kind of cell: a new cell with room for a number of stored entries,
// and `fill`, which adds the entries of one sparse line to it: entry t
// takes the dense element at base + indices[t] * stride times values[t].

// _ml and _mq: LinExpr cells (QuadExpr for _mq), _addexpr.
template <PyTypeObject* Element, Ref (*NewCell)(), void (*AddExpr)(PyObject*, PyObject*, double)>
class ExpressionTerms {
 public:
  explicit ExpressionTerms(const Elements& dense) : dense_(dense) {}
  static Ref new_cell(Py_ssize_t) { return NewCell(); }
  void fill(PyObject* cell, const int* indices, const double* values, int count, Py_ssize_t base,
            Py_ssize_t stride) {
    for (int t = 0; t < count; ++t)
      AddExpr(cell, element_of(dense_, base + indices[t] * stride, Element), values[t]);
  }

 private:
  const Elements& dense_;
};
using LinExprTerms = ExpressionTerms<&LinExprType, new_lin_expr, lin_add_expr>;
using QuadExprTerms = ExpressionTerms<&QuadExprType, new_quad_expr, quad_add_expr>;

// _mv: LinExpr cells, _addterm. A cell is made with room for all of its
// entries, and the terms of exact Var handles are written straight into
// that room; their references are counted per element and added in one
// step each when the kernel ends, normally or not (the kernel declares this
// after its result array, so they are in place before any cell can be
// released). So an entry costs one read of its element's slot and no write
// to the variable.
class VarTerms {
 public:
  // One slot per dense element, so that an entry touches one cache line:
  // the element and its owed references, -1 for an element that is no exact
  // Var.
  struct Slot {
    PyObject* element;
    Py_ssize_t owed;
  };

  explicit VarTerms(const Elements& dense) : dense_(dense), slots_(size_t(dense.size())) {
    for (Py_ssize_t i = 0; i < dense.size(); ++i)
      slots_[size_t(i)] = {dense[i], Py_IS_TYPE(dense[i], &VarType) ? 0 : -1};
  }
  ~VarTerms() {
    if (!may_touch_python()) return;
    for (const Slot& slot : slots_)
      if (slot.owed > 0) Py_SET_REFCNT(slot.element, Py_REFCNT(slot.element) + slot.owed);
  }
  VarTerms(const VarTerms&) = delete;
  VarTerms& operator=(const VarTerms&) = delete;

  static Ref new_cell(Py_ssize_t entries) {
    Ref cell = new_lin_expr();
    lin_reserve(cell.get(), entries);
    return cell;
  }
  void fill(PyObject* cell, const int* indices, const double* values, int count, Py_ssize_t base,
            Py_ssize_t stride) {
    const auto value = [values](Py_ssize_t t) { return values[t]; };
    // A unit stride (a one-column dense operand) spares the multiplication.
    if (stride == 1) {
      gather(cell, count, [&](Py_ssize_t t) { return base + indices[t]; }, value);
    } else {
      gather(cell, count, [&](Py_ssize_t t) { return base + indices[t] * stride; }, value);
    }
  }

  // Appends to `cell` (made by new_cell(count)) the terms value(t) times
  // the element at position(t), for t < count, zero values left out.
  template <class Position, class Value>
  void gather(PyObject* cell, Py_ssize_t count, Position position, Value value) {
    LinRoom room = lin_room(cell);
    Slot* slots = slots_.data();
    Py_ssize_t written = 0;
    for (Py_ssize_t t = 0; t < count; ++t) {
      Slot& slot = slots[position(t)];
      const double coeff = value(t);
      if (slot.owed < 0) {  // a subclass of Var, or no Var at all
        lin_commit_owed_terms(cell, written);
        lin_add_term(cell, element_of(dense_, &slot - slots, &VarType), coeff);
        room = lin_room(cell);
        written = 0;
        continue;
      }
      if (coeff == 0.0) continue;
      room.coeffs[written] = coeff;
      room.vars[written] = slot.element;
      ++slot.owed;
      ++written;
    }
    lin_commit_owed_terms(cell, written);
  }

 private:
  const Elements& dense_;
  std::vector<Slot> slots_;
};

Ref object_matrix(int rows, int columns) {
  npy_intp dims[2] = {rows, columns};
  return Ref::check(PyArray_EMPTY(2, dims, NPY_OBJECT, 0));
}

// A new cell of `cells`, owned by the result array from the start.
template <class Terms>
PyObject* new_cell(PyObject** cells, Py_ssize_t at, Py_ssize_t entries) {
  PyObject* cell = Terms::new_cell(entries).release();
  Py_XSETREF(cells[at], cell);
  return cell;
}

// Dense D (m x k) @ sparse S in compressed columns (k x n): cell (i, j)
// takes, for each stored entry p of column j, D[i, indices[p]] * data[p].
// (_arr_matmul_csc_mv, _ml, _mq)
template <class Terms>
Ref arr_matmul_csc(const Elements& dense, const Compressed& s, int m, int k, int n) {
  CollectorPause pause;
  Ref result = object_matrix(m, n);
  Terms terms(dense);
  auto** cells = static_cast<PyObject**>(PyArray_DATA(as_ndarray(result.get())));
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < n; ++j) {
      const int first = s.indptr.values[j], count = s.indptr.values[j + 1] - first;
      PyObject* cell = new_cell<Terms>(cells, Py_ssize_t(i) * n + j, count);
      terms.fill(cell, s.indices.values + first, s.data + first, count, Py_ssize_t(i) * k, 1);
    }
  }
  return result;
}

// Sparse S in compressed rows (m x k) @ dense D (k x n): cell (i, j) takes,
// for each stored entry p of row i, D[indices[p], j] * data[p].
// (_csr_matmul_arr_mv, _ml, _mq)
template <class Terms>
Ref csr_matmul_arr(const Elements& dense, const Compressed& s, int m, int n) {
  CollectorPause pause;
  Ref result = object_matrix(m, n);
  Terms terms(dense);
  auto** cells = static_cast<PyObject**>(PyArray_DATA(as_ndarray(result.get())));
  for (int i = 0; i < m; ++i) {
    const int first = s.indptr.values[i], count = s.indptr.values[i + 1] - first;
    for (int j = 0; j < n; ++j) {
      PyObject* cell = new_cell<Terms>(cells, Py_ssize_t(i) * n + j, count);
      terms.fill(cell, s.indices.values + first, s.data + first, count, j, n);
    }
  }
  return result;
}

// --- Rows instead of cells (expressions/linear_rows.hpp): the products of
// plain variables, with the cells the Var kernels would make (a term per
// nonzero stored value, in storage order; constant 0).

// The dense elements as the rows' variable table, when every one is an
// exact Var handle.
std::shared_ptr<const ElementTable> plain_variables(const Elements& dense) {
  if (size_t(dense.size()) > kMaxElements) return nullptr;
  for (Py_ssize_t i = 0; i < dense.size(); ++i)
    if (!Py_IS_TYPE(dense[i], &VarType)) return nullptr;
  auto table = std::make_shared<ElementTable>();
  table->items.reserve(size_t(dense.size()));
  for (Py_ssize_t i = 0; i < dense.size(); ++i) {
    Py_INCREF(dense[i]);
    table->items.push_back(dense[i]);
  }
  return table;
}

// Cell (i, j) of dense (m x k) @ sparse in compressed columns, or of sparse
// in compressed rows @ dense (k x n): the stored values of column j (row i)
// times the elements they reach. `dims`: the result's shape (one dimension
// for a one-dimensional dense operand).
Ref product_rows(std::shared_ptr<const ElementTable> table, const Compressed& s, bool dense_left,
                 int m, int k, int n, int nd, const npy_intp* dims) {
  RowsWriter out(nd, dims, std::move(table), Py_ssize_t(m) * n,
                 dense_left ? Py_ssize_t(m) * s.indptr.values[n] : Py_ssize_t(n) * s.indptr.values[m]);
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < n; ++j) {
      const int line = dense_left ? j : i;
      for (int p = s.indptr.values[line], end = s.indptr.values[line + 1]; p < end; ++p) {
        const double coeff = s.data[p];
        if (coeff == 0.0) continue;
        const Py_ssize_t element = dense_left ? Py_ssize_t(i) * k + s.indices.values[p]
                                              : Py_ssize_t(s.indices.values[p]) * n + j;
        out.term(uint32_t(element), coeff);
      }
      out.end_cell(0.0);
    }
  }
  return out.finish();
}

enum class Kernel { kVar, kLinExpr, kQuadExpr };

// The class of the dense operand's first element picks the kernel.
Kernel kernel_for(PyObject* first) {
  if (PyObject_TypeCheck(first, &VarType)) return Kernel::kVar;
  if (PyObject_TypeCheck(first, &LinExprType)) return Kernel::kLinExpr;
  if (PyObject_TypeCheck(first, &QuadExprType)) return Kernel::kQuadExpr;
  cannot_convert(first, &VarType);
}

// Case A: ndarray @ sparse.
Ref dense_times_sparse(PyObject* left, PyObject* right) {
  const bool one_dimensional = PyArray_NDIM(as_ndarray(left)) == 1;
  Ref dense =
      one_dimensional ? reshaped(left, 1, PyArray_SIZE(as_ndarray(left))) : Ref::borrow(left);
  Compressed s = compressed(right, "csc");
  auto* d = as_ndarray(dense.get());
  if (PyArray_NDIM(d) != 2 || PyArray_DIM(d, 1) != s.rows)
    shapes_refused(Ref::check(PyObject_GetAttrString(dense.get(), "shape")).get(), s.shape.get());
  if (PyArray_SIZE(d) == 0) raise(PyExc_ValueError, "ndarray is empty");
  const int m = dimension(PyArray_DIM(d, 0)), k = s.rows, n = s.columns;
  Elements elements(dense.get());
  Ref result;
  switch (kernel_for(elements[0])) {
    case Kernel::kVar:
      if (auto table = plain_variables(elements)) {
        const npy_intp dims[2] = {one_dimensional ? npy_intp(n) : npy_intp(m), npy_intp(n)};
        return product_rows(std::move(table), s, true, m, k, n, one_dimensional ? 1 : 2, dims);
      }
      result = arr_matmul_csc<VarTerms>(elements, s, m, k, n);
      break;
    case Kernel::kLinExpr:
      result = arr_matmul_csc<LinExprTerms>(elements, s, m, k, n);
      break;
    case Kernel::kQuadExpr:
      result = arr_matmul_csc<QuadExprTerms>(elements, s, m, k, n);
      break;
  }
  return one_dimensional ? flattened(result.get(), 1) : result;
}

// Case B: sparse @ ndarray.
Ref sparse_times_dense(PyObject* left, PyObject* right) {
  const bool one_dimensional = PyArray_NDIM(as_ndarray(right)) == 1;
  Compressed s = compressed(left, "csr");
  Ref dense =
      one_dimensional ? reshaped(right, PyArray_SIZE(as_ndarray(right)), 1) : Ref::borrow(right);
  auto* d = as_ndarray(dense.get());
  if (PyArray_NDIM(d) != 2 || PyArray_DIM(d, 0) != s.columns)
    shapes_refused(s.shape.get(), Ref::check(PyObject_GetAttrString(dense.get(), "shape")).get());
  if (PyArray_SIZE(d) == 0) raise(PyExc_ValueError, "ndarray is empty");
  const int m = s.rows, n = dimension(PyArray_DIM(d, 1));
  Elements elements(dense.get());
  Ref result;
  switch (kernel_for(elements[0])) {
    case Kernel::kVar:
      if (auto table = plain_variables(elements)) {
        const npy_intp dims[2] = {npy_intp(m), npy_intp(n)};
        return product_rows(std::move(table), s, false, m, s.columns, n, one_dimensional ? 1 : 2,
                            dims);
      }
      result = csr_matmul_arr<VarTerms>(elements, s, m, n);
      break;
    case Kernel::kLinExpr:
      result = csr_matmul_arr<LinExprTerms>(elements, s, m, n);
      break;
    case Kernel::kQuadExpr:
      result = csr_matmul_arr<QuadExprTerms>(elements, s, m, n);
      break;
  }
  return one_dimensional ? flattened(result.get(), 0) : result;
}

// _matmul(left, right): an object ndarray and a sparse operand, in either
// order.
Ref sparse_matmul(PyObject* left, PyObject* right) {
  if (PyArray_Check(left) && is_sparse(right)) return dense_times_sparse(left, right);
  if (is_sparse(left) && PyArray_Check(right)) return sparse_times_dense(left, right);
  raise_format(PyExc_TypeError, "matmul: `%s` @ `%s` operation not support", type_name(left),
               type_name(right));
}

// --- Numeric dense times plain variables

// A numeric array numpy turns into Python numbers whose product with a Var
// is the product with their float value.
bool is_numeric(PyArrayObject* a) {
  const int type = PyArray_TYPE(a);
  return PyArray_ISBOOL(a) || PyArray_ISINTEGER(a) || type == NPY_HALF || type == NPY_FLOAT ||
         type == NPY_DOUBLE;
}

// An object array of one or two dimensions holding exact Var handles only.
bool holds_plain_vars(PyArrayObject* a) {
  if (PyArray_TYPE(a) != NPY_OBJECT || PyArray_NDIM(a) < 1 || PyArray_NDIM(a) > 2) return false;
  const npy_intp n = PyArray_SIZE(a);
  Ref iterator = Ref::check(PyArray_IterNew(reinterpret_cast<PyObject*>(a)));
  auto* it = reinterpret_cast<PyArrayIterObject*>(iterator.get());
  for (npy_intp i = 0; i < n; ++i) {
    PyObject* cell = *static_cast<PyObject**>(PyArray_ITER_DATA(it));
    if (!cell || !Py_IS_TYPE(cell, &VarType)) return false;
    PyArray_ITER_NEXT(it);
  }
  return true;
}

// The cells numpy's object `@` makes for a numeric A and plain variables X:
// cell = a_0 * x_0 + a_1 * x_1 + ..., so a LinExpr with the terms in k
// order, zero coefficients left out, constant 0.0; the int 0 for an empty
// inner dimension. Coefficient (i, kk, j) sits at a[i*ai + kk*ak + j*aj],
// variable at x[i*xi + kk*xk + j*xj]. A one-dimensional operand is a row on
// the left and a column on the right, and gives a result of one dimension
// less (a lone cell for two of them), as numpy's.
struct DenseProduct {
  const double* a;
  Py_ssize_t ai, ak, aj;
  const Elements* x;
  Py_ssize_t xi, xk, xj;
  npy_intp m, k, n;
};

Ref dense_kernel(const DenseProduct& d, int result_ndim, npy_intp* dims) {
  if (result_ndim > 0 && d.k > 0) {
    if (auto table = plain_variables(*d.x)) {
      RowsWriter out(result_ndim, dims, std::move(table), Py_ssize_t(d.m * d.n),
                     Py_ssize_t(d.m * d.n * d.k));
      for (npy_intp i = 0; i < d.m; ++i) {
        for (npy_intp j = 0; j < d.n; ++j) {
          const double* a = d.a + i * d.ai + j * d.aj;
          const Py_ssize_t x = i * d.xi + j * d.xj;
          for (npy_intp kk = 0; kk < d.k; ++kk) {
            const double coeff = a[kk * d.ak];
            if (coeff != 0.0) out.term(uint32_t(x + kk * d.xk), coeff);
          }
          out.end_cell(0.0);
        }
      }
      return out.finish();
    }
  }
  CollectorPause pause;
  Ref result;
  if (result_ndim > 0) result = Ref::check(PyArray_EMPTY(result_ndim, dims, NPY_OBJECT, 0));
  Ref lone;
  VarTerms terms(*d.x);  // after the cells' owners: see VarTerms
  for (npy_intp i = 0; i < d.m; ++i) {
    for (npy_intp j = 0; j < d.n; ++j) {
      Ref made = d.k == 0 ? Ref::check(PyLong_FromLong(0)) : VarTerms::new_cell(d.k);
      PyObject* cell = made.get();
      if (result_ndim == 0) {
        lone = std::move(made);
      } else {
        Py_XSETREF(static_cast<PyObject**>(PyArray_DATA(as_ndarray(result.get())))[i * d.n + j],
                   made.release());
      }
      if (d.k == 0) continue;
      const double* a = d.a + i * d.ai + j * d.aj;
      const Py_ssize_t x = i * d.xi + j * d.xj;
      terms.gather(cell, d.k, [&](Py_ssize_t kk) { return x + kk * d.xk; },
                   [&](Py_ssize_t kk) { return a[kk * d.ak]; });
    }
  }
  return result_ndim == 0 ? lone : result;
}

// numeric @ vars (`coefficients_left`) or vars @ numeric: the dense kernel
// when both are plain and their inner dimensions agree, else nothing.
Ref plain_dense_product(PyObject* numeric, PyObject* vars, bool coefficients_left) {
  if (!PyArray_CheckExact(numeric) || !PyArray_CheckExact(vars)) return Ref();
  auto* a = as_ndarray(numeric);
  auto* v = as_ndarray(vars);
  if (!is_numeric(a) || PyArray_NDIM(a) < 1 || PyArray_NDIM(a) > 2 || !holds_plain_vars(v))
    return Ref();
  auto* left = coefficients_left ? a : v;
  auto* right = coefficients_left ? v : a;
  const bool left_row = PyArray_NDIM(left) == 1, right_column = PyArray_NDIM(right) == 1;
  const npy_intp m = left_row ? 1 : PyArray_DIM(left, 0);
  const npy_intp k = PyArray_DIM(left, left_row ? 0 : 1);
  const npy_intp n = right_column ? 1 : PyArray_DIM(right, 1);
  if (PyArray_DIM(right, 0) != k) return Ref();
  Ref values = Ref::check(PyArray_FROM_OTF(numeric, NPY_FLOAT64, NPY_ARRAY_IN_ARRAY));
  Elements x(vars);
  // Row-major strides of the left (m x k) and right (k x n) operands.
  DenseProduct d{};
  d.a = static_cast<const double*>(PyArray_DATA(as_ndarray(values.get())));
  d.x = &x;
  d.m = m, d.k = k, d.n = n;
  if (coefficients_left) {
    d.ai = k, d.ak = 1, d.xk = n, d.xj = 1;
  } else {
    d.xi = k, d.xk = 1, d.ak = n, d.aj = 1;
  }
  npy_intp dims[2] = {m, n};
  if (left_row) dims[0] = n;
  return dense_kernel(d, int(!left_row) + int(!right_column), dims);
}

// left @ right with one array-like factor: the sparse kernels, the dense
// kernel, or numpy.
Ref product(PyObject* left, PyObject* right, bool vars_right, bool vars_left) {
  if (is_sparse(left) || is_sparse(right)) return sparse_matmul(left, right);
  Ref dense;
  if (vars_right) dense = plain_dense_product(left, right, true);
  if (vars_left) dense = plain_dense_product(right, left, false);
  if (dense) return dense;
  return Ref::check(PyNumber_MatrixMultiply(left, right));
}

Ref numpy_matmul(const Arg& left, const Arg& right) {
  Ref a = array_of(left), b = array_of(right);
  return wrap(Ref::check(PyNumber_MatrixMultiply(a.get(), b.get())).get(), true);
}

}  // namespace

Ref mv_matmul_a(const Arg& m, const Arg& arr) {
  return wrap(product(array_of(m).get(), arr.object, false, true).get(), false);
}
Ref ml_matmul_a(const Arg& m, const Arg& arr) {
  return wrap(product(array_of(m).get(), arr.object, false, false).get(), false);
}
Ref mq_matmul_a(const Arg& m, const Arg& arr) {
  return wrap(product(array_of(m).get(), arr.object, false, false).get(), true);
}

Ref a_matmul_mv(const Arg& arr, const Arg& x) {
  return wrap(product(arr.object, array_of(x).get(), true, false).get(), false);
}
Ref a_matmul_ml(const Arg& arr, const Arg& x) {
  return wrap(product(arr.object, array_of(x).get(), false, false).get(), false);
}
Ref a_matmul_mq(const Arg& arr, const Arg& x) {
  return wrap(product(arr.object, array_of(x).get(), false, false).get(), true);
}

Ref mv_matmul_mv(const Arg& m, const Arg& w) { return numpy_matmul(m, w); }
Ref mv_matmul_ml(const Arg& m, const Arg& w) { return numpy_matmul(m, w); }
Ref ml_matmul_mv(const Arg& m, const Arg& w) { return numpy_matmul(m, w); }
Ref ml_matmul_ml(const Arg& m, const Arg& w) { return numpy_matmul(m, w); }

}  // namespace zdd
