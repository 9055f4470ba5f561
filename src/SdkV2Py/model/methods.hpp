// The Model methods defined outside model/model.cpp, for its member table.
// Each has the module's method form: (self, captured data, args, nargs,
// keyword names).
#pragma once

#include "foundation/members.hpp"
#include "foundation/ref.hpp"

namespace zdd {

// Attributes and files (model/attributes.cpp).
PyObject* model_set_attr(PyObject*, PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* model_get_attr(PyObject*, PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* model_reset(PyObject*, PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* model_message(PyObject*, PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* model_read(PyObject*, PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* model_write(PyObject*, PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

// Matrix, SOS and indicator constraints (model/special_constraints.cpp).
MemberDef add_sos_member();

// Reading the model back (model/read_back.cpp) and removing objects
// (model/removal.cpp), with their documentation beside their code.
MemberDef get_col_member();
MemberDef get_row_member();
MemberDef get_sos_member();
MemberDef get_gen_constr_indicator_member();
MemberDef get_a_member();
MemberDef get_constr_by_name_member();
MemberDef get_var_by_name_member();
MemberDef chg_coeff_member();
MemberDef get_coeff_member();
MemberDef remove_member();

}  // namespace zdd
