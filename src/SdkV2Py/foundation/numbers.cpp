#include "foundation/numbers.hpp"

#include "foundation/numpy.hpp"

namespace zdd {

bool is_complex(PyObject* o) {
  if (PyComplex_Check(o) || PyArray_IsScalar(o, ComplexFloating)) return true;
  if (!PyArray_Check(o)) return false;
  auto* a = reinterpret_cast<PyArrayObject*>(o);
  if (PyArray_ISCOMPLEX(a)) return true;
  // float() of a one-element object array is float() of its element.
  if (PyArray_TYPE(a) != NPY_OBJECT || PyArray_SIZE(a) != 1) return false;
  Ref item = Ref::check(PyArray_GETITEM(a, static_cast<const char*>(PyArray_DATA(a))));
  // The element may be the array itself: the depth limit ends the descent
  // with RecursionError, as it ends float()'s.
  if (Py_EnterRecursiveCall(" while reading a number")) throw PyError{};
  bool complex;
  try {
    complex = is_complex(item.get());
  } catch (...) {
    if (!caught_forced_unwind()) Py_LeaveRecursiveCall();
    throw;
  }
  Py_LeaveRecursiveCall();
  return complex;
}

void refuse_complex(PyObject* o) {
  raise_format(PyExc_TypeError, "must be real number, not %.200s", Py_TYPE(o)->tp_name);
}

double number_value(PyObject* o) {
  if (PyFloat_CheckExact(o)) return PyFloat_AS_DOUBLE(o);
  if (is_complex(o)) refuse_complex(o);
  const double v = PyFloat_AsDouble(o);
  if (v == -1.0 && PyErr_Occurred()) throw PyError{};
  return v;
}

double float_value(PyObject* o) {
  if (PyFloat_CheckExact(o)) return PyFloat_AS_DOUBLE(o);
  if (is_complex(o)) refuse_complex(o);
  Ref value = Ref::check(PyNumber_Float(o));
  return PyFloat_AS_DOUBLE(value.get());
}

void require_real_array(PyObject* array) {
  if (PyArray_Check(array) && PyArray_ISCOMPLEX(reinterpret_cast<PyArrayObject*>(array)))
    refuse_complex(array);
}

}  // namespace zdd
