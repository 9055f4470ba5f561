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

namespace {

zdd::Ref linear_reading(PyObject* expr) {
  using namespace zdd;
  LinExprReader reader(expr);
  Ref terms = Ref::check(PyList_New(0));
  for (Py_ssize_t i = 0; i < reader.size(); ++i) {
    Ref term = Ref::check(Py_BuildValue("(dO)", reader.coeff(i), reader.var(i)));
    check(PyList_Append(terms.get(), term.get()));
  }
  return Ref::check(Py_BuildValue("(Od)", terms.get(), reader.constant()));
}

}  // namespace

// Until the model reads expressions, tests read them the way it will: through
// the readers, as ([(coeff, var)], constant) for a LinExpr and
// ([(coeff, var1, var2)], linear reading) for a QuadExpr. Not part of the
// Python interface.
extern "C" __attribute__((visibility("default"))) PyObject* derozozad_testing_read_expr(
    PyObject* expr) {
  using namespace zdd;
  return entry([&] {
    if (is_lin_expr(expr)) return linear_reading(expr).release();
    QuadExprReader reader(expr);
    Ref terms = Ref::check(PyList_New(0));
    for (Py_ssize_t i = 0; i < reader.size(); ++i) {
      const double coeff = reader.coeff(i);
      Ref first = Ref::borrow(reader.var1(i));
      Ref term = Ref::check(Py_BuildValue("(dOO)", coeff, first.get(), reader.var2(i)));
      check(PyList_Append(terms.get(), term.get()));
    }
    return Py_BuildValue("(ON)", terms.get(), linear_reading(reader.linear()).release());
  });
}
