// What MLinExpr and MQuadExpr share (see expression_array.hpp).
#include "expressions/expression_array.hpp"

#include "expressions/expressions.hpp"
#include "foundation/args.hpp"
#include "foundation/module_state.hpp"
#include "operators/dispatch.hpp"

namespace zdd {

namespace {

PyArrayObject* as_ndarray(PyObject* o) { return reinterpret_cast<PyArrayObject*>(o); }

// Calls `body(cell, i)` for every cell in row-major order (numpy's flat).
template <class F>
void for_each_cell(PyArrayObject* array, F&& body) {
  Ref flat = Ref::check(PyArray_Ravel(array, NPY_CORDER));
  auto* cells = as_ndarray(flat.get());
  const npy_intp n = PyArray_SIZE(cells);
  for (npy_intp i = 0; i < n; ++i) {
    Ref cell =
        Ref::check(PyArray_GETITEM(cells, static_cast<const char*>(PyArray_GETPTR1(cells, i))));
    body(cell.get(), i);
  }
}

PyObject* inplace_add(PyObject* self, PyObject* other) {
  return operator_entry([&] { return dispatch(kSumTable, self, other); });
}

// x -= y is x.__iadd__(-y), through the method a subclass may redefine.
PyObject* inplace_subtract(PyObject* self, PyObject* other) {
  return operator_entry([&] {
    Ref negated = negated_subtrahend(other);
    if (Py_TYPE(self)->tp_as_number->nb_inplace_add == inplace_add)
      return dispatch(kSumTable, self, negated.get());
    return Ref::check(PyObject_CallMethodOneArg(self, ZDD_NAME("__iadd__"), negated.get()));
  });
}

// *= takes a number or an array-like (a sparse matrix is none here).
PyObject* inplace_multiply(PyObject* self, PyObject* other) {
  return operator_entry([&] {
    Code right = kNoCode;
    if (is_number(other)) {
      right = kN;
    } else if (is_arraylike(other, false)) {
      right = kA;
    } else {
      raise_format(PyExc_TypeError, "unsupport operation *=: `%s` and `%s`", type_name(self),
                   type_name(other));
    }
    return dispatch(kProductTable, Arg{self, operand_code(self), 0.0}, Arg{other, right, 0.0});
  });
}

// What an assignment stores, read once, and whether it is or holds a
// quadratic expression. A number is read as its double (a complex one is
// refused): a cell that kept the number's own type would compute in it
// later, a float16 cell plus 70000 giving inf and a Decimal cell refusing a
// float. So an array of numbers becomes one of doubles, and a list, tuple or
// object array that holds numbers becomes an object array of its own with
// those read; without numbers to read, what was given is stored as given.
struct Stored {
  Ref value;
  bool quadratic = false;
};

Stored read_stored(PyObject* value) {
  if (PyObject_TypeCheck(value, &QuadExprType)) return {Ref::borrow(value), true};
  if (is_number(value)) return {Ref::check(PyFloat_FromDouble(number_value(value)))};
  if (PyArray_Check(value) && PyArray_TYPE(as_ndarray(value)) != NPY_OBJECT) {
    PyArrayObject* array = as_ndarray(value);
    // Neither boxed nor walked cell by cell: numpy stores a float64 array's
    // cells as floats. Arrays of text or dates are numpy's to refuse or keep.
    if (!PyArray_ISNUMBER(array)) return {Ref::borrow(value)};
    require_real_array(value);
    if (PyArray_TYPE(array) == NPY_DOUBLE && PyArray_NDIM(array) > 0) return {Ref::borrow(value)};
    Ref doubles = Ref::check(PyArray_FROM_OTF(value, NPY_DOUBLE, NPY_ARRAY_FORCECAST));
    // numpy would store a 0-d array whole as the object of one cell.
    if (PyArray_NDIM(as_ndarray(doubles.get())) == 0)
      return {Ref::check(PyArray_GETITEM(as_ndarray(doubles.get()),
                                         PyArray_BYTES(as_ndarray(doubles.get()))))};
    return {doubles};
  }
  if (!PyArray_Check(value) && !PyList_Check(value) && !PyTuple_Check(value))
    return {Ref::borrow(value)};
  // A copy of our own: reading a number can run Python code, which then
  // cannot change the cells being read, and a refusal leaves the user's
  // array as it was.
  Ref cells = Ref::check(
      PyArray_FROM_OTF(value, NPY_OBJECT, NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ENSURECOPY));
  auto** items = static_cast<PyObject**>(PyArray_DATA(as_ndarray(cells.get())));
  Stored stored{Ref::borrow(value)};
  bool read = false;
  for (npy_intp i = 0, n = PyArray_SIZE(as_ndarray(cells.get())); i < n; ++i) {
    if (!items[i] || PyFloat_CheckExact(items[i])) continue;
    if (PyObject_TypeCheck(items[i], &QuadExprType)) {
      stored.quadratic = true;
    } else if (is_number(items[i])) {
      Ref number = Ref::check(PyFloat_FromDouble(number_value(items[i])));
      Py_SETREF(items[i], number.release());
      read = true;
    }
  }
  if (read) stored.value = cells;
  return stored;
}

}  // namespace

PyObject* expression_array_new(const ArrayClass& c, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  return entry([&] {
    PyObject* array;
    parse_arguments({"new", {c.new_argument}, 1}, args, nargs, kwnames, &array);
    return wrap_array(c.type, array).release();
  });
}

PyObject* expression_array_zeros(const ArrayClass& c, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
  return entry([&] {
    PyObject* shape;
    parse_arguments({"zeros", {"shape"}, 1}, args, nargs, kwnames, &shape);
    Ref empty = Ref::check(PyObject_GetAttrString(state.numpy, "empty"));
    Ref kwargs = Ref::check(Py_BuildValue("{s:O}", "dtype", &PyBaseObject_Type));
    Ref shape_args = Ref::check(PyTuple_Pack(1, shape));
    Ref array = Ref::check(PyObject_Call(empty.get(), shape_args.get(), kwargs.get()));
    // Every cell its own empty expression: `z[0, 0] += x` changes one cell.
    // numpy.empty gives a contiguous array of None, nobody else's yet.
    auto* cells = static_cast<PyObject**>(PyArray_DATA(as_ndarray(array.get())));
    for (npy_intp i = 0, n = PyArray_SIZE(as_ndarray(array.get())); i < n; ++i) {
      PyObject* old = cells[i];
      cells[i] = c.new_cell().release();
      Py_XDECREF(old);
    }
    return wrap_array(c.type, array.get()).release();
  });
}

int expression_array_assign(const ArrayClass& c, PyObject* self, PyObject* key, PyObject* value) {
  return entry_int([&] {
    if (!value)
      raise_format(PyExc_NotImplementedError, "Subscript deletion not supported by %.200s",
                   c.type->tp_name);
    // An expression array stores its cells, not itself: `z[i, j] += x` gives
    // back a 0-d MLinExpr whose one cell belongs in z. numpy would store a
    // 0-d array whole as the object of one element, so its one cell goes
    // instead; an array of cells goes to a slice as it is.
    Ref stored = Ref::borrow(value);
    if (PyObject_TypeCheck(value, &MLinExprType) || PyObject_TypeCheck(value, &MQuadExprType)) {
      const HeldArray cells = held_array(value);
      stored = PyArray_NDIM(cells.get()) == 0
                   ? Ref::check(PyArray_GETITEM(cells.get(),
                                                static_cast<const char*>(PyArray_DATA(cells.get()))))
                   : Ref::borrow(cells.object());
    }
    const Stored read = read_stored(stored.get());
    // An MLinExpr's sums, products and rows read its cells as linear: a
    // quadratic one would surface far from here (`z[i] += x * x`, then
    // z.sum() an MLinExpr holding a QuadExpr), so it is refused now.
    if (c.type == &MLinExprType && (PyObject_TypeCheck(value, &MQuadExprType) || read.quadratic))
      raise_format(PyExc_TypeError, "cannot store `%s` in an MLinExpr: its cells are linear",
                   type_name(value));
    return check(PyObject_SetItem(held_array(self).object(), key, read.value.get()));
  });
}

PyObject* expression_array_clear(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                                 PyObject* kwnames) {
  return entry([&] {
    parse_no_arguments("clear", nargs, kwnames);
    for_each_cell(held_array(self).get(), [](PyObject* cell, npy_intp) {
      Ref r = Ref::check(PyObject_CallMethodNoArgs(cell, ZDD_NAME("clear")));
    });
    return new_none();
  });
}

PyObject* expression_array_get_value(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                                     PyObject* kwnames) {
  return entry([&] {
    parse_no_arguments("getValue", nargs, kwnames);
    const HeldArray held = held_array(self);
    PyArrayObject* array = held.get();
    Ref values =
        Ref::check(PyArray_EMPTY(PyArray_NDIM(array), PyArray_DIMS(array), NPY_FLOAT64, 0));
    auto* out = as_ndarray(values.get());
    auto* data = static_cast<char*>(PyArray_DATA(out));
    for_each_cell(array, [&](PyObject* cell, npy_intp i) {
      Ref value = Ref::check(PyObject_CallMethodNoArgs(cell, ZDD_NAME("getValue")));
      check(PyArray_SETITEM(out, data + i * npy_intp(sizeof(double)), value.get()));
    });
    return values.release();
  });
}

void fill_expression_array_number_slots(PyNumberMethods& number) {
  number.nb_inplace_add = inplace_add;
  number.nb_inplace_subtract = inplace_subtract;
  number.nb_inplace_multiply = inplace_multiply;
}

}  // namespace zdd
