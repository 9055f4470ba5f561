// What the expression classes share: their coefficient and position rules.
#include <functional>

#include "expressions/expressions.hpp"
#include "foundation/args.hpp"
#include "foundation/error.hpp"
#include "foundation/numpy.hpp"
#include "objects/objects.hpp"

namespace zdd {

bool is_zero_coefficient(PyObject* coeff) {
  // An exact float is compared directly. Anything else is compared with the integer 0 by `==`, so
  // `False`, a numpy zero or a zero `Fraction` count as zero, and a failing comparison raises.
  if (PyFloat_CheckExact(coeff)) return PyFloat_AS_DOUBLE(coeff) == 0.0;
  Ref zero = Ref::check(PyLong_FromLong(0));
  return check(PyObject_RichCompareBool(coeff, zero.get(), Py_EQ));
}

Ref sequence_item(PyObject* sequence, Py_ssize_t i) {
  // An exact list yields the item with only an upper bound check, so `i` must not be negative.
  // Other sequences are indexed through `__getitem__`.
  if (PyList_CheckExact(sequence)) {
    if (i >= PyList_GET_SIZE(sequence)) raise(PyExc_IndexError, "list index out of range");
    return Ref::borrow(PyList_GET_ITEM(sequence, i));
  }
  Ref key = Ref::check(PyLong_FromSsize_t(i));
  return Ref::check(PyObject_GetItem(sequence, key.get()));
}

void construct_expression(const ConstructorForms& forms, PyObject* self, PyObject* args,
                          PyObject* kwargs) {
  PyObject* values[2];
  parse_tuple_arguments({"__init__", {"arg1", "arg2"}, 0}, args, kwargs, values);
  // With no arguments, `arg1` is 0 and ends up as the constant 0.0.
  Ref arg1 = values[0] ? Ref::borrow(values[0]) : Ref::check(PyLong_FromLong(0));
  PyObject* arg2 = values[1] ? values[1] : Py_None;
  forms.reset(self);
  if (arg2 != Py_None) {
    forms.add_terms(self, arg1.get(), arg2);
  } else if (is_var(arg1.get())) {
    Ref one = Ref::check(PyLong_FromLong(1));
    forms.add_terms(self, one.get(), arg1.get());
  } else if (forms.copy(self, arg1.get())) {
    return;
  } else if (PyList_Check(arg1.get()) || PyTuple_Check(arg1.get()) || PyArray_Check(arg1.get())) {
    for_each_pair(arg1.get(), forms.arrays_are_pairs,
                  [&](PyObject* c, PyObject* v) { forms.add_terms(self, c, v); });
  } else {
    forms.add_constant(self, float_value(arg1.get()));
  }
}

void for_each_pair(PyObject* pairs, bool arrays_are_pairs,
                   const std::function<void(PyObject*, PyObject*)>& add) {
  Ref iterator = Ref::check(PyObject_GetIter(pairs));
  while (Ref element = Ref::steal(PyIter_Next(iterator.get()))) {
    PyObject* e = element.get();
    bool pair;
    // A list or tuple needs at least two items, and any beyond the first two are ignored. An array
    // counts only when `arrays_are_pairs` is set and its first dimension is at least 2.
    if (PyList_Check(e) || PyTuple_Check(e)) {
      pair = PySequence_Size(e) >= 2;
    } else {
      auto* array = reinterpret_cast<PyArrayObject*>(e);
      pair = arrays_are_pairs && PyArray_Check(e) && PyArray_NDIM(array) > 0 &&
             PyArray_DIM(array, 0) >= 2;
    }
    if (!pair) raise_error("Each element should be a tuple or list with length 2");
    Ref first = Ref::check(PySequence_GetItem(e, 0));
    Ref second = Ref::check(PySequence_GetItem(e, 1));
    add(first.get(), second.get());
  }
  // `PyIter_Next` returns null both at the end and on failure. The error indicator tells the two
  // apart.
  if (PyErr_Occurred()) throw PyError{};
}

int position_index(PyObject* index) { return to_c_int(index); }

void require_position(int i, Py_ssize_t size) {
  if (i < 0 || i >= size) raise(PyExc_IndexError, "list index out of range");
}

std::vector<Py_ssize_t> removed_position(PyObject* item, Py_ssize_t size) {
  int overflow = 0;
  const long long p = PyLong_AsLongLongAndOverflow(item, &overflow);
  if (p == -1 && PyErr_Occurred()) throw PyError{};
  // An overflowing, negative or too-large position gives an empty list rather than an error. For
  // example, with size 3, -1 gives `{}` and 2 gives `{2}`.
  if (overflow || p < 0 || p >= size) return {};
  return {Py_ssize_t(p)};
}

}  // namespace zdd
