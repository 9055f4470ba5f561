// Pickling of the module's classes that hold fields (List, the expressions,
// TempConstr): __reduce__ gives (the module's unpickle function for the
// class, (class,), state). Unpickling calls that function, which makes a
// bare instance of the class, and pickle then hands the state to the
// instance's __setstate__. Classes that hold library handles refuse pickling
// instead (ZDD_REFUSE_PICKLING in classes.hpp).
#pragma once

#include "foundation/function.hpp"

namespace zdd {

// The body every unpickle function shares: called with one class (`base` or
// a subclass of it, `base` captured by the function object), it returns a
// new instance made by the class's __new__ alone.
PyObject* unpickle_instance(PyObject* self, PyObject* base, PyObject* const* args,
                            Py_ssize_t nargs, PyObject* kwnames);

// Installs `def` (named "_unpickle_<Class>", body unpickle_instance) as a
// module function that makes instances of `type`.
void install_unpickle_function(const FunctionDef& def, PyTypeObject* type);

// (the module function `unpickler`, (type(self),), state).
Ref reduce_to_state(PyObject* self, const FunctionDef& unpickler, Ref state);

// The state __setstate__ receives: TypeError "Expected tuple, got ..." unless
// it is a tuple, ValueError unless it has `count` items.
void require_state(PyObject* state, Py_ssize_t count);

}  // namespace zdd
