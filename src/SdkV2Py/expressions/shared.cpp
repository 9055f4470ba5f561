// What the expression classes share: their coefficient and position rules.
#include "expressions/expressions.hpp"
#include "foundation/args.hpp"

namespace zdd {

bool is_zero_coefficient(PyObject* coeff) {
  if (PyFloat_CheckExact(coeff)) return PyFloat_AS_DOUBLE(coeff) == 0.0;
  Ref zero = Ref::check(PyLong_FromLong(0));
  return check(PyObject_RichCompareBool(coeff, zero.get(), Py_EQ));
}

Py_ssize_t term_position(PyObject* index, Py_ssize_t size) {
  const int i = to_c_int(index);
  if (i < 0 || i >= size) raise(PyExc_IndexError, "list index out of range");
  return i;
}

std::vector<Py_ssize_t> removed_position(PyObject* item, Py_ssize_t size) {
  int overflow = 0;
  const long long p = PyLong_AsLongLongAndOverflow(item, &overflow);
  if (p == -1 && PyErr_Occurred()) throw PyError{};
  if (overflow || p < 0 || p >= size) return {};
  return {Py_ssize_t(p)};
}

}  // namespace zdd
