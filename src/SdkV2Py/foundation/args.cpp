/*
 * Turns positional and keyword arguments into one slot per declared parameter, checks argument
 * types, and converts Python integers to C ints with this module's error texts.
 * parse_tuple_arguments rebuilds a tuple-and-dict call into the vectorcall layout, positional
 * values followed by keyword values, and hands it to parse_arguments. Each error path raises
 * through raise_format or raise, so a failed check throws instead of returning a status.
 */
#include "foundation/args.hpp"

#include <climits>
#include <cstring>
#include <vector>

namespace zdd {

namespace {

// With min 1, max 3 and 4 given, this reads "takes at most 3 positional arguments (4 given)"; when
// required equals the number of names, "exactly" replaces either word.
[[noreturn]] void raise_count(const char* function, bool exact, Py_ssize_t min, Py_ssize_t max,
                              Py_ssize_t found) {
  const char* more_or_less;
  Py_ssize_t expected;
  if (found < min) {
    expected = min;
    more_or_less = "at least";
  } else {
    expected = max;
    more_or_less = "at most";
  }
  if (exact) more_or_less = "exactly";
  raise_format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
               function, more_or_less, expected, expected == 1 ? "" : "s", found);
}

}  // namespace

void parse_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames, PyObject** out) {
  const Py_ssize_t max = static_cast<Py_ssize_t>(sig.names.size());
  const bool exact = sig.required == max;
  // The count is checked before anything is copied, so no slot at or past max is written.
  if (nargs > max) raise_count(sig.function, exact, sig.required, max, nargs);
  // Slots left null here are how a duplicate keyword is caught below and how a missing required
  // argument is found at the end.
  for (Py_ssize_t i = 0; i < max; ++i) out[i] = i < nargs ? args[i] : nullptr;
  const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    if (!PyUnicode_Check(key))
      raise_format(PyExc_TypeError, "%.200s() keywords must be strings", sig.function);
    Py_ssize_t index = -1, i = 0;
    for (const char* name : sig.names) {
      if (PyUnicode_CompareWithASCIIString(key, name) == 0) {
        index = i;
        break;
      }
      ++i;
    }
    if (index < 0)
      raise_format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", sig.function,
                   key);
    // A non-null slot means a positional argument or an earlier keyword already filled it.
    if (out[index])
      raise_format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'",
                   sig.function, key);
    // Keyword values come right after the nargs positional values, in the same order as kwnames.
    out[index] = args[nargs + k];
  }
  // Required slots are checked only after keywords are placed, so a required parameter may be
  // passed by name; the first empty slot's index is reported as the count given.
  for (Py_ssize_t i = 0; i < sig.required; ++i)
    if (!out[i]) raise_count(sig.function, exact, sig.required, max, i);
}

void parse_tuple_arguments(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** out) {
  const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
  std::vector<PyObject*> items(static_cast<size_t>(nargs));
  for (Py_ssize_t i = 0; i < nargs; ++i) items[size_t(i)] = PyTuple_GET_ITEM(args, i);
  // Stays null when there are no keywords, so parse_arguments sees none.
  Ref kwnames;
  if (kwargs && PyDict_GET_SIZE(kwargs) > 0) {
    kwnames = Ref::check(PyTuple_New(PyDict_GET_SIZE(kwargs)));
    Py_ssize_t pos = 0, k = 0;
    PyObject *key, *value;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      // PyTuple_SET_ITEM takes over a reference, so the key gets its own; the values stay borrowed
      // from the dict.
      Py_INCREF(key);
      PyTuple_SET_ITEM(kwnames.get(), k++, key);
      items.push_back(value);
    }
  }
  parse_arguments(sig, items.data(), nargs, kwnames.get(), out);
}

void parse_no_arguments(const char* function, Py_ssize_t nargs, PyObject* kwnames) {
  if (kwnames && PyTuple_GET_SIZE(kwnames) > 0)
    raise_format(PyExc_TypeError, "%.200s() takes no keyword arguments", function);
  if (nargs != 0)
    raise_format(PyExc_TypeError, "%.200s() takes no arguments (%zd given)", function, nargs);
}

void require_type(PyObject* value, PyTypeObject* type, const char* argument, bool none_ok,
                  bool exact) {
  if (none_ok && value == Py_None) return;
  if (exact ? Py_IS_TYPE(value, type) : PyObject_TypeCheck(value, type)) return;
  raise_format(PyExc_TypeError, "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)",
               argument, type->tp_name, Py_TYPE(value)->tp_name);
}

int int_object_to_c_int(PyObject* value) {
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
  // Repeating the conversion without the overflow flag makes the interpreter set its own
  // OverflowError before the throw.
  if (overflow) {
    // Beyond 64 bits: the interpreter's own message.
    PyLong_AsLongLong(value);
    throw PyError{};
  }
  if (v == -1 && PyErr_Occurred()) throw PyError{};
  // A value that fits 64 bits but not int, such as 2**40, gets this module's message.
  if (v < INT_MIN || v > INT_MAX) raise(PyExc_OverflowError, "value too large to convert to int");
  return static_cast<int>(v);
}

int to_c_int(PyObject* value) {
  if (PyLong_Check(value)) return int_object_to_c_int(value);
  PyNumberMethods* number = Py_TYPE(value)->tp_as_number;
  if (!number || !number->nb_int) raise(PyExc_TypeError, "an integer is required");
  Ref converted = Ref::check(number->nb_int(value));
  // A subclass of int from __int__ is accepted; any other type raises TypeError.
  if (!PyLong_CheckExact(converted.get())) {
    if (!PyLong_Check(converted.get()))
      raise_format(PyExc_TypeError, "__int__ returned non-int (type %.200s)",
                   Py_TYPE(converted.get())->tp_name);
  }
  return int_object_to_c_int(converted.get());
}

}  // namespace zdd
