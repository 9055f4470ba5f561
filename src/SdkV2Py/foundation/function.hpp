// The module's function type: every module function and installed method is
// one of these. Unlike built-in functions they carry __defaults__,
// __kwdefaults__, an assignable __doc__ and an attribute dict (so
// __text_signature__ can be set), bind like Python functions, and may hold
// captured data (the decorators' closures).
#pragma once

#include "foundation/ref.hpp"

namespace zdd {

// `self` is the receiver (NULL for static and module functions); `data` is
// what the function object captured (NULL when nothing).
using FunctionBody = PyObject* (*)(PyObject* self, PyObject* data, PyObject* const* args,
                                   Py_ssize_t nargs, PyObject* kwnames);

struct FunctionDef {
  const char* name;
  FunctionBody body;
  const char* doc;  // nullptr: __doc__ is None
};

enum class FunctionKind {
  kMethod,  // binds its receiver; called through the class it takes it first
  kStatic,  // never binds
};

extern PyTypeObject FunctionType;

// A new function object; `qualname` defaults to the name.
Ref make_function(const FunctionDef& def, FunctionKind kind, const char* qualname = nullptr,
                  PyObject* data = nullptr);

// Sets __defaults__ (a tuple) or __kwdefaults__ (a dict) for introspection;
// calls never read them.
void set_defaults(PyObject* function, PyObject* defaults);

// Fills the function type; start-up readies it with the module's other types.
void prepare_function_type();

}  // namespace zdd
