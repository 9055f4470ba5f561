// Parameter names matched loosely, typed parameter setting, and ParamClass:
// attribute-style access to the parameters of one environment.
#pragma once

#include "foundation/ref.hpp"
#include "solver_api/solver_api.hpp"

namespace zdd {

// The canonical name for a loosely written one, or None.
Ref norm_param_name(PyObject* name);
// The params rows whose key matches a shell-style pattern, in table order.
Ref rows_matching(PyObject* pattern);
// (canonical name, type) for a name or a pattern that selects exactly one
// parameter, else None; a pattern matching several prints them.
Ref match_param(PyObject* name);
// Sets a parameter, printing "Set parameter ..." first; False (after a
// printed line) when no single parameter matches.
bool set_parameter(QVXenv env, PyObject* name, PyObject* value);
// The help block "{name} ({type})\n    {description}" of one params row.
Ref param_help_block(PyObject* row);

struct ParamClassObject {
  PyObject_HEAD
  QVXenv env_;  // borrowed from the model (or environment) it belongs to
};

extern PyTypeObject ParamClassType;

// ParamClass.new(env).
Ref new_param_class(QVXenv env);

void prepare_param_class_type();

// The parameter members of Model.
PyObject* model_set_param(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kw);
PyObject* model_reset_params(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kw);
PyObject* model_get_param_info(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kw);

}  // namespace zdd
