// The Model methods defined outside model/model.cpp, for its member table.
// Each has the module's method form: (self, captured data, args, nargs,
// keyword names).
#pragma once

#include "foundation/ref.hpp"

namespace zdd {

// Attributes and files (model/attributes.cpp).
PyObject* model_set_attr(PyObject*, PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* model_get_attr(PyObject*, PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* model_reset(PyObject*, PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* model_message(PyObject*, PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* model_read(PyObject*, PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* model_write(PyObject*, PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

}  // namespace zdd
