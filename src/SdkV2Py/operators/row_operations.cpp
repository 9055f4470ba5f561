// Array operations over rows (see row_operations.hpp).
//
// The cells they stand for, as the typed functions make them (sums.cpp,
// products.cpp), with x, y variables, e, f expressions and n a number:
//   x + y: [x, y], constant 0          e + x, x + e: [e..., x], 0 + c_e
//   e + f: [e..., f...], c_f + (0 + c_e)
//   x + n: [x], 0 + n                  e + n: [e...], (0 + c_e) + n
//   x * n: [n x] (nothing for n == 0), 0
//   e * n: [n e...], c_e n + 0 (an empty expression for n == 0)
// and a sum along an axis adds the cells in index order, each partial sum
// an expression: [c0..., c1..., ...], constants r = c_0, r = c_k + (0 + r).
#include "operators/row_operations.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "expressions/expressions.hpp"
#include "expressions/linear_rows.hpp"
#include "foundation/numpy.hpp"
#include "objects/array_wrapper.hpp"
#include "objects/objects.hpp"

namespace zdd {

namespace {

PyArrayObject* as_ndarray(PyObject* o) { return reinterpret_cast<PyArrayObject*>(o); }

// One operand as the operations read it.
struct Source {
  enum Kind { kNumber, kNumbers, kVars, kRows };
  Kind kind = kNumber;
  int nd = 0;
  npy_intp dims[NPY_MAXDIMS] = {};
  double number = 0.0;                           // kNumber
  Ref held;                                      // the array read (kNumbers, kVars)
  const double* values = nullptr;                // kNumbers, row-major
  std::shared_ptr<const ElementTable> elements;  // kVars (cell i: element i), kRows
  std::shared_ptr<const LinearRowsData> rows;    // kRows

  int rank() const { return kind == kRows ? 2 : kind == kVars ? 1 : 0; }
  Py_ssize_t cells() const {
    Py_ssize_t n = 1;
    for (int k = 0; k < nd; ++k) n *= dims[k];
    return n;
  }
};

void take_shape(Source& s, PyArrayObject* a) {
  s.nd = PyArray_NDIM(a);
  std::copy(PyArray_DIMS(a), PyArray_DIMS(a) + s.nd, s.dims);
}

// The numbers numpy turns into Python numbers whose operations with a cell
// take their float value.
bool is_numeric(PyArrayObject* a) {
  const int type = PyArray_TYPE(a);
  return PyArray_ISBOOL(a) || PyArray_ISINTEGER(a) || type == NPY_HALF || type == NPY_FLOAT ||
         type == NPY_DOUBLE;
}

bool read_numbers(PyObject* o, Source& s) {
  if (PyFloat_CheckExact(o) || PyLong_CheckExact(o)) {  // neg_array's -1
    s.kind = Source::kNumber;
    s.number = PyFloat_AsDouble(o);
    if (s.number == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();  // numpy's own way raises it again
      return false;
    }
    return true;
  }
  Ref array;
  if (PyArray_CheckExact(o)) {
    array = Ref::borrow(o);
  } else if (PyList_CheckExact(o) || PyTuple_CheckExact(o)) {
    array = Ref::steal(PyArray_FROM_O(o));
    if (!array) {
      PyErr_Clear();  // numpy's own way raises it again
      return false;
    }
  } else {
    return false;
  }
  PyArrayObject* a = as_ndarray(array.get());
  if (!is_numeric(a)) return false;
  s.held = Ref::check(PyArray_FROM_OTF(array.get(), NPY_FLOAT64, NPY_ARRAY_C_CONTIGUOUS |
                                                                    NPY_ARRAY_ALIGNED |
                                                                    NPY_ARRAY_FORCECAST));
  s.kind = Source::kNumbers;
  take_shape(s, as_ndarray(s.held.get()));
  s.values = static_cast<const double*>(PyArray_DATA(as_ndarray(s.held.get())));
  return true;
}

// The cells of an MVar as a table of exact Var handles in row-major order.
bool read_vars(PyObject* mvar, Source& s, bool contiguous_only) {
  const HeldArray held = held_array(mvar);
  PyArrayObject* array = held.get();
  if (PyArray_TYPE(array) != NPY_OBJECT) return false;
  if (contiguous_only && !PyArray_IS_C_CONTIGUOUS(array)) return false;
  Ref flat = PyArray_IS_C_CONTIGUOUS(array) ? Ref::borrow(reinterpret_cast<PyObject*>(array))
                                            : Ref::check(PyArray_NewCopy(array, NPY_CORDER));
  auto** cells = static_cast<PyObject**>(PyArray_DATA(as_ndarray(flat.get())));
  const npy_intp n = PyArray_SIZE(array);
  if (size_t(n) > kMaxElements) return false;
  auto table = std::make_shared<ElementTable>();
  table->items.reserve(size_t(n));
  for (npy_intp i = 0; i < n; ++i) {
    if (!cells[i] || !Py_IS_TYPE(cells[i], &VarType)) return false;  // the table lets go
    Py_INCREF(cells[i]);
    table->items.push_back(cells[i]);
  }
  s.kind = Source::kVars;
  take_shape(s, array);
  s.elements = std::move(table);
  return true;
}

bool read_rows(PyObject* mlinexpr, Source& s) {
  std::shared_ptr<const LinearRowsData> rows = shared_rows(mlinexpr);
  if (!rows) return false;
  s.kind = Source::kRows;
  s.rows = std::move(rows);
  s.elements = s.rows->elements;
  s.nd = s.rows->nd;
  std::copy(s.rows->dims, s.rows->dims + s.nd, s.dims);
  return true;
}

bool read_source(const Arg& a, Source& s) {
  switch (a.code) {
    case kN:
      s.kind = Source::kNumber;
      s.number = a.number;
      return true;
    case kA:
      return read_numbers(a.object, s);
    case kMV:
      return Py_IS_TYPE(a.object, &MVarType) && read_vars(a.object, s, false);
    case kML:
      return read_rows(a.object, s);
    default:
      return false;
  }
}

// numpy's broadcast shape of two shapes (a number has none), or false.
bool broadcast_shape(const Source& a, const Source& b, int& nd, npy_intp* dims) {
  nd = std::max(a.nd, b.nd);
  for (int k = 0; k < nd; ++k) {
    const int ka = k - (nd - a.nd), kb = k - (nd - b.nd);
    const npy_intp da = ka >= 0 ? a.dims[ka] : 1, db = kb >= 0 ? b.dims[kb] : 1;
    if (da != db && da != 1 && db != 1) return false;
    dims[k] = da == 1 ? db : da;
  }
  return true;
}

// The row-major positions in `s` of the cells of a broadcast result, in the
// result's row-major order.
class Broadcast {
 public:
  Broadcast(const Source& s, int nd, const npy_intp* dims) : nd_(nd), dims_(dims) {
    identity_ = s.kind == Source::kNumber ||
                (s.nd == nd && std::equal(s.dims, s.dims + nd, dims));
    Py_ssize_t stride = 1;
    for (int k = nd - 1; k >= 0; --k) {
      const int ks = k - (nd - s.nd);
      const npy_intp d = ks >= 0 ? s.dims[ks] : 1;
      strides_[k] = d == 1 ? 0 : stride;
      stride *= d;
      index_[k] = 0;
    }
  }
  Py_ssize_t position() const { return identity_ ? count_ : position_; }
  void next() {
    ++count_;
    if (identity_) return;
    for (int k = nd_ - 1; k >= 0; --k) {
      position_ += strides_[k];
      if (++index_[k] < dims_[k]) return;
      position_ -= strides_[k] * index_[k];
      index_[k] = 0;
    }
  }

 private:
  int nd_;
  const npy_intp* dims_;
  bool identity_;
  Py_ssize_t count_ = 0;
  Py_ssize_t position_ = 0;
  Py_ssize_t strides_[NPY_MAXDIMS];
  npy_intp index_[NPY_MAXDIMS];
};

// The table a result's terms name, and where each source's elements start
// in it: the one both share, or the two one after the other.
struct MergedTable {
  std::shared_ptr<const ElementTable> table;
  uint32_t offset_a = 0, offset_b = 0;
};

bool merge_tables(const Source& a, const Source& b, MergedTable& m) {
  if (!a.elements || !b.elements || a.elements == b.elements) {
    m.table = a.elements ? a.elements : b.elements;
    return true;
  }
  const size_t na = a.elements->items.size(), nb = b.elements->items.size();
  if (na + nb > kMaxElements) return false;
  auto table = std::make_shared<ElementTable>();
  table->items.reserve(na + nb);
  for (const auto* source : {a.elements.get(), b.elements.get()})
    for (PyObject* item : source->items) {
      Py_INCREF(item);
      table->items.push_back(item);
    }
  m.table = std::move(table);
  m.offset_b = uint32_t(na);
  return true;
}

// The terms of cell `i` of `s` (variables or rows), each times `scale` when
// `scaled`, their elements moved by `offset`.
void terms_of(RowsWriter& out, const Source& s, Py_ssize_t i, uint32_t offset, double scale,
              bool scaled) {
  if (s.kind == Source::kVars) {
    out.term(uint32_t(i) + offset, scale);
    return;
  }
  const LinearRowsData& r = *s.rows;
  for (Py_ssize_t t = r.starts[size_t(i)], end = r.starts[size_t(i) + 1]; t < end; ++t)
    out.term(r.element[size_t(t)] + offset,
             scaled ? r.coeffs[size_t(t)] * scale : r.coeffs[size_t(t)]);
}

double constant_of(const Source& s, Py_ssize_t i) { return s.rows->constants[size_t(i)]; }

double number_at(const Source& s, Py_ssize_t i) {
  return s.kind == Source::kNumber ? s.number : s.values[i];
}

Py_ssize_t terms_in(const Source& s) {
  return s.kind == Source::kRows ? s.rows->terms() : s.kind == Source::kVars ? s.cells() : 0;
}

}  // namespace

Ref rows_elementwise(Elementwise op, const Arg& first, const Arg& second) {
  Source a, b;
  if (!read_source(first, a) || !read_source(second, b)) return Ref();
  const bool a_number = a.rank() == 0, b_number = b.rank() == 0;
  if (a_number && b_number) return Ref();
  if (op == Elementwise::kMultiply && !a_number && !b_number) return Ref();  // quadratic
  int nd;
  npy_intp dims[NPY_MAXDIMS];
  if (!broadcast_shape(a, b, nd, dims)) return Ref();
  Py_ssize_t cells = 1;
  for (int k = 0; k < nd; ++k) cells *= dims[k];
  if (cells == 0) return Ref();
  MergedTable merged;
  if (!merge_tables(a, b, merged)) return Ref();
  // Terms: each operand's, as often as broadcasting repeats its cells.
  const Py_ssize_t terms = terms_in(a) * (cells / std::max<Py_ssize_t>(a.cells(), 1)) +
                           terms_in(b) * (cells / std::max<Py_ssize_t>(b.cells(), 1));
  RowsWriter out(nd, dims, merged.table, cells, terms);
  Broadcast ia(a, nd, dims), ib(b, nd, dims);
  for (Py_ssize_t r = 0; r < cells; ++r, ia.next(), ib.next()) {
    const Py_ssize_t i = ia.position(), j = ib.position();
    if (op == Elementwise::kAdd && !a_number && !b_number) {
      // The higher-ranked operand first, else the written order.
      const bool swap = b.rank() > a.rank();
      const Source& p = swap ? b : a;
      const Source& q = swap ? a : b;
      const Py_ssize_t pi = swap ? j : i, qi = swap ? i : j;
      terms_of(out, p, pi, swap ? merged.offset_b : merged.offset_a, 1.0, false);
      terms_of(out, q, qi, swap ? merged.offset_a : merged.offset_b, 1.0, false);
      double constant = p.kind == Source::kRows ? 0.0 + constant_of(p, pi) : 0.0;
      if (q.kind == Source::kRows) constant = constant_of(q, qi) + constant;
      out.end_cell(constant);
      continue;
    }
    const Source& x = a_number ? b : a;
    const Py_ssize_t xi = a_number ? j : i;
    const uint32_t offset = a_number ? merged.offset_b : merged.offset_a;
    const double n = a_number ? number_at(a, i) : number_at(b, j);
    if (op == Elementwise::kAdd) {
      terms_of(out, x, xi, offset, 1.0, false);
      out.end_cell((x.kind == Source::kRows ? 0.0 + constant_of(x, xi) : 0.0) + n);
    } else if (n == 0.0) {
      out.end_cell(0.0);  // x * 0 stores no term, e * 0 is a new empty expression
    } else {
      terms_of(out, x, xi, offset, n, true);
      out.end_cell(x.kind == Source::kRows ? constant_of(x, xi) * n + 0.0 : 0.0);
    }
  }
  return out.finish();
}

Ref rows_sum(PyObject* array_object, PyObject* axis) {
  Source s;
  if (holds_rows(array_object)) {
    read_rows(array_object, s);
  } else if (!Py_IS_TYPE(array_object, &MVarType) || !read_vars(array_object, s, true)) {
    // numpy reads other layouts in its own order
    return Ref();
  }
  // The axis summed over: all of them (the cells in row-major order), or one.
  int along = -1;
  if (axis && axis != Py_None) {
    if (!PyLong_CheckExact(axis)) return Ref();
    const long k = PyLong_AsLong(axis);
    if (k == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      return Ref();
    }
    if (k < -s.nd || k >= s.nd) return Ref();  // numpy's AxisError
    along = int(k < 0 ? k + s.nd : k);
  }
  const Py_ssize_t length = along < 0 ? s.cells() : s.dims[along];
  if (length < 2) return Ref();  // a lone cell comes back itself, none gives 0
  int nd = 0;
  npy_intp dims[NPY_MAXDIMS];
  Py_ssize_t inner = 1;  // cells between two summed ones
  for (int k = 0; k < s.nd && along >= 0; ++k) {
    if (k == along) continue;
    dims[nd++] = s.dims[k];
    if (k > along) inner *= s.dims[k];
  }
  const Py_ssize_t cells = s.cells() / length;
  if (along < 0) inner = 1;
  RowsWriter out(nd, dims, s.elements, cells, terms_in(s));
  for (Py_ssize_t r = 0; r < cells; ++r) {
    // Result cell r: outer index r / inner, inner index r % inner.
    const Py_ssize_t base = (r / inner) * length * inner + r % inner;
    double constant = 0.0;
    for (Py_ssize_t k = 0; k < length; ++k) {
      const Py_ssize_t i = base + k * inner;
      terms_of(out, s, i, 0, 1.0, false);
      if (s.kind != Source::kRows) continue;
      constant = k == 0 ? constant_of(s, i) : constant_of(s, i) + (0.0 + constant);
    }
    out.end_cell(constant);
  }
  return out.finish();
}

}  // namespace zdd
