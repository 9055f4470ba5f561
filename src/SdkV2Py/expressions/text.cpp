// Expression text: the term writer and the length limit every expression's
// text is built with. Numbers are written by Python's own str() of the
// number (a Python float for the double coefficients), so the shortest
// round-trip form, "inf", "nan" and "1e-05" are exactly Python's.
#include <cmath>

#include "expressions/expressions.hpp"
#include "foundation/module_state.hpp"
#include "objects/objects.hpp"
#include "operators/operand.hpp"

namespace zdd {

namespace {

constexpr Py_ssize_t kTextLimit = 250;

bool is_empty_name(PyObject* name) {
  return !name || name == Py_None || PyUnicode_GET_LENGTH(name) == 0;
}

void append(PyObject* pieces, PyObject* text) { check(PyList_Append(pieces, text)); }

void append_str(PyObject* pieces, PyObject* value) {
  Ref text = Ref::check(PyObject_Str(value));
  append(pieces, text.get());
}

// The names after the coefficient: " * " before the first unless the
// coefficient was left out, then " ^ 2" or " * " and the second.
void append_names(PyObject* pieces, bool unit, PyObject* name, PyObject* name2, bool square) {
  if (!is_empty_name(name)) {
    if (!unit) append(pieces, ZDD_NAME(" * "));
    append(pieces, name);
  }
  if (!is_empty_name(name2)) {
    if (square) {
      append(pieces, ZDD_NAME(" ^ 2"));
    } else {
      append(pieces, ZDD_NAME(" * "));
      append(pieces, name2);
    }
  }
}

bool compare(PyObject* value, long number, int op) {
  Ref other = Ref::check(PyLong_FromLong(number));
  return check(PyObject_RichCompareBool(value, other.get(), op));
}

}  // namespace

void append_term(PyObject* pieces, double coeff, PyObject* name, PyObject* name2, bool square) {
  if (coeff == 0.0) return;
  const double magnitude = std::fabs(coeff);
  append(pieces, coeff >= 0 ? ZDD_NAME(" + ") : ZDD_NAME(" - "));
  const bool unit = magnitude == 1.0;
  if (!unit || is_empty_name(name)) {
    Ref value = Ref::check(PyFloat_FromDouble(magnitude));
    append_str(pieces, value.get());
  }
  append_names(pieces, unit, name, name2, square);
}

void append_term(PyObject* pieces, PyObject* coeff, PyObject* name, PyObject* name2, bool square) {
  if (PyFloat_CheckExact(coeff)) {
    append_term(pieces, PyFloat_AS_DOUBLE(coeff), name, name2, square);
    return;
  }
  if (!is_number(coeff)) {
    // A coefficient matrix: its shape stands for it.
    Ref shape = Ref::check(PyObject_GetAttrString(coeff, "shape"));
    Ref rows = Ref::check(PySequence_GetItem(shape.get(), 0));
    Ref cols = Ref::check(PySequence_GetItem(shape.get(), 1));
    Ref text = Ref::check(PyUnicode_FromFormat("(%S, %S)", rows.get(), cols.get()));
    append(pieces, ZDD_NAME(" + "));
    append(pieces, text.get());
    append(pieces, ZDD_NAME(" * "));
    append_str(pieces, name ? name : Py_None);
    return;
  }
  if (compare(coeff, 0, Py_EQ)) return;
  Ref magnitude = Ref::check(PyNumber_Absolute(coeff));
  append(pieces, compare(coeff, 0, Py_GE) ? ZDD_NAME(" + ") : ZDD_NAME(" - "));
  const bool unit = compare(magnitude.get(), 1, Py_EQ);
  if (!unit || is_empty_name(name)) append_str(pieces, magnitude.get());
  append_names(pieces, unit, name, name2, square);
}

void append_linear_text(PyObject* pieces, PyObject* lin) {
  Ref linear = Ref::check(PyObject_Str(lin));
  // The text inside "<LinExpr: " and ">".
  const Py_ssize_t length = PyUnicode_GET_LENGTH(linear.get());
  Ref inner = Ref::check(PyUnicode_Substring(linear.get(), 10, length > 11 ? length - 1 : 10));
  if (PyUnicode_GET_LENGTH(inner.get()) == 0) return;
  // The LinExpr's text starts "- " when its first term is negative.
  const bool minus = PyUnicode_Tailmatch(inner.get(), ZDD_NAME("- "), 0, 2, -1) == 1;
  append(pieces, minus ? ZDD_NAME(" - ") : ZDD_NAME(" + "));
  if (minus)
    inner = Ref::check(PyUnicode_Substring(inner.get(), 2, PyUnicode_GET_LENGTH(inner.get())));
  append(pieces, inner.get());
}

Ref variable_name(PyObject* var) {
  Ref name = var_name(var);
  if (name.get() != Py_None && !PyUnicode_CheckExact(name.get()))
    raise_format(PyExc_TypeError, "Expected %s, got %.200s", "unicode", Py_TYPE(name.get())->tp_name);
  return name;
}

Ref shorten(PyObject* text) {
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
  if (length <= kTextLimit) return Ref::borrow(text);
  const Py_ssize_t half = (kTextLimit - 3) >> 1;
  Ref head = Ref::check(PyUnicode_Substring(text, 0, half));
  Ref tail = Ref::check(PyUnicode_Substring(text, length - half, length));
  return Ref::check(PyUnicode_FromFormat("%U ... %U", head.get(), tail.get()));
}

Ref framed_text(const char* frame, PyObject* pieces) {
  Ref text = Ref::check(PyUnicode_Join(ZDD_NAME(""), pieces));
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text.get());
  if (length == 0) return Ref::check(PyUnicode_FromFormat("<%s: >", frame));
  // Strip the leading sign: " + " entirely, " - " down to "- ".
  const bool plus = length > 1 && PyUnicode_READ_CHAR(text.get(), 1) == '+';
  Ref stripped = Ref::check(PyUnicode_Substring(text.get(), plus ? 3 : 1, length));
  Ref shown = shorten(stripped.get());
  return Ref::check(PyUnicode_FromFormat("<%s: %U>", frame, shown.get()));
}

}  // namespace zdd
