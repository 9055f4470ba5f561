// How the array cells of the sum and product tables build their object
// arrays (see elementwise.hpp).
#include "operators/elementwise.hpp"

#include <algorithm>
#include <utility>

#include "expressions/expressions.hpp"
#include "foundation/args.hpp"
#include "foundation/module_state.hpp"
#include "foundation/numpy.hpp"
#include "objects/array_wrapper.hpp"
#include "objects/objects.hpp"
#include "operators/row_operations.hpp"

namespace zdd {

namespace {

PyArrayObject* as_ndarray(PyObject* o) { return reinterpret_cast<PyArrayObject*>(o); }

// What numpy is given for an operand: the object array of a matrix operand,
// a number as a Python float, any other operand itself.
Ref numpy_operand(const Arg& operand) {
  switch (operand.code) {
    case kN:
      return Ref::check(PyFloat_FromDouble(operand.number));
    case kMV:
    case kML:
    case kMQ:
      return array_of(operand);
    default:
      return Ref::borrow(operand.object);
  }
}

int degree(const Arg& a) {
  switch (a.code) {
    case kN:
    case kA:
      return 0;
    case kQ:
    case kMQ:
      return 2;
    default:
      return 1;
  }
}

// The array of the result of `a <op> b` in its wrapper.
Ref wrap(PyObject* array, Elementwise op, const Arg& a, const Arg& b) {
  const bool quadratic =
      op == Elementwise::kAdd ? std::max(degree(a), degree(b)) == 2 : degree(a) + degree(b) == 2;
  return quadratic ? new_mquad_expr(array) : new_mlin_expr(array);
}

PyObject* apply(Elementwise op, PyObject* x, PyObject* b) {
  return op == Elementwise::kAdd ? PyNumber_Add(x, b) : PyNumber_Multiply(x, b);
}

// The element functions numpy's vectorize is given for an ndarray subclass:
// x -> x + b and x -> x * b, with b bound as the function's self.
PyObject* add_element(PyObject* b, PyObject* x) { return PyNumber_Add(x, b); }
PyObject* multiply_element(PyObject* b, PyObject* x) { return PyNumber_Multiply(x, b); }
PyMethodDef kAddElement = {"<lambda>", add_element, METH_O, nullptr};
PyMethodDef kMultiplyElement = {"<lambda>", multiply_element, METH_O, nullptr};

Ref call_numpy(const char* function, PyObject* arg) {
  Ref f = Ref::check(PyObject_GetAttrString(state.numpy, function));
  return Ref::check(PyObject_CallOneArg(f.get(), arg));
}

Ref numpy_vectorize(Elementwise op, PyObject* array, PyObject* b) {
  Ref element =
      Ref::check(PyCFunction_New(op == Elementwise::kAdd ? &kAddElement : &kMultiplyElement, b));
  Ref vectorized = call_numpy("vectorize", element.get());
  return Ref::check(PyObject_CallOneArg(vectorized.get(), array));
}

// vectorize's result: the outputs as an array of the element type of the
// first output (an object array for the module's expressions, always).
Ref typed_like_first(PyObject* out, PyObject* first) {
  if (Py_IS_TYPE(first, &LinExprType) || Py_IS_TYPE(first, &QuadExprType)) return Ref::borrow(out);
  Ref dtype = Ref::check(PyObject_GetAttrString(call_numpy("asarray", first).get(), "dtype"));
  Ref code = Ref::check(PyObject_GetAttrString(dtype.get(), "char"));
  // numpy hands back a 0-d output as the lone object itself.
  PyObject* outputs = PyArray_NDIM(as_ndarray(out)) == 0 ? first : out;
  Ref asanyarray = Ref::check(PyObject_GetAttrString(state.numpy, "asanyarray"));
  Ref kwargs = Ref::check(Py_BuildValue("{s:O}", "dtype", code.get()));
  Ref args = Ref::check(PyTuple_Pack(1, outputs));
  return Ref::check(PyObject_Call(asanyarray.get(), args.get(), kwargs.get()));
}

// The handle classes and MConstr, which numpy holds as one object; told
// apart without numpy's probes (each goes through their attribute lookup).
bool is_handle_object(PyObject* o) {
  for (PyTypeObject* t :
       {&ConstrType, &PsdVarType, &PsdConstrType, &SOSType, &GenConstrType, &MConstrType})
    if (PyObject_TypeCheck(o, t)) return true;
  return false;
}

// An array-like numpy holds as one object is refused (see elementwise.hpp).
void require_array_like(Elementwise op, const Arg& modelling, const Arg& array_like) {
  PyObject* o = array_like.object;
  if (PyArray_Check(o) || PyList_Check(o) || PyTuple_Check(o)) return;
  if (PyObject_TypeCheck(o, &PsdExprType)) return;
  bool whole = is_handle_object(o);
  if (!whole) {
    Ref a = Ref::check(PyArray_FromAny(o, PyArray_DescrFromType(NPY_OBJECT), 0, 0, 0, nullptr));
    whole = PyArray_NDIM(as_ndarray(a.get())) == 0 &&
            *static_cast<PyObject**>(PyArray_DATA(as_ndarray(a.get()))) == o;
  }
  if (whole)
    raise_format(PyExc_TypeError, "unsupported operand type(s) for %s: `%s` and `%s`",
                 op == Elementwise::kAdd ? "+" : "*", type_name(modelling.object), type_name(o));
}

// --- Cell by cell, without numpy's object loop

// One operand of numpy's elementwise operator as the loop below reads it: a
// number, or a C-contiguous ndarray of float64 or of objects.
struct CellSource {
  PyArrayObject* array = nullptr;  // NULL: `number` stands for every cell
  double number = 0.0;
  bool objects = false;
};

bool read_source(PyObject* o, CellSource& s) {
  if (PyFloat_CheckExact(o)) {
    s.number = PyFloat_AS_DOUBLE(o);
    return true;
  }
  if (PyLong_CheckExact(o)) {
    s.number = PyLong_AsDouble(o);
    if (s.number == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();  // numpy's loop raises it, at the first cell
      return false;
    }
    return true;
  }
  if (!PyArray_CheckExact(o)) return false;
  PyArrayObject* a = as_ndarray(o);
  if (PyArray_NDIM(a) == 0 || PyArray_SIZE(a) == 0 || !PyArray_IS_C_CONTIGUOUS(a) ||
      !PyArray_ISALIGNED(a) || !PyArray_ISNOTSWAPPED(a))
    return false;
  if (PyArray_TYPE(a) != NPY_DOUBLE && PyArray_TYPE(a) != NPY_OBJECT) return false;
  s.array = a;
  s.objects = PyArray_TYPE(a) == NPY_OBJECT;
  return true;
}

// The code of an exact Var, LinExpr or QuadExpr cell, kNoCode otherwise.
Code cell_code(PyObject* cell) {
  if (!cell) return kNoCode;
  PyTypeObject* t = Py_TYPE(cell);
  if (t == &VarType) return kV;
  if (t == &LinExprType) return kL;
  if (t == &QuadExprType) return kQ;
  return kNoCode;
}

Arg cell_arg(const CellSource& s, npy_intp i) {
  if (!s.array) return Arg{nullptr, kN, s.number};
  if (!s.objects) return Arg{nullptr, kN, static_cast<const double*>(PyArray_DATA(s.array))[i]};
  PyObject* cell = static_cast<PyObject**>(PyArray_DATA(s.array))[i];
  return Arg{cell, cell_code(cell), 0.0};
}

// The table cell numpy's element operation reaches for two cells, x not a
// number: the operator of x, which takes a number's float value (a number
// on the left hands the operation to the cell on its right). NULL when the
// table has none.
const Cell* element_operation(const DispatchTable& table, const Arg& x, const Arg& y) {
  if (x.code == kNoCode || x.code == kN || y.code == kNoCode) return nullptr;
  const Cell& cell = table.cells[x.code][y.code];
  return cell.operation ? &cell : nullptr;
}

// numpy's `first <op> second` when it would only apply the operators of
// exact Var, LinExpr and QuadExpr cells to each other and to float64 values
// or a number, over arrays of one shape (no broadcasting) in C order: the
// same typed functions called directly, in the same order, into an object
// array of that shape. Empty when numpy has to do it (any other operand,
// cell or shape, or a pair of cells the operator refuses: numpy raises that
// error); the cells made until then are dropped, the operands unchanged.
Ref cell_by_cell(Elementwise op, PyObject* first, PyObject* second) {
  CellSource a, b;
  if (!read_source(first, a) || !read_source(second, b)) return Ref();
  if (!(a.objects || b.objects)) return Ref();
  PyArrayObject* shape = a.array ? a.array : b.array;
  if (a.array && b.array && !PyArray_SAMESHAPE(a.array, b.array)) return Ref();
  const DispatchTable& table = op == Elementwise::kAdd ? kSumTable : kProductTable;
  Ref out = Ref::check(PyArray_EMPTY(PyArray_NDIM(shape), PyArray_DIMS(shape), NPY_OBJECT, 0));
  auto** cells = static_cast<PyObject**>(PyArray_DATA(as_ndarray(out.get())));
  for (npy_intp i = 0, n = PyArray_SIZE(shape); i < n; ++i) {
    Arg x = cell_arg(a, i), y = cell_arg(b, i);
    if (x.code == kN) std::swap(x, y);
    const Cell* cell = element_operation(table, x, y);
    if (!cell) return Ref();
    Ref r = cell->swapped ? cell->operation(y, x) : cell->operation(x, y);
    Py_XSETREF(cells[i], r.release());
  }
  return out;
}

}  // namespace

Ref array_of(const Arg& operand) { return Ref::borrow(held_array(operand.object).object()); }

Ref numpy_elementwise(Elementwise op, const Arg& first, const Arg& second) {
  if (Ref rows = rows_elementwise(op, first, second)) return rows;
  Ref a = numpy_operand(first), b = numpy_operand(second);
  Ref result = cell_by_cell(op, a.get(), b.get());
  if (!result) result = Ref::check(apply(op, a.get(), b.get()));
  return wrap(result.get(), op, first, second);
}

// One call of the element operation per cell, in row-major order, each
// result stored straight into a new object array of the input's shape.
Ref spread(Elementwise op, const Arg& array_side, const Arg& other) {
  Ref source = numpy_operand(array_side);
  Ref input = Ref::check(PyArray_FromAny(source.get(), nullptr, 0, 0, 0, nullptr));
  PyArrayObject* in = as_ndarray(input.get());
  if (PyArray_SIZE(in) == 0)
    raise(PyExc_ValueError, "cannot call `vectorize` on size 0 inputs unless `otypes` is set");
  if (!PyArray_CheckExact(input.get()))
    return wrap(numpy_vectorize(op, input.get(), other.object).get(), op, array_side, other);
  Ref out = Ref::check(PyArray_EMPTY(PyArray_NDIM(in), PyArray_DIMS(in), NPY_OBJECT, 0));
  auto** cells = static_cast<PyObject**>(PyArray_DATA(as_ndarray(out.get())));
  Ref iterator = Ref::check(PyArray_IterNew(input.get()));
  auto* it = reinterpret_cast<PyArrayIterObject*>(iterator.get());
  for (npy_intp i = 0; i < PyArray_SIZE(in); ++i) {
    Ref x = Ref::check(PyArray_GETITEM(in, static_cast<const char*>(PyArray_ITER_DATA(it))));
    Py_XSETREF(cells[i], checked(apply(op, x.get(), other.object)));
    PyArray_ITER_NEXT(it);
  }
  return wrap(typed_like_first(out.get(), cells[0]).get(), op, array_side, other);
}

Ref scalar_with_array_like(Elementwise op, const Arg& x, const Arg& arr) {
  require_array_like(op, x, arr);
  return spread(op, arr, x);
}

Ref matrix_with_array_like(Elementwise op, const Arg& m, const Arg& arr) {
  require_array_like(op, m, arr);
  return numpy_elementwise(op, arr, m);
}

}  // namespace zdd
