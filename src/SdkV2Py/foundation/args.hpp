// Argument parsing with the module's own messages, and the integer
// conversion its functions share.
#pragma once

#include <initializer_list>

#include "foundation/ref.hpp"

namespace zdd {

// The parameters of one function (the receiver excluded): names in order,
// the first `required` of them without a default.
struct Signature {
  const char* function;
  std::initializer_list<const char*> names;
  int required;
};

// Parses a vectorcall argument list into `out` (borrowed references, NULL
// where an optional argument was not given). Raises TypeError
// "%.200s() takes %.8s %zd positional argument%.1s (%zd given)" for a wrong
// count, and the interpreter's usual texts for keyword mistakes.
void parse_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames, PyObject** out);

// The same for slots called with a tuple and a dict (tp_init).
void parse_tuple_arguments(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** out);

// For functions without parameters.
void parse_no_arguments(const char* function, Py_ssize_t nargs, PyObject* kwnames);

// TypeError "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)"
// unless `value` is an instance of `type` (exactly `type` when `exact`), or
// None when `none_ok`.
void require_type(PyObject* value, PyTypeObject* type, const char* argument, bool none_ok,
                  bool exact);

// The __name__ of an object's class, as operator messages show it.
inline const char* type_name(PyObject* o) { return _PyType_Name(Py_TYPE(o)); }

// A C int from an int or an object with __int__; TypeError "an integer is
// required" otherwise; OverflowError "value too large to convert to int" for
// a value beyond 32 bits that fits 64 (wider values keep the interpreter's
// own OverflowError).
int to_c_int(PyObject* value);

// The same range rule for a value already converted to an int object.
int int_object_to_c_int(PyObject* value);

}  // namespace zdd
